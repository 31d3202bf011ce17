/*
 * Turns text into memory patches, button presses and stick positions, and plays them into the
 * running machine. The record parsers build their results locally and hand them over only on
 * success, so a rejected input leaves the caller's data as it was. Patches wait in patch_list
 * until apply_patches writes those whose kind suits the moment. Scripted input is instead worked
 * out afresh for each field from the records in options.
 */
#include "runtime/patches.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/input_file.h"
#include "runtime/memory.h"
#include "runtime/watch.h"
#include "sio2/pad.h"

namespace ps2 {

std::vector<PatchRecord> patch_list;

}  // namespace ps2

namespace {

constexpr u32 kScratchpadBase = 0x70000000u;
// Keeps the top 18 bits, so the scratchpad range is 0x70000000 to 0x70003FFF.
constexpr u32 kScratchpadMask = 0xFFFFC000u;
constexpr u8 kKindBoot = 0;
constexpr u8 kKindField = 1;
constexpr u8 kAxisCentre = 0x80;
constexpr int kAxisLx = 2;
constexpr int kAxisLy = 3;
// Stick directions are bits so that names can be combined: "lup+lleft" gives 1 | 4 = 5, a
// diagonal.
constexpr u8 kStickUp = 1;
constexpr u8 kStickDown = 2;
constexpr u8 kStickLeft = 4;
constexpr u8 kStickRight = 8;

// An entry sets either a button bit or a stick bit and leaves the other 0, so add_name can merge
// both without asking which it is.
struct PressName {
  const char* name;
  u16 button;
  u8 stick;
};

constexpr PressName kPressNames[] = {
    {"select", 1u << 0, 0},   {"l3", 1u << 1, 0},        {"r3", 1u << 2, 0},      {"start", 1u << 3, 0},
    {"up", 1u << 4, 0},       {"right", 1u << 5, 0},     {"down", 1u << 6, 0},    {"left", 1u << 7, 0},
    {"l2", 1u << 8, 0},       {"r2", 1u << 9, 0},        {"l1", 1u << 10, 0},     {"r1", 1u << 11, 0},
    {"triangle", 1u << 12, 0}, {"circle", 1u << 13, 0},  {"cross", 1u << 14, 0},  {"square", 1u << 15, 0},
    {"lup", 0, kStickUp},     {"ldown", 0, kStickDown},  {"lleft", 0, kStickLeft}, {"lright", 0, kStickRight},
};

// The position is the axis number passed to pad_set_analog, so "lx" and "ly" must stay at kAxisLx
// and kAxisLy.
constexpr const char* kAxisNames[] = {"rx", "ry", "lx", "ly"};

// Merges with OR, so a name given twice changes nothing. The match is exact, including case; an
// unknown name leaves `out` untouched.
bool add_name(const std::string& name, PressRecord& out) {
  for (const PressName& p : kPressNames) {
    if (name == p.name) {
      out.buttons = static_cast<u16>(out.buttons | p.button);
      out.stick = static_cast<u8>(out.stick | p.stick);
      return true;
    }
  }
  return false;
}

// Writes `width` bytes of `value` into a host memory of `size` bytes at
// `off`; bytes past its end are dropped.
void write_clipped(u8* mem, u32 size, u32 off, u32 width, u64 value) {
  // Lowest byte first whatever the host's byte order, as the guest memory is laid out.
  u8 bytes[8];
  for (u32 i = 0; i < 8; ++i) bytes[i] = static_cast<u8>(value >> (8 * i));
  // Needs `off` below `size`, or the subtraction wraps. With 4 bytes to write at size - 2, only
  // the low 2 are copied.
  const u32 n = off + width > size ? size - off : width;
  std::memcpy(mem + off, bytes, n);
}

void apply_patch(const PatchRecord& p) {
  const u32 width = p.size == 1 || p.size == 2 || p.size == 4 ? p.size : 8;
  // Reported before the write, with the value cut to the patch's width and to 32 bits at most; an
  // 8-byte patch shows its low half.
  if (ps2::watched(p.address)) {
    const u32 cut = width == 1 ? static_cast<u32>(p.value & 0xFF)
                    : width == 2 ? static_cast<u32>(p.value & 0xFFFF)
                                 : static_cast<u32>(p.value);
    watch_write(p.address, cut, "store");
  }
  if (p.address < ps2::kEeRamSize) {
    write_clipped(ps2::ee_ram, ps2::kEeRamSize, p.address, width, p.value);
  } else if ((p.address & kScratchpadMask) == kScratchpadBase) {
    // The mask turns the address into an offset, 0x70001234 into 0x1234, which relies on the
    // scratchpad size being a power of two.
    write_clipped(ps2::ee_scratchpad, ps2::kScratchpadSize, p.address & (ps2::kScratchpadSize - 1), width, p.value);
  } else {
    // Addresses outside both memories go through the store functions, in a single store of the
    // patch's width.
    switch (width) {
      case 1: ee_store8_slow(p.address, static_cast<u8>(p.value)); break;
      case 2: ee_store16_slow(p.address, static_cast<u16>(p.value)); break;
      case 4: ee_store32_slow(p.address, static_cast<u32>(p.value)); break;
      default: ee_store64_slow(p.address, p.value); break;
    }
  }
}

}  // namespace

namespace ps2 {

bool parse_patches(std::string_view text, const std::string& name, std::vector<PatchRecord>& out) {
  // Records are four numbers anywhere in the white space: kind, address
  // (hex), size, value (hex). The whole file must be records.
  static constexpr const char* kSpace = " \t\n\r\v\f";
  static constexpr int kBase[4] = {10, 16, 10, 16};
  // Collected here and appended at the end, so an error in the last record also keeps the earlier
  // ones out.
  std::vector<PatchRecord> records;
  unsigned long long field[4] = {};
  int have = 0;
  u32 line = 1;
  u32 record_line = 1;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = text.find_first_not_of(kSpace, pos);
    // Counts the line ends in the white space being skipped; numbers hold none. At the end of the
    // text `start` is npos, and the minimum stops the loop at the last character.
    for (std::size_t i = pos; i < std::min(start, text.size()); ++i) line += text[i] == '\n' ? 1 : 0;
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(kSpace, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string token(text.substr(start, end - start));
    // Kept for the message about an unfinished record, which names the line where that record
    // began.
    if (have == 0) record_line = line;
    char* stop = nullptr;
    field[have] = std::strtoull(token.c_str(), &stop, kBase[have]);
    // The number must use up the whole token: "12x" stops at the x and is refused. A "0x" prefix
    // passes in the hexadecimal fields only.
    if (stop == token.c_str() || *stop != '\0') {
      std::fprintf(stderr, "[patches] %s line %u: \"%s\" is not a %s number\n", name.c_str(), line, token.c_str(),
                   kBase[have] == 16 ? "hexadecimal" : "decimal");
      return false;
    }
    if (++have == 4) {
      // Read wide and keep the low bits, so a file reads alike whatever the
      // width of unsigned long.
      records.push_back(PatchRecord{static_cast<u8>(field[0] & 0xFF), static_cast<u8>(field[2] & 0xFF),
                                    static_cast<u32>(field[1]), static_cast<u64>(field[3])});
      have = 0;
    }
    pos = end;
  }
  // Text with no numbers at all passes and adds no records.
  if (have != 0) {
    std::fprintf(stderr, "[patches] %s line %u: the record ends after %d of its 4 numbers\n", name.c_str(),
                 record_line, have);
    return false;
  }
  out.insert(out.end(), records.begin(), records.end());
  return true;
}

bool read_patches(const std::string& path) {
  std::vector<u8> bytes;
  std::string why;
  if (!read_input_file(path, kPatchesMaxBytes, bytes, why)) {
    std::fprintf(stderr, "[patches] cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return parse_patches(text, path, patch_list);
}

// Reads FRAME:NAME+NAME[:FRAMES]. "120:cross+lup:10" gives frame 120, buttons 0x4000, stick 1 and
// 10 frames; without the last part the press lasts 6.
bool parse_press(const std::string& value, PressRecord& out) {
  const std::size_t colon = value.find(':');
  if (value.empty() || colon == std::string::npos) return false;
  PressRecord r;
  if (!parse_number(std::string_view(value).substr(0, colon), ~u64{0}, r.frame)) return false;
  std::string names = value.substr(colon + 1);
  r.frames = 6;
  const std::size_t second = names.find(':');
  if (second != std::string::npos) {
    u64 frames = 0;
    if (!parse_number(std::string_view(names).substr(second + 1), 0xFFFFFFFFu, frames)) return false;
    r.frames = static_cast<u32>(frames);
    names.resize(second);
  }
  r.buttons = 0;
  r.stick = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = names.find('+', start);
    const std::string part = names.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    // An empty part refuses "120:", "120:cross+" and "120:+cross" alike.
    if (part.empty() || !add_name(part, r)) return false;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  out = r;
  return true;
}

bool parse_axis_field(const std::string& value, std::size_t& pos, std::string& field) {
  if (pos > value.size()) return false;
  const std::size_t colon = value.find(':', pos);
  if (colon == std::string::npos) return false;
  field = value.substr(pos, colon - pos);
  pos = colon + 1;
  return true;
}

// Reads FRAME:AXIS:VALUE[:FRAMES]. "60:lx:0x20:30" holds axis 2 at 32 for fields 60 to 89; without
// the last part it lasts 6 fields.
bool parse_axis(const std::string& value, AxisRecord& out) {
  AxisRecord r;
  std::size_t pos = 0;
  std::string field;
  if (!parse_axis_field(value, pos, field)) return false;
  if (!parse_number(field, ~u64{0}, r.frame)) return false;
  if (!parse_axis_field(value, pos, field)) return false;
  // Stays -1 when no name matches, which refuses the record below.
  r.axis = -1;
  for (int i = 0; i < 4; ++i)
    if (field == kAxisNames[i]) r.axis = i;
  if (r.axis < 0) return false;
  const std::size_t colon = value.find(':', pos);
  // The value alone may be written in hex or octal too.
  u64 v = 0;
  if (!parse_number(value.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos), 0xFF, v, 0))
    return false;
  r.value = static_cast<u8>(v);
  r.frames = 6;
  if (colon != std::string::npos) {
    u64 frames = 0;
    if (!parse_number(std::string_view(value).substr(colon + 1), 0xFFFFFFFFu, frames)) return false;
    r.frames = static_cast<u32>(frames);
  }
  if (r.frame == 0 && r.frames == 0) return false;
  out = r;
  return true;
}

// Runs in list order, so where two patches cover the same bytes the later one wins.
void apply_patches(bool at_boot) {
  for (const PatchRecord& p : patch_list) {
    if (at_boot && p.kind == kKindField) continue;
    if (!at_boot && p.kind == kKindBoot) continue;
    apply_patch(p);
  }
}

void apply_scripted_input(u64 frame) {
  const std::vector<PressRecord>& presses = options.presses;
  if (!presses.empty()) {
    u64 end = 0;
    for (const PressRecord& r : presses) {
      // Saturating: a frame near the top of the range must not wrap round.
      const u64 last = r.frame > ~0ull - r.frames ? ~0ull : r.frame + r.frames;
      end = std::max(end, last);
    }
    // `end` is the first field after the last press. A press at 100 for 6 fields holds 100 to 105,
    // and field 106 still gets a write, which releases it. From 107 on this block leaves the pad
    // alone.
    if (frame <= end) {
      u16 buttons = 0;
      u8 stick = 0;
      for (const PressRecord& r : presses) {
        // The first test keeps the subtraction from wrapping; comparing the difference avoids a
        // sum that could overflow.
        if (r.frame <= frame && frame - r.frame < r.frames) {
          buttons = static_cast<u16>(buttons | r.buttons);
          stick = static_cast<u8>(stick | r.stick);
        }
      }
      pad_set_buttons(0, buttons);
      // When opposite directions are both held, left wins over right, and up over down below.
      pad_set_analog(0, kAxisLx, (stick & kStickLeft) ? 0 : (stick & kStickRight) ? 255 : kAxisCentre);
      pad_set_analog(0, kAxisLy, (stick & kStickUp) ? 0 : (stick & kStickDown) ? 255 : kAxisCentre);
    }
  }
  const std::vector<AxisRecord>& axes = options.axes;
  if (!axes.empty()) {
    u8 values[4] = {kAxisCentre, kAxisCentre, kAxisCentre, kAxisCentre};
    // Where records for one axis overlap, the later one wins.
    for (const AxisRecord& r : axes)
      if (r.frame <= frame && frame - r.frame < r.frames) values[r.axis & 3] = r.value;
    // Done last and for all four axes, so while any axis record exists it overrides the stick
    // positions the presses set, and an axis with no current record returns to centre.
    for (int axis = 0; axis < 4; ++axis) pad_set_analog(0, axis, values[axis]);
  }
}

}  // namespace ps2
