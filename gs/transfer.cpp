/*
 * Moves pixels between byte streams and GS local memory, copies rectangles inside it, loads the
 * CLUT and answers FIFO reads. A TRXDIR write resets the walk and sets its direction; write_image
 * or read_image then advance the shared transfer counters, decoding the rectangle from regs on
 * each call, so data can pass in several pieces. In gpu_mode 0 the software paths work alone, in 2
 * the GPU takes the writes, and otherwise both run. With a threaded GS, the emulation thread looks
 * up reads by its shadow registers and posts commands, which the render side answers from the real
 * ones.
 */
#include "gs/transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu.h"
#include "gs/capture.h"
#include "gs/command_ring.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"

namespace ps2::gs {

TransferState transfer;
Staging staging;
TransferShadow transfer_shadow;
ReadbackCache readback_cache;
std::atomic<u32> fifo_reads_done{0};

namespace {

// Coordinates wrap at 2048 on both axes: column 2040 plus 10 gives 2050, which lands on column 2.
constexpr u32 kAxisMask = 2047;
constexpr u32 kMaxSpans = 8;

// A byte range of local memory that begin_transfer has already fetched once from the GPU.
struct Span {
  u32 offset;
  u32 length;
};

// GPU-only read-back bookkeeping; render side.
u32 transfer_number = 0;
std::vector<Span> spans;
// A read-back started but not yet finished. The range is kept so that it can be fetched directly
// if finishing fails.
struct {
  bool flag;
  u32 offset;
  u32 length;
} pending{};

// CLUT bases of the last CLD 2/3 (or changed 4/5) loads.
u32 cbp0 = 0;
u32 cbp1 = 0;

bool display_trace_on() {
  // The environment is read on the first call only; later changes to the variable have no effect.
  static const bool on = std::getenv("PS2_TRACE_DISPLAY") != nullptr;
  return on;
}

u32 xdir() { return static_cast<u32>(regs.trxdir & 3); }

// The fields of BITBLTBUF, TRXPOS and TRXREG a walk needs.
struct Geometry {
  u32 sbp, sbw, spsm;
  u32 dbp, dbw, dpsm;
  u32 ssax, ssay, dsax, dsay, dir;
  u32 rrw, rrh;
};

// Works from the live registers each time, so a register rewritten between two data calls takes
// effect in the middle of a walk; keep_walk_inside deals with the counters this can strand.
Geometry geometry() {
  const u64 b = regs.bitbltbuf;
  const u64 p = regs.trxpos;
  const u64 r = regs.trxreg;
  Geometry g;
  g.sbp = static_cast<u32>(b & 0x3FFF);
  g.sbw = static_cast<u32>((b >> 16) & 0x3F);
  g.spsm = static_cast<u32>((b >> 24) & 0x3F);
  g.dbp = static_cast<u32>((b >> 32) & 0x3FFF);
  g.dbw = static_cast<u32>((b >> 48) & 0x3F);
  g.dpsm = static_cast<u32>((b >> 56) & 0x3F);
  g.ssax = static_cast<u32>(p & 0x7FF);
  g.ssay = static_cast<u32>((p >> 16) & 0x7FF);
  g.dsax = static_cast<u32>((p >> 32) & 0x7FF);
  g.dsay = static_cast<u32>((p >> 48) & 0x7FF);
  g.dir = static_cast<u32>((p >> 59) & 3);
  // Twelve bits allow sizes up to 4095, more than an axis holds, so a large rectangle can wrap
  // onto itself.
  g.rrw = static_cast<u32>(r & 0xFFF);
  g.rrh = static_cast<u32>((r >> 32) & 0xFFF);
  return g;
}

// One step of the pixel walk.
inline void advance(u32 rrw, u32 rrh) {
  // With rrw 4 and rrh 2 the eighth step brings y to 2 and ends the transfer.
  if (++transfer.x < rrw) return;
  transfer.x = 0;
  if (++transfer.y >= rrh) transfer.active = 0;
}

// Whole pixels of 1, 2 or 4 little-endian bytes, a row segment at a time;
// returns the bytes used.
template <u32 kBytes>
size_t put_pixels(const detail::Layout& l, u32 psm, const Geometry& g, const u8* src, size_t length) {
  // A tail shorter than one pixel is neither written nor staged, so pieces must hold whole pixels;
  // quadwords do for all three sizes.
  size_t used = 0;
  while (transfer.active && length - used >= kBytes) {
    const u32 y = (g.dsay + transfer.y) & kAxisMask;
    // The rest of the row or the whole pixels left, whichever is less. At x 90 of a 100-pixel row,
    // 64 bytes of 4-byte pixels give a run of 10, then one of 6 on the next row. The subtraction
    // needs x below rrw.
    const u32 run = static_cast<u32>(std::min<size_t>(g.rrw - transfer.x, (length - used) / kBytes));
    const u32 x0 = g.dsax + transfer.x;
    // The format is tested once per run, not per pixel, and the 32-bit formats skip the dispatch
    // in store_at.
    if (psm == PSMCT32 || psm == PSMZ32) {
      for (u32 i = 0; i < run; ++i, used += kBytes) {
        u32 v;
        std::memcpy(&v, src + used, 4);
        detail::store32(detail::address(l, (x0 + i) & kAxisMask, y), v);
      }
    } else {
      for (u32 i = 0; i < run; ++i, used += kBytes) {
        // The copy fills only the low kBytes bytes, so the others must start at zero.
        u32 v = 0;
        std::memcpy(&v, src + used, kBytes);
        detail::store_at(psm, detail::address(l, (x0 + i) & kAxisMask, y), v);
      }
    }
    transfer.x += run;
    if (transfer.x >= g.rrw) {
      transfer.x = 0;
      if (++transfer.y >= g.rrh) transfer.active = 0;
    }
  }
  return used;
}

void put_pixel(const detail::Layout& l, u32 psm, const Geometry& g, u32 v) {
  const u32 x = (g.dsax + transfer.x) & kAxisMask;
  const u32 y = (g.dsay + transfer.y) & kAxisMask;
  detail::store_at(psm, detail::address(l, x, y), v);
  advance(g.rrw, g.rrh);
}

// Steps the walk after loading, so this call can itself clear transfer.active; a caller taking two
// pixels must test it in between.
u32 get_pixel(const detail::Layout& l, u32 psm, const Geometry& g) {
  const u32 x = (g.ssax + transfer.x) & kAxisMask;
  const u32 y = (g.ssay + transfer.y) & kAxisMask;
  const u32 v = detail::load_at(psm, detail::address(l, x, y));
  advance(g.rrw, g.rrh);
  return v;
}

// Whole pixels of 1, 2 or 4 bytes, a row segment at a time; returns bytes made.
template <u32 kBytes>
size_t get_pixels(const detail::Layout& l, u32 psm, const Geometry& g, u8* out, size_t length) {
  // Output beyond the last pixel is left alone; read_image has zeroed it beforehand.
  size_t n = 0;
  while (transfer.active && length - n >= kBytes) {
    const u32 y = (g.ssay + transfer.y) & kAxisMask;
    const u32 run = static_cast<u32>(std::min<size_t>(g.rrw - transfer.x, (length - n) / kBytes));
    const u32 x0 = g.ssax + transfer.x;
    if (psm == PSMCT32 || psm == PSMZ32) {
      for (u32 i = 0; i < run; ++i, n += kBytes) {
        const u32 v = detail::load32(detail::address(l, (x0 + i) & kAxisMask, y));
        std::memcpy(out + n, &v, kBytes);
      }
    } else {
      for (u32 i = 0; i < run; ++i, n += kBytes) {
        const u32 v = detail::load_at(psm, detail::address(l, (x0 + i) & kAxisMask, y));
        std::memcpy(out + n, &v, kBytes);
      }
    }
    transfer.x += run;
    if (transfer.x >= g.rrw) {
      transfer.x = 0;
      if (++transfer.y >= g.rrh) transfer.active = 0;
    }
  }
  return n;
}

// Counters from a save state, or registers rewritten mid-transfer, may lie
// outside the rectangle: move on to the next row rather than run past it.
void keep_walk_inside(const Geometry& g) {
  // Besides rereading the rectangle correctly, this keeps rrw - x in the run lengths from wrapping
  // below zero. With rrw 640, a walk at x 700, y 3 goes on at x 0, y 4.
  if (transfer.x < g.rrw) return;
  transfer.x = 0;
  if (++transfer.y >= g.rrh) transfer.active = 0;
}

void note_span(u32 offset, u32 length) {
  spans.push_back({offset, length});
  // Oldest first by insertion: a ninth span pushes out the first, however recently that one was
  // matched.
  if (spans.size() > kMaxSpans) spans.erase(spans.begin());
}

// Only an exact match counts; a range lying inside a larger fetched one is treated as new.
bool has_span(u32 offset, u32 length) {
  return std::any_of(spans.begin(), spans.end(),
                     [&](const Span& s) { return s.offset == offset && s.length == length; });
}

// The number still names the pending read-back, because begin_transfer clears the flag whenever it
// raises the number. When finishing reports failure, the same range is read directly.
void complete_pending_readback() {
  if (!pending.flag) return;
  pending.flag = false;
  if (!gpu_readback_finish(static_cast<i32>(transfer_number))) {
    gpu_read_local(local_memory(), pending.offset, pending.length);
  }
}

}  // namespace

void clear_transfer_state() {
  transfer = TransferState{};
  staging = Staging{};
}

void clear_readback_spans() {
  spans.clear();
  // The flag alone makes the record valid, so the old range may stay. transfer_number is not reset
  // and keeps counting.
  pending.flag = false;
}

void start_transfer(u64 trxdir) {
  const u32 dir = static_cast<u32>(trxdir & 3);
  if (display_trace_on()) {
    std::fprintf(stderr, "[gs] trx dir %llu buf 0x%016llX pos 0x%016llX reg 0x%016llX\n",
                 static_cast<unsigned long long>(dir), static_cast<unsigned long long>(regs.bitbltbuf),
                 static_cast<unsigned long long>(regs.trxpos), static_cast<unsigned long long>(regs.trxreg));
  }
  // Called while regs.trxdir and the walk still hold the previous transfer's values.
  capture_transfer(trxdir);
  regs.trxdir = trxdir;
  // Must come before active is set. It also drops a partly filled 24-bit pixel, whose bytes would
  // otherwise shift every pixel of the new transfer.
  clear_transfer_state();
  const u32 mode = gpu_mode();
  switch (dir) {
    case 0:
      if (mode != 0) gpu_begin_transfer(regs);
      transfer.active = 1;
      return;
    case 1:
      // In mode 2 write_image and local_copy make no software stores, so the source has to be
      // fetched before read_image walks local memory.
      if (mode == 2) begin_transfer();
      transfer.active = 1;
      return;
    case 2:
      if (mode != 0) gpu_local_copy(regs);
      if (mode != 2) local_copy();
      // The copy is complete here, so active stays zero and later image data is ignored by the
      // software path.
      return;
    default:
      return;
  }
}

void write_image(const u8* bytes, size_t length) {
  const u32 mode = gpu_mode();
  // The GPU gets the raw bytes before the software checks, whatever the state of the software
  // walk.
  if (mode != 0 && xdir() == 0) gpu_transfer_data(bytes, length);
  // In mode 2 the software walk never moves for uploads: active stays 1 and the counters stay at
  // zero.
  if (mode == 2 || !transfer.active || xdir() != 0) return;
  const Geometry g = geometry();
  const u32 psm = g.dpsm;
  const detail::Layout l = detail::layout_of(psm, g.dbp, g.dbw);
  // An empty rectangle takes its data and writes nothing.
  const bool empty = g.rrw == 0 || g.rrh == 0;
  // Skipped for an empty rectangle, since a width of zero would always look overrun and step the
  // walk.
  if (!empty) keep_walk_inside(g);
  switch (bits_per_pixel(psm)) {
    case 24:
      for (size_t i = 0; i < length && transfer.active; ++i) {
        // Bytes gather here across calls. From an empty staging, 16 bytes make five pixels and
        // leave one byte for the next call.
        staging.bytes[staging.fill++] = bytes[i];
        if (staging.fill < 3) continue;
        staging.fill = 0;
        if (empty) continue;
        // The first byte is the lowest: 11 22 33 in hex becomes 0x332211.
        put_pixel(l, psm, g, staging.bytes[0] | staging.bytes[1] << 8 | staging.bytes[2] << 16);
      }
      return;
    case 4:
      if (empty) return;
      for (size_t i = 0; i < length && transfer.active; ++i) {
        // The low nibble is the left pixel, so 0x21 writes 1, then 2.
        put_pixel(l, psm, g, bytes[i] & 0xF);
        // A rectangle with an odd pixel count ends on a low nibble, and the high one is dropped:
        // three pixels take two bytes.
        if (transfer.active) put_pixel(l, psm, g, bytes[i] >> 4);
      }
      return;
    case 8:
      if (!empty) put_pixels<1>(l, psm, g, bytes, length);
      return;
    case 16:
      if (!empty) put_pixels<2>(l, psm, g, bytes, length);
      return;
    default:
      if (!empty) put_pixels<4>(l, psm, g, bytes, length);
      return;
  }
}

void write_image_qwords(const void* qwords, u32 count) {
  // Widened before multiplying, so a large count does not overflow 32 bits.
  write_image(static_cast<const u8*>(qwords), static_cast<size_t>(count) * 16);
}

// The whole source is read before the first store, so overlapping rectangles cannot feed already
// written pixels back into the copy. Values go across as loaded, with no conversion between the
// two formats.
void local_copy() {
  const Geometry g = geometry();
  if (g.rrw == 0 || g.rrh == 0) return;
  // Keeps its capacity between calls to avoid reallocating, which also means two threads must not
  // run this at once.
  static std::vector<u32> buffer;
  buffer.resize(static_cast<size_t>(g.rrw) * g.rrh);
  const detail::Layout src = detail::layout_of(g.spsm, g.sbp, g.sbw);
  for (u32 row = 0; row < g.rrh; ++row) {
    const u32 y = (g.ssay + row) & kAxisMask;
    u32* line = buffer.data() + static_cast<size_t>(row) * g.rrw;
    for (u32 col = 0; col < g.rrw; ++col) {
      line[col] = detail::load_at(g.spsm, detail::address(src, (g.ssax + col) & kAxisMask, y));
    }
  }
  const detail::Layout dst = detail::layout_of(g.dpsm, g.dbp, g.dbw);
  for (u32 row = 0; row < g.rrh; ++row) {
    const u32 y = (g.dsay + row) & kAxisMask;
    const u32 from_row = (g.dir & 2) ? g.rrh - 1 - row : row;
    const u32* line = buffer.data() + static_cast<size_t>(from_row) * g.rrw;
    for (u32 col = 0; col < g.rrw; ++col) {
      const u32 from_col = (g.dir & 1) ? g.rrw - 1 - col : col;
      detail::store_at(g.dpsm, detail::address(dst, (g.dsax + col) & kAxisMask, y), line[from_col]);
    }
  }
}

// Fetches the pages from the one holding the rectangle's first corner to the one holding its last.
// For PSMCT32 at sbp 0 with sbw 10, a 640x448 rectangle at the origin ends on page 9 + 10 * 13 =
// 139, so 140 pages are read.
void begin_transfer() {
  ++transfer_number;
  pending.flag = false;
  const Geometry g = geometry();
  const u32 psm = g.spsm;
  // Page size as shifts: 128 pixels wide for PSMT8 and PSMT4, else 64; the height is 32, 64 or 128
  // lines.
  const u32 sx = (psm == PSMT8 || psm == PSMT4) ? 7 : 6;
  u32 sy = 5;
  if (psm == PSMT4) {
    sy = 7;
  } else if (psm == PSMT8 || bits_per_pixel(psm) == 16) {
    sy = 6;
  }
  // At least one page per row, since a zero or very small sbw would otherwise put every row on the
  // same page.
  const u32 per_row = std::max<u32>(1, (g.sbw * 64) >> sx);
  // A rectangle that wraps round an axis has no single range from corner to corner; it falls
  // through to the full read, as does an empty one.
  if (g.ssax + g.rrw <= 2048 && g.rrh != 0 && g.rrw != 0 && g.ssay + g.rrh <= 2048) {
    const u64 base = u64{g.sbp} * 256;
    const u64 start = base + ((g.ssax >> sx) + u64{g.ssay >> sy} * per_row) * kPageBytes;
    const u64 end = base +
                    (((g.ssax + g.rrw - 1) >> sx) + u64{per_row} * ((g.ssay + g.rrh - 1) >> sy)) * kPageBytes +
                    kPageBytes;
    // A range running past the end of local memory also takes the full read.
    if (end <= kLocalMemorySize) {
      const u32 offset = static_cast<u32>(start);
      const u32 length = static_cast<u32>(end - start);
      // The first fetch of a range is direct and notes it; a repeat may be started here and
      // finished in serve_fifo_read. Without threading read_fifo calls read_image straight away,
      // with no finishing step, so the data must be there at once.
      if (gs_threaded() && has_span(offset, length) &&
          gpu_readback_start(local_memory(), offset, length, static_cast<i32>(transfer_number))) {
        pending = {true, offset, length};
        return;
      }
      gpu_read_local(local_memory(), offset, length);
      if (!has_span(offset, length)) note_span(offset, length);
      return;
    }
  }
  gpu_read_local(local_memory(), 0, kLocalMemorySize);
}

void read_image(void* dst, u32 qwords) {
  const size_t length = static_cast<size_t>(qwords) * 16;
  u8* out = static_cast<u8*>(dst);
  // Zeroed first, so every early return below and any data past the end reads as zeros.
  std::memset(out, 0, length);
  if (xdir() != 1) return;
  const Geometry g = geometry();
  const u32 psm = g.spsm;
  const u32 bpp = bits_per_pixel(psm);
  // The last pixel's bytes may still be waiting after the walk has ended.
  if (!transfer.active && !(bpp == 24 && staging.fill != 0)) return;
  if (g.rrw == 0 || g.rrh == 0) return;
  keep_walk_inside(g);
  const detail::Layout l = detail::layout_of(psm, g.sbp, g.sbw);
  size_t n = 0;
  switch (bpp) {
    case 24:
      while (n < length) {
        if (staging.fill == 0) {
          if (!transfer.active) return;
          const u32 v = get_pixel(l, psm, g);
          staging.bytes[0] = static_cast<u8>(v);
          staging.bytes[1] = static_cast<u8>(v >> 8);
          staging.bytes[2] = static_cast<u8>(v >> 16);
          // Sixteen bytes take five pixels and one byte of a sixth, leaving fill at 2; the next
          // call resumes at bytes[1].
          staging.fill = 3;
        }
        // Unsent bytes sit at the end of the three.
        out[n++] = staging.bytes[3 - staging.fill];
        --staging.fill;
      }
      return;
    case 4:
      for (; n < length && transfer.active; ++n) {
        u32 b = get_pixel(l, psm, g) & 0xF;
        // When the walk ends on the low nibble, the high one stays zero.
        if (transfer.active) b |= (get_pixel(l, psm, g) & 0xF) << 4;
        out[n] = static_cast<u8>(b);
      }
      return;
    case 8: get_pixels<1>(l, psm, g, out, length); return;
    case 16: get_pixels<2>(l, psm, g, out, length); return;
    default: get_pixels<4>(l, psm, g, out, length); return;
  }
}

void load_clut(u64 tex0) {
  const u32 cld = static_cast<u32>(tex0 >> 61);
  const u32 cbp = static_cast<u32>((tex0 >> 37) & 0x3FFF);
  switch (cld) {
    case 1: break;
    case 2: cbp0 = cbp; break;
    case 3: cbp1 = cbp; break;
    case 4:
      // The base alone is compared: palette data rewritten at the same address is not reloaded by
      // CLD 4 or 5, on the GPU either.
      if (cbp == cbp0) return;
      cbp0 = cbp;
      break;
    case 5:
      if (cbp == cbp1) return;
      cbp1 = cbp;
      break;
    default: return;  // 0, 6, 7
  }
  const u32 mode = gpu_mode();
  if (mode != 0) gpu_load_clut(tex0, regs.texclut);
  // In mode 2 regs.clut keeps its old contents.
  if (mode == 2) return;

  const u32 psm = static_cast<u32>((tex0 >> 20) & 0x3F);
  // The mask ignores bit 3, so 0x13 and 0x1B both take 256 entries; other formats take 16.
  const u32 n = (psm & 0x37) == 0x13 ? 256 : 16;
  const u32 cpsm = static_cast<u32>((tex0 >> 51) & 0xF);
  const u32 csa = static_cast<u32>((tex0 >> 56) & 0x1F);
  // With this bit set the entries lie in one row, starting at column cou * 16 of line cov.
  if (tex0 & (u64{1} << 55)) {
    const u64 tc = regs.texclut;
    const u32 cbw = static_cast<u32>(tc & 0x3F);
    const u32 cou = static_cast<u32>((tc >> 6) & 0x3F);
    const u32 cov = static_cast<u32>((tc >> 12) & 0x3FF);
    for (u32 k = 0; k < n; ++k) {
      // The index wraps at 512: csa 31 with k 20 gives 516, which is entry 4.
      regs.clut[(csa * 16 + k) & 511] = read_pixel(cpsm, cbp, cbw, cou * 16 + k, cov);
    }
    return;
  }
  if (n == 256) {
    for (u32 i = 0; i < 256; ++i) {
      // Each 32 entries fill two lines of 16, with bits 3 and 4 of the index swapped in position.
      // Entry 60 comes from x 12, y 3. csa plays no part here.
      const u32 x = ((i >> 4) & 1) * 8 + (i & 7);
      const u32 y = (i >> 5) * 2 + ((i >> 3) & 1);
      regs.clut[i] = read_pixel(cpsm, cbp, 1, x, y);
    }
    return;
  }
  for (u32 i = 0; i < 16; ++i) {
    // Two lines of eight. Only the low four bits of csa count, so 17 fills the same entries as 1.
    regs.clut[(csa & 15) * 16 + i] = i < 8 ? read_pixel(cpsm, cbp, 1, i, 0) : read_pixel(cpsm, cbp, 1, i - 8, 1);
  }
}

void set_transfer_shadow(u32 reg, u64 value) {
  switch (reg) {
    case kBITBLTBUF: transfer_shadow.bitbltbuf = value; return;
    case kTRXPOS: transfer_shadow.trxpos = value; return;
    case kTRXREG: transfer_shadow.trxreg = value; return;
    // A new transfer restarts the data offset; the other three values persist, as the registers
    // do.
    case kTRXDIR: transfer_shadow.offset = 0; return;
    default: return;
  }
}

void clear_transfer_shadow() { transfer_shadow = TransferShadow{}; }

// Both threads use the cache, so the bytes are copied out while the lock is held.
bool ReadbackCache::lookup(const ReadbackKey& key, void* dst, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& e : entries_) {
    // An entry of another length counts as a miss.
    if (e.key == key && e.bytes.size() == length) {
      std::memcpy(dst, e.bytes.data(), length);
      e.stamp = ++stamp_;
      return true;
    }
  }
  return false;
}

void ReadbackCache::store(const ReadbackKey& key, const void* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  const u8* b = static_cast<const u8*>(bytes);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) {
    // The lowest stamp marks the entry least recently stored or looked up.
    if (entries_.size() >= kEntries) {
      entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                      [](const Entry& a, const Entry& c) { return a.stamp < c.stamp; }));
    }
    entries_.push_back(Entry{key, {}, 0});
    // Erasing and appending invalidate the earlier iterator, so it is taken again.
    it = entries_.end() - 1;
  }
  it->bytes.assign(b, b + length);
  it->stamp = ++stamp_;
}

void ReadbackCache::erase(const ReadbackKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
}

void ReadbackCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

size_t ReadbackCache::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

bool ReadbackCache::contains(const ReadbackKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

void serve_fifo_read(void* dst, u32 qwords) {
  // Must precede read_image, which takes its pixels from local memory.
  complete_pending_readback();
  read_image(dst, qwords);
  // Counted only after dst is full; the release pairs with the acquire in read_fifo, so a reader
  // seeing the new count also sees the bytes.
  fifo_reads_done.fetch_add(1, std::memory_order_release);
  notify_counter_change(fifo_reads_done);
}

void verify_fifo_read(const ReadbackKey& key, u32 qwords) {
  std::vector<u8> bytes(static_cast<size_t>(qwords) * 16);
  // This also advances the walk past data the emulation thread took from the cache; without it the
  // next read would start at the wrong pixel.
  read_image(bytes.data(), qwords);
  if (key.bitbltbuf == regs.bitbltbuf && key.trxpos == regs.trxpos && key.trxreg == regs.trxreg) {
    readback_cache.store(key, bytes.data(), bytes.size());
  } else {
    readback_cache.erase(key);
  }
}

void read_fifo(void* dst16, u32 count) {
  if (!gs_threaded()) {
    read_image(dst16, count);
    return;
  }
  // Uses the offset before this read, so successive reads of one transfer have separate entries.
  const ReadbackKey key{transfer_shadow.bitbltbuf, transfer_shadow.trxpos, transfer_shadow.trxreg,
                        transfer_shadow.offset, count};
  transfer_shadow.offset += count * 16;
  const size_t length = static_cast<size_t>(count) * 16;
  if (readback_cache.lookup(key, dst16, length)) {
    // The caller gets the bytes of an earlier identical read at once, and the posted check renews
    // them for later reads.
    post_command(RingCommand::FifoVerify, static_cast<i32>(count), 0, &key, sizeof key);
    return;
  }
  // Sampled before posting: the render thread may finish before the wait begins, and a later
  // sample would miss that change.
  const u32 seen = fifo_reads_done.load(std::memory_order_acquire);
  void* target = dst16;
  // The render side writes straight into dst16, which stays valid because this call waits for the
  // count to change.
  post_command(RingCommand::FifoRead, static_cast<i32>(count), 0, &target, sizeof target);
  wait_counter_change(fifo_reads_done, seen);
  readback_cache.store(key, dst16, length);
}

}  // namespace ps2::gs
