/*
 * Takes GIF packets from their producers and turns them into GS register writes and image data.
 * Input for path 3 may first wait in a queue while that path is masked; what passes goes to
 * gif_to_gs, which decodes it at once or posts it to a ring. Before posting, the emulation thread
 * pre-scans the packet for events and transfer registers. Decoder and pre-scan keep separate
 * parsers, because each reaches a given packet at its own time. Parser state outlives a call, so a
 * tag's data may be split over several inputs, which must arrive in stream order.
 */
#include "gs/gif.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "gs/command_ring.h"
#include "gs/diag_dma.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "gs/transfer.h"
#include "runtime/clock.h"
#include "runtime/cost.h"
#include "state/stream.h"

namespace {

namespace gs = ps2::gs;

constexpr u32 kPacked = 0;
constexpr u32 kReglist = 1;
constexpr u32 kQOne = 0x3F800000;  // 1.0f

constexpr u64 kCaptureFirst = 620;
constexpr u64 kCaptureLast = 750;
constexpr u64 kSuspectFirst = 630;
constexpr u64 kSuspectLast = 720;
constexpr u32 kSuspectMax = 40;
constexpr u64 kTraceWindow = 100000;

// Index 0 is unused: paths are 1-3.
GifTagParser parsers[4];
// These run ahead of the decoder's parsers by whatever still waits in the ring.
GifTagParser prescan_parsers[4];
u32 mode_word = 0;
u64 tag_counts[4][4];

struct Qword {
  u32 w[4];
};
static_assert(sizeof(Qword) == 16);

// Where the path-3 hold lives: the worker when there is one, else the
// emulation thread.
struct Path3Hold {
  // While set, no new path-3 packet may start, but one already under way runs to its end.
  u8 mask;
  // Set by a packet's first tag and cleared once the data of its EOP tag has passed.
  u8 in_packet;
  // Set when an unmask let one packet go and others stayed queued; the next gif_input or
  // gif_resume_path3 deals with them.
  u8 resume_pending;
  // Data quadwords the current tag still expects; at zero the next quadword is read as a tag.
  u64 remaining;
  u8 eop;
  // Raw quadwords not yet scanned. The fields above describe the stream only up to what has been
  // passed on.
  std::vector<Qword> queue;
};
Path3Hold hold;

struct Tag {
  u32 nloop;
  bool eop;
  bool pre;
  u32 prim;
  u32 flg;
  u32 nreg;
  u64 regs;
};

Tag read_tag(const Qword& q) {
  const u64 lo = q.w[0] | (u64{q.w[1]} << 32);
  Tag t;
  t.nloop = static_cast<u32>(lo & 0x7FFF);
  t.eop = (lo >> 15) & 1;
  t.pre = (lo >> 46) & 1;
  t.prim = static_cast<u32>((lo >> 47) & 0x7FF);
  t.flg = static_cast<u32>((lo >> 58) & 3);
  t.nreg = static_cast<u32>(lo >> 60);
  // The 4-bit field can't hold 16, so zero stands for it. This also keeps later divisions by nreg
  // valid.
  if (t.nreg == 0) t.nreg = 16;
  t.regs = q.w[2] | (u64{q.w[3]} << 32);
  return t;
}

// Data quadwords a tag brings.
u64 data_qwords(const Tag& t) {
  switch (t.flg) {
    case kPacked: return u64{t.nloop} * t.nreg;
    // Two registers share a quadword and an odd one takes a whole one: 3 loops of 3 registers need
    // (9 + 1) / 2 = 5.
    case kReglist: return (u64{t.nloop} * t.nreg + 1) / 2;
    default: return t.nloop;
  }
}

void start_parser(GifTagParser& p, const Tag& t) {
  p.nloop = t.nloop;
  p.eop = t.eop;
  p.flg = t.flg;
  p.nreg = t.nreg;
  p.regs = t.regs;
  p.loop = 0;
  p.reg = 0;
  // A tag without data leaves the parser idle, so the next quadword is taken as another tag.
  p.active = t.nloop != 0;
}

void clear_parser(GifTagParser& p) { std::memset(&p, 0, offsetof(GifTagParser, has_ad) + 1); }

u32 descriptor(const GifTagParser& p) { return static_cast<u32>((p.regs >> (4 * p.reg)) & 0xF); }

// One register of the tag's loop done.
inline void advance(GifTagParser& p) {
  if (++p.reg < p.nreg) return;
  p.reg = 0;
  if (++p.loop >= p.nloop) p.active = 0;
}

// Moves a parser on by `regs_done` registers.
void advance_by(GifTagParser& p, u64 regs_done) {
  // Works on a flat register count. With NREG 3, loop 1 and reg 2, five more make 3 + 2 + 5 = 10,
  // which is loop 3, reg 1. Callers pass no more than regs_left.
  const u64 total = u64{p.loop} * p.nreg + p.reg + regs_done;
  p.loop = static_cast<u32>(total / p.nreg);
  p.reg = static_cast<u32>(total % p.nreg);
  if (p.loop >= p.nloop) p.active = 0;
}

// With NLOOP 4, NREG 3, loop 1 and reg 2 this is 3 * 3 - 2 = 7.
u64 regs_left(const GifTagParser& p) { return (u64{p.nloop} - p.loop) * p.nreg - p.reg; }

// Whether this thread owns the path-3 hold. Other threads must leave it alone, as it has no lock.
bool hold_here() { return !vif_ring_active() || thread_role() == 1; }

bool trace_path3() {
  static const bool on = std::getenv("PS2_TRACE_PATH3") != nullptr;
  return on;
}

std::FILE* capture_file() {
  static std::FILE* f = [] {
    const char* path = std::getenv("PS2_CAPTURE_GIF");
    return path ? std::fopen(path, "wb") : nullptr;
  }();
  return f;
}

struct SeqTrace {
  bool on;
  u64 from;
  u64 calls;
};

SeqTrace& seq_trace() {
  static SeqTrace t = [] {
    const char* v = std::getenv("PS2_TRACE_GSSEQ");
    return v ? SeqTrace{true, std::strtoull(v, nullptr, 10), 0} : SeqTrace{false, 0, 0};
  }();
  return t;
}

void trace_packed(u32 desc, u64 value) {
  SeqTrace& t = seq_trace();
  if (!t.on) return;
  const u64 n = ++t.calls;
  // Calls count from 1, so a start of 500 prints calls 500 to 100499.
  if (n >= t.from && n - t.from < kTraceWindow) {
    std::fprintf(stderr, "[gs] w %02X %016llX\n", desc, static_cast<unsigned long long>(value));
  }
}

void suspect_ad(u32 reg, u64 data, u64 address) {
  static u32 printed = 0;
  if (!ps2::diag_dma() || printed >= kSuspectMax) return;
  if (!(reg >= 0x63 || (reg >= 0x23 && reg <= 0x33))) return;
  const u64 frame = ps2::current_frame();
  if (frame < kSuspectFirst || frame > kSuspectLast) return;
  // Counted only after every test has passed, so ignored writes don't use up the limit.
  ++printed;
  std::fprintf(stderr, "[gs-suspect] f %llu AD %016llX %016llX\n", static_cast<unsigned long long>(frame),
               static_cast<unsigned long long>(data), static_cast<unsigned long long>(address));
}

void capture_packet(u32 path, const void* data, u32 count) {
  std::FILE* f = capture_file();
  if (!f) return;
  const u64 frame = ps2::current_frame();
  if (frame < kCaptureFirst || frame > kCaptureLast) return;
  // A record is the frame (8 bytes), path (4), count (4) and then the quadwords, in host byte
  // order. Two quadwords make a record of 48 bytes.
  std::fwrite(&frame, 8, 1, f);
  std::fwrite(&path, 4, 1, f);
  std::fwrite(&count, 4, 1, f);
  std::fwrite(data, 16, count, f);
  std::fflush(f);
}

// Scans path-3 data for what may pass: stops at the end of a packet when
// `stop_at_end` holds then (evaluated at each end). Returns qwords scanned.
template <class StopAtEnd>
u32 scan_path3(const Qword* q, u32 count, StopAtEnd stop_at_end) {
  // Progress lives in the hold, so a packet may begin in one call and end in a later one.
  u32 i = 0;
  while (i < count) {
    if (hold.remaining == 0) {
      const Tag t = read_tag(q[i++]);
      hold.remaining = data_qwords(t);
      hold.eop = t.eop;
      hold.in_packet = 1;
    } else {
      const u64 n = std::min<u64>(hold.remaining, count - i);
      hold.remaining -= n;
      i += static_cast<u32>(n);
    }
    // Tested after a tag as well as after data, because an EOP tag with no data ends its packet at
    // once.
    if (hold.remaining == 0 && hold.eop) {
      hold.in_packet = 0;
      hold.eop = 0;
      if (stop_at_end()) return i;
    }
  }
  return i;
}

void append_held(const Qword* q, u32 count) { hold.queue.insert(hold.queue.end(), q, q + count); }

void path3_input(const Qword* q, u32 count) {
  // A queue that isn't empty takes new data even when unmasked; passing it on directly would
  // overtake older packets.
  if (!hold.queue.empty() || (hold.mask && !hold.in_packet)) {
    append_held(q, count);
    return;
  }
  // Masked inside a packet, only its rest goes through: with 2 quadwords left before the end and 5
  // arriving, 2 pass and 3 are queued. Unmasked data is scanned too, to keep track of packet ends.
  const u32 n = scan_path3(q, count, [] { return hold.mask != 0; });
  gif_to_gs(3, q, n);
  if (n < count) append_held(q + n, count - n);
}

// Stops when the tag's data or the input runs out; the parser keeps the position for the next
// call.
void decode_packed(GifTagParser& p, const Qword* q, u32 count, u32& i) {
  while (i < count && p.active) {
    gs::write_packed(descriptor(p), q[i++].w);
    advance(p);
  }
}

void decode_reglist(GifTagParser& p, const Qword* q, u32 count, u32& i) {
  while (i < count && p.active) {
    // The low half comes first. Input is taken in whole quadwords, so a call never has to resume
    // at a high half.
    const Qword& d = q[i++];
    gs::write_reg(descriptor(p), d.w[0] | (u64{d.w[1]} << 32));
    advance(p);
    if (!p.active) break;  // an odd count leaves the high half unused
    gs::write_reg(descriptor(p), d.w[2] | (u64{d.w[3]} << 32));
    advance(p);
  }
}

void decode_image(GifTagParser& p, const Qword* q, u32 count, u32& i) {
  // For image data, loop counts quadwords and the register descriptors play no part.
  const u32 n = static_cast<u32>(std::min<u64>(u64{p.nloop} - p.loop, count - i));
  gs::write_image_qwords(q + i, n);
  i += n;
  p.loop += n;
  if (p.loop >= p.nloop) p.active = 0;
}

void check_parser(const GifTagParser& p) {
  // An idle parser's fields may hold anything, since start_parser fills them before use.
  if (!p.active) return;
  // These bounds protect the division by nreg in advance_by, the shift in descriptor and the
  // unsigned subtractions of loop from nloop.
  if (p.nreg == 0 || p.nreg > 16 || p.reg >= p.nreg || p.flg > 3 || p.loop >= p.nloop) {
    throw std::runtime_error("gif section holds a broken tag parser");
  }
}

}  // namespace

void gif_reset() {
  mode_word = 0;
  if (hold_here()) gif_clear_path3_hold();
  if (gs_threaded()) {
    for (GifTagParser& p : prescan_parsers) clear_parser(p);
    // Sent through the ring so that packets posted before the reset are still decoded with their
    // own parser state.
    post_command(RingCommand::GifReset, 0, 0, nullptr, 0);
  } else {
    gif_clear_tag_parsers();
  }
}

void gif_clear_path3_hold() {
  hold.in_packet = 0;
  hold.resume_pending = 0;
  hold.remaining = 0;
  hold.eop = 0;
  hold.queue.clear();
}

void gif_clear_tag_parsers() {
  for (GifTagParser& p : parsers) clear_parser(p);
}

u32 gif_read_reg(u32 addr) {
  // The mask flag in bit 1 is also shown in bit 28: a mode word of 2 reads as 0x10000002.
  if ((addr & 0xF0) == 0x20) return mode_word | ((mode_word & kGifModePath3Mask) << 27);
  return 0;
}

void gif_write_reg(u32 addr, u32 value) {
  switch (addr & 0xF0) {
    case 0x00:
      if (value & 1) gif_reset();
      return;
    case 0x10:
      // Only the M3R bit can be written here; the path-3 mask bit keeps the value set by
      // gif_set_path3_mask.
      mode_word = (mode_word & ~kGifModeM3r) | (value & kGifModeM3r);
      return;
    default:
      return;
  }
}

void gif_input(u32 path, const void* qwords, u32 count) {
  const Qword* q = static_cast<const Qword*>(qwords);
  if (hold_here()) {
    // Runs before input on whichever path, so packets left over from an unmask go out ahead of
    // newer data.
    if (hold.resume_pending && !hold.mask) {
      hold.resume_pending = 0;
      gif_release_path3(false);
    }
    if (path == 3) {
      path3_input(q, count);
      return;
    }
  }
  // With a VIF ring the emulation thread holds nothing back: path 3 goes on like the other paths.
  gif_to_gs(path, q, count);
}

void gif_release_path3(bool one) {
  size_t done = 0;
  // A masked path may still finish the packet it has begun, and the loop then stops at its end.
  while (done < hold.queue.size() && (!hold.mask || hold.in_packet)) {
    bool ended = false;
    const u32 left = static_cast<u32>(std::min<size_t>(hold.queue.size() - done, 0xFFFFFFFFu));
    // The lambda assigns and returns true, so each scan stops after one packet and records that it
    // ended. If the queue runs dry first, ended stays false.
    const u32 n = scan_path3(hold.queue.data() + done, left, [&] { return ended = true; });
    gif_to_gs(3, hold.queue.data() + done, n);
    done += n;
    // With packets of 4 and 6 quadwords held, a single release sends 4 and keeps 6.
    if (one && ended) break;
  }
  // Removed in one go after the loop, so that done stays a valid index into the queue while
  // packets are handed over.
  hold.queue.erase(hold.queue.begin(), hold.queue.begin() + static_cast<std::ptrdiff_t>(done));
}

void gif_set_path3_mask(u8 mask) {
  const bool worker = thread_role() == 1;
  const u8 m = mask ? 1 : 0;
  // Only the emulation thread's call changes the mode word, which its register reads use; the mask
  // in the hold belongs to the hold's owner.
  if (!worker) {
    mode_word = (mode_word & ~kGifModePath3Mask) | (m ? kGifModePath3Mask : 0);
    // The worker runs the same command again: one line per command.
    if (trace_path3()) std::fprintf(stderr, "[gif] path3 %s\n", m ? "masked" : "unmasked");
  }
  if (vif_ring_active() && !worker) return;
  const bool released = hold.mask && !m;
  // Stored before the release, because gif_release_path3 tests the new mask.
  hold.mask = m;
  if (released && !hold.queue.empty()) {
    gif_release_path3(true);
    if (!hold.queue.empty()) hold.resume_pending = 1;
  }
}

void gif_resume_path3() {
  if (vif_ring_active() && thread_role() != 1) {
    // Posted rather than done here, because the hold belongs to the worker.
    post_command(RingCommand::Path3Resume, 0, 0, nullptr, 0);
    return;
  }
  // Dropped even when path 3 is masked again; the queue then waits for another unmask or resume.
  hold.resume_pending = 0;
  if (!hold.mask) gif_release_path3(false);
}

void gif_to_gs(u32 path, const void* qwords, u32 count) {
  if (count == 0) return;
  const bool worker = thread_role() == 1;
  // Packets the emulation thread sends to the worker pass here again there.
  if (worker || !vif_ring_active()) capture_packet(path, qwords, count);
  if (!gs_threaded()) {
    gif_decode(path, qwords, count);
    return;
  }
  // Done before posting, so that the emulation thread sees SIGNAL and FINISH without waiting for
  // the decoder.
  if (!worker) gif_prescan(path, qwords, count);
  post_command(RingCommand::GifPacket, static_cast<i32>(path), static_cast<i32>(count), qwords, count * 16);
}

void gif_decode(u32 path, const void* qwords, u32 count) {
  // Path indexes arrays of four, so larger values are refused.
  if (path > 3) return;
  CostScope scope(kCostGifGs);
  const Qword* q = static_cast<const Qword*>(qwords);
  GifTagParser& p = parsers[path];
  u32 i = 0;
  while (i < count) {
    if (!p.active) {
      const Tag t = read_tag(q[i++]);
      start_parser(p, t);
      ++tag_counts[path][t.flg];
      // Each tag starts with Q at 1.0, which colours use until an ST in the same tag supplies
      // another.
      gs::regs.q = kQOne;
      if (t.flg == kPacked && t.pre) gs::write_reg(gs::kPRIM, t.prim);
      continue;
    }
    // The parser is active and input remains, so each decoder takes at least one quadword and the
    // loop advances.
    switch (p.flg) {
      case kPacked: decode_packed(p, q, count, i); break;
      case kReglist: decode_reglist(p, q, count, i); break;
      default: decode_image(p, q, count, i); break;
    }
  }
}

// Must step through tags and data exactly as gif_decode does, or the two would disagree on where
// the next tag lies.
void gif_prescan(u32 path, const void* qwords, u32 count) {
  if (path > 3) return;
  const Qword* q = static_cast<const Qword*>(qwords);
  GifTagParser& p = prescan_parsers[path];
  u32 i = 0;
  while (i < count) {
    if (!p.active) {
      const Tag t = read_tag(q[i++]);
      start_parser(p, t);
      p.has_ad = 0;
      if (t.flg == kPacked) {
        for (u32 k = 0; k < t.nreg; ++k) {
          // One A+D descriptor makes the pre-scan look at each quadword; without one the tag's
          // data is skipped in bulk below.
          if (((t.regs >> (4 * k)) & 0xF) == 0xE) p.has_ad = 1;
        }
      }
      continue;
    }
    if (p.flg == kPacked && p.has_ad) {
      while (i < count && p.active) {
        const Qword& d = q[i++];
        if (descriptor(p) == 0xE) {
          // An A+D quadword carries the value in its low 64 bits and the register number in the
          // byte above them.
          const u32 reg = d.w[2] & 0xFF;
          const u64 value = d.w[0] | (u64{d.w[1]} << 32);
          if (reg >= gs::kSIGNAL && reg <= gs::kLABEL) {
            gs::write_event_reg(reg, value);
          } else if (reg >= gs::kBITBLTBUF && reg <= gs::kTRXDIR) {
            gs::set_transfer_shadow(reg, value);
          }
        }
        advance(p);
      }
      continue;
    }
    const u64 left = count - i;
    if (p.flg == kPacked) {
      const u64 n = std::min(regs_left(p), left);
      i += static_cast<u32>(n);
      advance_by(p, n);
    } else if (p.flg == kReglist) {
      const u64 regs = regs_left(p);
      const u64 n = std::min((regs + 1) / 2, left);
      i += static_cast<u32>(n);
      // The cap covers the unused half at an odd end: with 9 registers left, 3 quadwords advance
      // by 6, but 5 advance by 9 and not 10.
      advance_by(p, std::min(2 * n, regs));
    } else {
      const u64 n = std::min<u64>(u64{p.nloop} - p.loop, left);
      i += static_cast<u32>(n);
      p.loop += static_cast<u32>(n);
      if (p.loop >= p.nloop) p.active = 0;
    }
  }
}

void gif_stats() {
  for (u32 path = 1; path <= 3; ++path) {
    std::fprintf(stderr, "[gif] path %d tags: packed %llu reglist %llu image %llu\n", static_cast<int>(path),
                 static_cast<unsigned long long>(tag_counts[path][0]),
                 static_cast<unsigned long long>(tag_counts[path][1]),
                 static_cast<unsigned long long>(tag_counts[path][2] + tag_counts[path][3]));
  }
}

void gif_serialize(ps2::state::Stream& s) {
  s.section("gif");
  GifTagParser gs_side[4];
  GifTagParser pre[4];
  u32 mode = mode_word;
  u64 counts[4][4];
  // Loading and saving both work on copies; when saving, the live state is only read.
  std::memcpy(gs_side, parsers, sizeof parsers);
  std::memcpy(pre, prescan_parsers, sizeof pre);
  std::memcpy(counts, tag_counts, sizeof counts);
  // The order of these calls is the section's layout, so reordering them would break existing save
  // states.
  s.io(gs_side, sizeof gs_side);
  s.u32v(mode);
  s.io(counts, sizeof counts);
  s.io(pre, sizeof pre);
  if (s.writing) return;
  // Nothing changes unless the whole section is sound.
  for (const GifTagParser& p : gs_side) check_parser(p);
  for (const GifTagParser& p : pre) check_parser(p);
  std::memcpy(parsers, gs_side, sizeof parsers);
  std::memcpy(prescan_parsers, pre, sizeof pre);
  std::memcpy(tag_counts, counts, sizeof counts);
  mode_word = mode;
}

// Masking the index keeps an out-of-range path inside the array.
const GifTagParser& gif_parser(u32 path) { return parsers[path & 3]; }
const GifTagParser& gif_prescan_parser(u32 path) { return prescan_parsers[path & 3]; }
u32 gif_mode_word() { return mode_word; }
u64 gif_tag_count(u32 path, u32 flg) { return tag_counts[path & 3][flg & 3]; }
u64 gif_path3_held() { return hold.queue.size(); }

namespace ps2::gs {

void write_packed(u32 desc, const u32* w) {
  const u64 lo = w[0] | (u64{w[1]} << 32);
  trace_packed(desc, lo);
  const bool adc = (w[3] >> 15) & 1;  // bit 111: no kick
  switch (desc) {
    case 0x0: write_reg(kPRIM, w[0] & 0x7FF); return;
    case 0x1:
      // Q isn't in this quadword; it comes from the last ST, so an ST must precede the colour it
      // belongs to.
      regs.rgbaq = (w[0] & 0xFF) | (w[1] & 0xFF) << 8 | (w[2] & 0xFF) << 16 | (w[3] & 0xFFu) << 24 |
                   (u64{regs.q} << 32);
      return;
    case 0x2:
      regs.st = lo;
      // Q arrives in the third word and is kept aside for the next RGBAQ.
      regs.q = w[2];
      return;
    case 0x3: regs.uv = (w[0] & 0x3FFF) | ((w[1] << 16) & 0x3FFF0000); return;
    case 0x4:
    case 0xC: {
      // Z is taken from bits 4-27 of the third word. Fog moves from bits 4-11 of the fourth to the
      // top byte, and the shift pushes the ADC bit above it out.
      const u64 v = ((w[1] << 16) | (w[0] & 0xFFFF)) | (u64{(w[2] >> 4) & 0xFFFFFF} << 32) |
                    (u64{w[3] >> 4} << 56);
      // Either descriptor 0xC or a set ADC bit selects the register that adds a vertex without
      // drawing.
      write_reg(desc == 0xC || adc ? kXYZF3 : kXYZF2, v);
      return;
    }
    case 0x5:
    case 0xD: {
      const u64 v = ((w[1] << 16) | (w[0] & 0xFFFF)) | (u64{w[2]} << 32);
      write_reg(desc == 0xD || adc ? kXYZ3 : kXYZ2, v);
      return;
    }
    // Bits 4-11 land in bits 56-63, so 0x800 becomes a fog value of 0x80.
    case 0xA: regs.fog = u64{w[3] & 0xFF0} << 52; return;
    case 0xE: {
      const u32 reg = w[2] & 0xFF;
      suspect_ad(reg, lo, w[2] | (u64{w[3]} << 32));
      write_reg(reg, lo);
      return;
    }
    // Writes nothing, yet the caller still counts the quadword as one register.
    case 0xF: return;
    default: write_reg(desc, lo); return;
  }
}

}  // namespace ps2::gs
