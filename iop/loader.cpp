/*
 * Turns a relocatable module image into code running in IOP memory. parse checks the file's tables
 * and records what the load needs in a Layout; iop_load_irx then allocates the heap block, copies
 * the segment, runs the Relocator, has link_imports patch the stubs, and enters the module under a
 * new id. start_module looks that id up, builds the argument block in guest memory and makes a
 * thread for the entry function. When the thread ends, its exit hook runs module_started, which
 * reports the result and releases memory. The module table, the path table and the id counter are
 * shared by all these steps.
 */
#include "iop/loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/threads.h"
#include "iop/trace.h"

namespace {

std::map<i32, IopModule> g_modules;
std::map<i32, std::string> g_paths;
i32 g_next_module_id = 1;

constexpr u32 kElfHeaderSize = 52;
constexpr u32 kPhdrSize = 24;  // the fields read end at p_memsz (+20)
constexpr u32 kShdrSize = 24;  // the fields read end at sh_size (+20)
constexpr u32 kPtLoad = 1;
constexpr u32 kPtIopmod = 0x70000080;
constexpr u32 kShtRel = 9;
constexpr u32 kIopmodFields = 26;  // up to the name
constexpr u32 kImportMagic = 0x41E00000;
// The MIPS encoding of jr ra. An unlinked import stub is this word followed by addiu zero, zero,
// number.
constexpr u32 kStubJr = 0x03E00008;

// Copies through memcpy because file offsets need not be aligned. The caller must already have
// checked that off + 4 lies inside b.
u32 rd32(std::span<const u8> b, u64 off) {
  u32 v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
u16 rd16(std::span<const u8> b, u64 off) {
  u16 v;
  std::memcpy(&v, b.data() + off, 2);
  return v;
}

// [off, off + len) lies inside an image of `size` bytes.
bool inside(u64 off, u64 len, u64 size) { return off <= size && len <= size - off; }

u32 ram32(u32 address) {
  u32 v;
  std::memcpy(&v, &iop_ram[address], 4);
  return v;
}
void ram_put32(u32 address, u32 v) { std::memcpy(&iop_ram[address], &v, 4); }

// What parse learned from the file. The offsets are known to lie inside the image only after parse
// has returned Check::ok.
struct Layout {
  u16 e_type = 0;
  u32 iopmod = 0;  // file offset of the IOPMOD header
  u32 load_offset = 0, load_filesz = 0, load_memsz = 0;
  std::vector<std::pair<u32, u32>> rel;  // (file offset, entry count)
};

enum class Check { ok, not_elf, no_segment };

// Reads and bounds-checks every table the load uses, before anything is
// allocated: a damaged image is refused whole.
Check parse(std::span<const u8> img, Layout& out) {
  const u64 size = img.size();
  // The size test must come first: the comparison and the fixed-offset header reads below rely on
  // 52 bytes being there.
  if (size < kElfHeaderSize || std::memcmp(img.data(), "\x7F" "ELF", 4) != 0) return Check::not_elf;
  out.e_type = rd16(img, 16);
  const u32 phoff = rd32(img, 28), shoff = rd32(img, 32);
  const u16 phentsize = rd16(img, 42), phnum = rd16(img, 44);
  const u16 shentsize = rd16(img, 46), shnum = rd16(img, 48);

  // Entries may be larger than the fields read, but not smaller. The product is made in u64
  // because two u16 values multiply as signed int, and 65535 * 65535 does not fit there.
  if (phnum > 0 && (phentsize < kPhdrSize || !inside(phoff, u64{phnum} * phentsize, size)))
    return Check::not_elf;
  if (shnum > 0 && (shentsize < kShdrSize || !inside(shoff, u64{shnum} * shentsize, size)))
    return Check::not_elf;

  std::optional<u32> iopmod;
  bool have_load = false;
  for (u32 i = 0; i < phnum; ++i) {
    const u64 ph = phoff + u64{i} * phentsize;
    const u32 type = rd32(img, ph);
    if (type == kPtIopmod) {
      iopmod = rd32(img, ph + 4);
    } else if (type == kPtLoad && !have_load && rd32(img, ph + 16) != 0) {
      // The first load segment with file bytes is the one used; later ones are passed over. For
      // the IOPMOD header the last one found counts.
      have_load = true;
      out.load_offset = rd32(img, ph + 4);
      out.load_filesz = rd32(img, ph + 16);
      out.load_memsz = rd32(img, ph + 20);
    }
  }
  if (!iopmod || !have_load) return Check::no_segment;
  out.iopmod = *iopmod;
  // Checking 26 bytes here lets iop_load_irx read the entry, gp and size fields, up to +20,
  // without testing again.
  if (!inside(out.iopmod, kIopmodFields, size)) return Check::not_elf;
  if (!inside(out.load_offset, out.load_filesz, size)) return Check::not_elf;

  for (u32 i = 0; i < shnum; ++i) {
    const u64 sh = shoff + u64{i} * shentsize;
    if (rd32(img, sh + 4) != kShtRel) continue;
    const u32 off = rd32(img, sh + 16), len = rd32(img, sh + 20);
    if (!inside(off, len, size)) return Check::not_elf;
    // A relocation entry takes 8 bytes, and an incomplete one at the end is dropped: a length of
    // 20 gives 2 entries.
    out.rel.emplace_back(off, len / 8);
  }
  return Check::ok;
}

// The relocation pass over the image at `base` (n bytes in RAM).
class Relocator {
 public:
  // With immediate set, a HI16 entry takes its low half from the very next entry; otherwise it
  // waits in pending_ until a LO16 entry arrives.
  Relocator(u32 base, u32 n, bool immediate) : base_(base), n_(n), immediate_(immediate) {}

  void section(std::span<const u8> img, u32 off, u32 count) {
    // A HI16 left unpaired in one section must not be completed by a LO16 of the next.
    pending_ = nullptr;
    for (u32 k = 0; k < count; ++k) {
      const u32 r_offset = rd32(img, off + 8 * u64{k});
      // The low byte is the relocation type; the symbol index above it is not used, as everything
      // moves by the same base.
      const u32 type = rd32(img, off + 8 * u64{k} + 4) & 0xFF;
      u8* w = target(r_offset);
      switch (type) {
        case 2:  // R_MIPS_32
          put(w, get(w) + base_);
          break;
        case 4: {  // R_MIPS_26
          const u32 v = get(w);
          // The opcode bits stay, and the target field counts words, hence base / 4. With base
          // 0x10000, 0x0C000010 becomes 0x0C004010, a call to 0x10040.
          put(w, (v & 0xFC000000) | ((v + base_ / 4) & 0x03FFFFFF));
          break;
        }
        case 5:  // R_MIPS_HI16
          if (immediate_) {
            if (k + 1 == count) break;  // nothing to pair with
            // The next entry has not been applied yet, so its word still holds the low half from
            // before the base was added, which is what hi16 expects.
            const u8* lo = target(rd32(img, off + 8 * (u64{k} + 1)));
            hi16(w, static_cast<i16>(get(lo) & 0xFFFF));
          } else {
            pending_ = w;
          }
          break;
        case 6: {  // R_MIPS_LO16
          const u32 v = get(w);
          const i16 low = static_cast<i16>(v & 0xFFFF);
          // A carry out of the low half is dropped here, since hi16 accounts for it. It is given
          // low, taken from the word before this change.
          put(w, (v & 0xFFFF0000) | ((v + base_) & 0xFFFF));
          if (!immediate_ && pending_) {
            hi16(pending_, low);
            pending_ = nullptr;
          }
          break;
        }
        default:
          if (ps2::iop::trace_iop()) std::fprintf(stderr, "[iop] relocation type %u ignored\n", type);
          break;
      }
    }
  }

 private:
  // Entries that point outside the image write a scratch word instead.
  u8* target(u32 r_offset) {
    // The sum is made in 64 bits so an offset near the top of the range cannot wrap past the test.
    // Clearing the scratch word makes such an entry read 0 instead of an earlier entry's leftover.
    if (static_cast<i32>(r_offset) < 0 || u64{r_offset} + 4 > n_) {
      std::memset(scratch_, 0, 4);
      return scratch_;
    }
    return &iop_ram[base_ + r_offset];
  }
  static u32 get(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void put(u8* p, u32 v) { std::memcpy(p, &v, 4); }

  // The high half gets base + the paired low half, rounded for its sign.
  void hi16(u8* w, i16 low) {
    const u32 v = get(w);
    // The CPU sign-extends the low half when adding it, so a low half of 0x8000 or more needs a
    // high half one larger. Base 0x10000, high 1 and low 0x9000 give 0x19000 here; adding 0x8000
    // and shifting gives high 2, and 0x20000 - 0x7000 is 0x19000 again.
    const u32 ahl = base_ + static_cast<u32>(static_cast<i32>(low)) + (v << 16);
    if (immediate_) {
      put(w, (v & 0xFFFF0000) | (((ahl + 0x8000) >> 16) & 0xFFFF));
    } else {
      // Adds only the base's share to the high half already in the word. With the numbers above,
      // sum is 0x9000: its upper half is 0 and bit 15 is 1, so high 1 becomes 2 here too.
      const u32 sum = base_ + static_cast<u32>(static_cast<i32>(low));
      put(w, (v & 0xFFFF0000) | ((v + (sum >> 16) + ((sum >> 15) & 1)) & 0xFFFF));
    }
  }

  u32 base_, n_;
  bool immediate_;
  u8* pending_ = nullptr;
  u8 scratch_[4] = {};
};

// Finds import tables by scanning the image word by word for the magic. A table has a 20-byte
// header with the library name at +12, then 8-byte stubs up to the first pair of words that does
// not look like one.
void link_imports(u32 base, u32 n) {
  const std::map<std::string, u32>& guest = iop_guest_libraries();
  const std::map<std::string, u32>& hle = hle_library_versions();
  for (u32 i = 0; u64{i} + 20 <= n; i += 4) {
    if (ram32(base + i) != kImportMagic) continue;
    // The ninth byte stays 0, so a name filling all 8 bytes is still terminated.
    char raw[9] = {};
    std::memcpy(raw, &iop_ram[base + i + 12], 8);
    const std::string name(raw);
    const auto lib = guest.find(name);
    const bool known = hle.count(name) != 0;
    for (u32 s = i + 20; u64{s} + 8 <= n; s += 8) {
      const u32 w0 = ram32(base + s), w1 = ram32(base + s + 4);
      if (w0 != kStubJr || (w1 & 0xFFFF0000) != 0x24000000) break;
      const u32 number = w1 & 0xFFFF;
      if (lib != guest.end()) {
        // A library loaded in the guest takes precedence over an HLE one of the same name. Its
        // function pointers start at +20, so number 5 is read from +40.
        const u32 fn = iop_read32(lib->second + 20 + 4 * number);
        // Makes the stub a direct j to the function: 0x00012340 gives the word 0x080048D0.
        ram_put32(base + s, 0x08000000 | ((fn >> 2) & 0x03FFFFFF));
        // This word runs in the delay slot of the jump, so it becomes a nop.
        ram_put32(base + s + 4, 0);
      } else {
        ram_put32(base + s, ps2::iop::kHleTrapWord | ps2::iop::kernel::hle_id_for(name, number));
        if (!known && ps2::iop::trace_iop())
          std::fprintf(stderr, "[iop] import from unknown library %s #%u\n", name.c_str(), number);
      }
    }
  }
}

// The exit hook of a module's thread. The callback is told first, while the argument block and the
// image are still allocated.
void module_started(i32 module_id, i32 thread_id, u32 argv, const IopModuleStarted& on_started) {
  const IopThread* t = iop_find_thread(thread_id);
  const i32 result = t ? static_cast<i32>(t->context.gpr[ps2::iop::kV0]) : 0;
  if (on_started) on_started(module_id, result);
  iop_heap_free(argv);
  if (ps2::iop::trace_iop())
    std::fprintf(stderr, "[iop] module %d started, result %d\n", module_id, result);
  // The low two bits of the result decide whether the image stays: 1 or 5 frees it, 0 or 2 keeps
  // it in memory.
  if ((result & 3) == 1) {
    auto it = g_modules.find(module_id);
    if (it != g_modules.end()) iop_heap_free(it->second.base);
  }
}

}  // namespace

std::map<i32, IopModule>& iop_module_map() { return g_modules; }
std::map<i32, std::string>& iop_module_paths() { return g_paths; }
i32& iop_module_id_counter() { return g_next_module_id; }

void iop_modules_clear() {
  g_modules.clear();
  g_paths.clear();
  g_next_module_id = 1;
}

std::string iop_module_name(std::string_view path) {
  const size_t sep = path.find_last_of("/\\:");
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  name = name.substr(0, name.find(';'));
  name = name.substr(0, name.find('.'));
  std::string out(name);
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char above 0x7F can have.
  for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// Each failure returns before the id is taken, so a refused image uses up no id and leaves both
// tables as they were.
i32 iop_load_irx(std::span<const u8> image, const std::string& path) {
  Layout lay;
  switch (parse(image, lay)) {
    case Check::not_elf:
      std::fprintf(stderr, "[iop] %s is not an ELF module\n", path.c_str());
      return -1;
    case Check::no_segment:
      std::fprintf(stderr, "[iop] %s has no iopmod/load segment (type 0x%X)\n", path.c_str(),
                   image.size() >= 18 ? rd16(image, 16) : 0u);
      return -1;
    case Check::ok:
      break;
  }
  // Three sizes from the IOPMOD header, added in 64 bits so that large values cannot wrap to a
  // small image.
  const u64 sections = u64{rd32(image, lay.iopmod + 12)} + rd32(image, lay.iopmod + 16) +
                       rd32(image, lay.iopmod + 20);
  const u64 n64 = std::max<u64>(sections, lay.load_memsz);
  // The file bytes go into the block too; a segment larger than its own
  // image size would spill past it.
  if (lay.load_filesz > n64) {
    std::fprintf(stderr, "[iop] %s is not an ELF module\n", path.c_str());
    return -1;
  }
  // Sizes past the heap fail there with the heap's message, never wrap.
  const u32 request = static_cast<u32>(std::min<u64>(n64 + 64, 0x7FFFFF00));
  const u32 base = iop_heap_alloc(request, kIopHeapLowest);
  if (base == 0) return -1;
  const u32 n = static_cast<u32>(n64);

  // The file bytes may cover just part of the image; the rest must read as 0 whatever the heap
  // block held before.
  std::memset(&iop_ram[base], 0, n);
  std::memcpy(&iop_ram[base], image.data() + lay.load_offset, lay.load_filesz);

  Relocator reloc(base, n, lay.e_type == 0xFF81);
  for (const auto& [off, count] : lay.rel) reloc.section(image, off, count);

  // Runs after relocation because it writes finished jump and trap words, to which the base must
  // not be added.
  link_imports(base, n);

  std::string name = iop_module_name(path);
  if (path == "buffer") {
    const u64 at = u64{lay.iopmod} + kIopmodFields;
    // The embedded name may lack a terminator, so the search ends at the image's end or after 56
    // bytes. If the name starts at 980 in a 1000-byte image, room is 20.
    const u64 room = std::min<u64>(image.size() - std::min<u64>(at, image.size()), 56);
    const char* p = reinterpret_cast<const char*>(image.data() + std::min<u64>(at, image.size()));
    const std::string own(p, strnlen(p, room));
    // Without an embedded name the one made from the path, BUFFER, stays.
    if (!own.empty()) name = own;
  }

  const i32 id = g_next_module_id++;
  IopModule m;
  m.id = id;
  m.name = name;
  m.base = base;
  m.size = n;
  // The header gives entry and gp relative to the image, so the load address is added to both.
  m.entry = base + rd32(image, lay.iopmod + 4);
  m.gp = base + rd32(image, lay.iopmod + 8);
  g_modules[id] = m;
  g_paths[id] = path;
  if (ps2::iop::trace_iop()) {
    std::fprintf(stderr, "[iop] module %d %s at 0x%08X size 0x%X entry 0x%08X\n", id, m.name.c_str(),
                 m.base, m.size, m.entry);
  }
  return id;
}

i32 iop_load_module(std::span<const u8> image, const std::string& path, std::string_view args,
                    IopModuleStarted on_started) {
  const i32 id = iop_load_irx(image, path);
  // The outcome of the start is not passed on; the returned id tells only that the load worked.
  if (id >= 0) ps2::iop::start_module(id, args, std::move(on_started));
  return id;
}

namespace ps2::iop {

bool start_module(i32 module_id, std::string_view args, IopModuleStarted on_started) {
  auto it = g_modules.find(module_id);
  if (it == g_modules.end() || it->second.entry == 0) return false;
  const IopModule& m = it->second;

  std::vector<std::string> argv;
  auto path = g_paths.find(module_id);
  argv.push_back(path == g_paths.end() ? std::string() : path->second);
  // Arguments are separated by NUL bytes. "a\0bc" gives a and bc; a final NUL adds no empty
  // argument, while two in a row do.
  for (size_t pos = 0; pos < args.size();) {
    const size_t nul = args.find('\0', pos);
    if (nul == std::string_view::npos) {
      argv.emplace_back(args.substr(pos));
      break;
    }
    argv.emplace_back(args.substr(pos, nul - pos));
    pos = nul + 1;
  }
  const u32 argc = static_cast<u32>(argv.size());
  // One block holds argc + 1 pointers followed by the strings with their terminators. For path
  // "buffer" and argument "x" that is 12 + 7 + 2 = 21 bytes.
  u64 bytes = 4 * (u64{argc} + 1);
  for (const std::string& a : argv) bytes += a.size() + 1;
  // A block the heap cannot hold refuses the start rather than writing the
  // vector at address 0.
  const u32 block = iop_heap_alloc(static_cast<u32>(std::min<u64>(bytes, 0x7FFFFF00)), kIopHeapLowest);
  if (block == 0) return false;
  u32 str = block + 4 * (argc + 1);
  for (u32 i = 0; i < argc; ++i) {
    ram_put32(block + 4 * i, str);
    std::memcpy(&iop_ram[str], argv[i].data(), argv[i].size());
    iop_ram[str + argv[i].size()] = 0;
    str += static_cast<u32>(argv[i].size()) + 1;
  }
  ram_put32(block + 4 * argc, 0);

  const i32 tid = iop_create_thread(m.entry, 0x4000, 8, m.gp, 0x2000000, 0);
  IopThread* t = iop_find_thread(tid);
  if (t) {
    // The hook takes over the argument block, which module_started frees, so the block lives as
    // long as the thread may read it.
    t->on_exit = [module_id, tid, block, cb = std::move(on_started)]() {
      module_started(module_id, tid, block, cb);
    };
  }
  // Passes argc in a0 and argv in a1. This just makes the thread ready; it runs once the scheduler
  // picks it.
  iop_start_thread(tid, argc, block);
  return true;
}

}  // namespace ps2::iop

void iop_dump() {
  for (const auto& [id, m] : g_modules)
    std::fprintf(stderr, "[iop] module %d %s at 0x%08X\n", id, m.name.c_str(), m.base);
  for (const auto& [id, t] : iop_sched.threads) {
    // The running thread's registers are in iop_cpu; its record holds those of an earlier save.
    const u32 pc = id == iop_sched.current ? iop_cpu.pc : t.context.pc;
    std::fprintf(stderr, "[iop] thread %d status %d prio %d wait %d/%d pc 0x%08X\n", id,
                 static_cast<int>(t.status), t.priority, static_cast<int>(t.wait_kind),
                 static_cast<int>(t.wait_id), pc);
  }
}
