// Host-to-local transfers, the upload cache and local copies.
#include "gpu/gpu_transfer.h"

#include <algorithm>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gs/gs.h"

namespace ps2::gpu {
namespace {

constexpr u64 kGsBytes = 4u << 20;
constexpr u32 kAxis = 2048;
constexpr u64 kHashBytes = 255;         // only larger batches are hashed
constexpr u64 kMaxEntryWords = 1048576;  // one entry at most a quarter of the arena
constexpr size_t kMaxSeen = 65536;
constexpr u64 kScratchAreaPixels = 1048576;  // per sample: the area holds SCALE^2 times this
constexpr u64 kGolden = 0x9E3779B97F4A7C15ull;
constexpr u64 kMix = 0xBF58476D1CE4E5B9ull;

GpuTransfer g_transfer;
UploadCache g_cache;
u64 g_invalidations = 0;  // never reset: a run-wide count

// Formats whose pixels fill their page, so a complete upload replaces every
// byte of it (the 24-bit and high-bit formats leave the other bits).
bool replaces_whole_pages(u32 psm) {
  switch (psm) {
    case 0x00: case 0x02: case 0x0A: case 0x13: case 0x14: case 0x30: case 0x32: case 0x3A: return true;
    default: return false;
  }
}

// A transfer's stamp tells the CLUT-cache model its source may have changed.
void stamp_pages(u64 start, u64 end) {
  if (gpu_stamp_pages(start, end)) ++g_invalidations;
}

// Addresses past the end of GS memory wrap to its start, below the base:
// such a span must cover everything for the hazard checks to hold.
void widen_wrapped(u64& start, u64& end) {
  if (end > kGsBytes) start = 0;
}

void ensure_cache_copy(GpuDevice& d) {
  if (d.cache_cpu.size() != kGpuCacheWords) d.cache_cpu.assign(kGpuCacheWords, 0);
}

UploadCacheEntry* find_entry(u64 hash, const u8* data, u64 len) {
  GpuDevice& d = gpu_device();
  UploadCache& c = g_cache;
  if (d.cache_cpu.size() != kGpuCacheWords) return nullptr;
  const u64 front_seq = c.next_seq - c.fifo.size();
  const auto range = c.by_hash.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    UploadCacheEntry& e = c.fifo[it->second - front_seq];
    if (e.bytes != len) continue;
    // The hash samples the batch; only the bytes themselves prove a hit.
    if (std::memcmp(d.cache_cpu.data() + e.offset, data, len) == 0) return &e;
  }
  return nullptr;
}

UploadCacheEntry* entry_by_seq(u64 seq) {
  UploadCache& c = g_cache;
  const u64 front_seq = c.next_seq - c.fifo.size();
  if (seq < front_seq || seq >= c.next_seq) return nullptr;
  return &c.fifo[seq - front_seq];
}

const u8* entry_bytes(const UploadCacheEntry& e) {
  return reinterpret_cast<const u8*>(gpu_device().cache_cpu.data() + e.offset);
}

// Appends the batch to the data arena: its words, the tail of the last one
// zero, and one zero word so that bit reads may look one word ahead.
u32 append_to_arena(GpuDevice& d, const u8* data, u64 len) {
  const size_t at = d.data_words.size();
  d.data_words.resize(at + (len + 3) / 4 + 1, 0);
  std::memcpy(d.data_words.data() + at, data, len);
  return static_cast<u32>(at);
}

void end_if_done() {
  GpuTransfer& t = g_transfer;
  if (!t.active || t.done < t.total) return;
  t.active = false;
  t.staging.clear();
  t.leftover = 0;
  t.follows = false;
  t.follow_bytes = 0;
  if (!replaces_whole_pages(t.dpsm)) return;
  u32 pw, ph;
  gpu_page_dims(t.dpsm, pw, ph);
  // Wrapped parts of the rectangle land elsewhere; only the unwrapped part counts.
  const u32 xe = std::min<u32>(t.dsax + t.rrw, kAxis), ye = std::min<u32>(t.dsay + t.rrh, kAxis);
  const u32 c0 = (t.dsax + pw - 1) / pw, c1 = xe / pw;
  const u32 r0 = (t.dsay + ph - 1) / ph, r1 = ye / ph;
  const u32 ppr = std::max<u32>(1, t.dbw * 64 / pw);
  // A base inside a page puts each buffer page across two memory pages: a
  // memory page is replaced only when the buffer page before it is too.
  const u32 skip = t.dbp % 32 != 0 ? 1 : 0;
  GpuPageTracking& pt = gpu_page_tracking();
  for (u32 r = r0; r < r1; ++r)
    for (u32 c = c0 + skip; c < c1; ++c) pt.rendered[(t.dbp / 32 + r * ppr + c) % kPageCount] = 0;
}

// Appends up to what the rest of the transfer can use.
void stage(const u8* data, u64 bytes) {
  GpuTransfer& t = g_transfer;
  const u64 want = (u64{t.leftover} + (t.total - t.done) * t.bpp + 7) / 8;
  if (t.staging.size() >= want) return;
  const u64 n = std::min<u64>(bytes, want - t.staging.size());
  t.staging.insert(t.staging.end(), data, data + n);
}

// Queues the batch of n pixels whose bits start at `offset` (a word of the
// data arena or of the cache) plus `bit_offset`.
void queue_batch(u64 n, u32 offset, u32 bit_offset, bool cached) {
  GpuTransfer& t = g_transfer;
  GpuOp op{};
  op.kind = 0;
  op.w[0] = t.dbp;
  op.w[1] = t.dbw;
  op.w[2] = t.dpsm;
  op.w[3] = t.dsax;
  op.w[4] = t.dsay;
  op.w[5] = t.rrw;
  op.w[6] = static_cast<u32>(t.done);
  op.w[7] = static_cast<u32>(n);
  op.w[8] = offset;
  op.w[9] = bit_offset;
  op.w[10] = t.bpp | (cached ? 0x80000000u : 0u);
  op.x0 = static_cast<i32>(t.dsax);
  op.x1 = static_cast<i32>(t.dsax + t.rrw - 1);
  op.y0 = static_cast<i32>(t.dsay + t.done / t.rrw);
  op.y1 = static_cast<i32>(t.dsay + (t.done + n - 1) / t.rrw);
  gpu_page_span(op.start, op.end, t.dbp, t.dbw, t.dpsm, op.x0, op.y0, op.x1, op.y1);
  widen_wrapped(op.start, op.end);
  op.transfer_id = t.id;
  gpu_push_op(op);
  stamp_pages(op.start, op.end);
  t.done += n;
}

// The followed bytes at a commit point: when they are exactly the followed
// entry's batch, it is a hit without hashing or staging. Otherwise they go
// into staging for the ordinary cut; false then.
bool commit_followed() {
  GpuTransfer& t = g_transfer;
  UploadCacheEntry* e = entry_by_seq(t.follow_seq);
  const u64 got = t.follow_bytes;
  t.follows = false;
  t.follow_bytes = 0;
  // Only cuts allocate, and a cut ends following first: the entry is there.
  if (e == nullptr || got == 0) return false;
  const u64 n = std::min<u64>(got * 8 / t.bpp, t.total - t.done);
  if (n != 0 && (n * t.bpp + 7) / 8 == got && got == e->bytes) {
    e->stamp = gpu_device().submit_counter;
    ++g_cache.hits;
    t.from_cache = true;
    t.cache_seq = e->seq;
    queue_batch(n, e->offset, 0, true);
    gpu_end_upload();
    return true;
  }
  t.staging.assign(entry_bytes(*e), entry_bytes(*e) + got);
  return false;
}

// Whether a packet of the gathered rest continues the followed entry.
bool follow(const u8* data, u64 bytes) {
  GpuTransfer& t = g_transfer;
  if (!t.follows) {
    if (!t.from_cache || entry_by_seq(t.cache_seq + 1) == nullptr) return false;
    t.follows = true;
    t.follow_seq = t.cache_seq + 1;
    t.follow_bytes = 0;
  }
  const UploadCacheEntry* e = entry_by_seq(t.follow_seq);
  if (e != nullptr && t.follow_bytes + bytes <= e->bytes &&
      std::memcmp(entry_bytes(*e) + t.follow_bytes, data, bytes) == 0) {
    t.follow_bytes += bytes;
    return true;
  }
  // A difference: what matched so far becomes ordinary staged bytes.
  if (e != nullptr) t.staging.assign(entry_bytes(*e), entry_bytes(*e) + t.follow_bytes);
  t.follows = false;
  t.follow_bytes = 0;
  return false;
}

// Cuts the staged (or followed) bytes of the active transfer.
void commit_staged_now() {
  GpuTransfer& t = g_transfer;
  if (t.follows && commit_followed()) return;
  if (t.staging.empty()) return;
  const u64 bits = gpu_commit_upload(t.staging.data(), t.staging.size(), t.leftover);
  if (bits != 0) {
    t.staging.erase(t.staging.begin(), t.staging.begin() + static_cast<std::ptrdiff_t>(bits / 8));
    t.leftover = static_cast<u32>(bits % 8);
  }
  gpu_end_upload();
}

}  // namespace

GpuTransfer& gpu_transfer() { return g_transfer; }
UploadCache& gpu_upload_cache() { return g_cache; }
u64 gpu_transfer_invalidations() { return g_invalidations; }

void gpu_transfer_reset() {
  g_transfer = GpuTransfer{};
  g_cache = UploadCache{};
}

u64 gpu_upload_hash(const u8* data, u64 len, u64 end_bit) {
  auto combine = [](u64 h, u64 w) { return (h ^ ((h << 6) + (h >> 2) + w + kGolden)) * kMix; };
  auto word = [data](u64 off) {
    u64 w;
    std::memcpy(&w, data + off, 8);
    return w;
  };
  u64 h = len * kGolden;
  if (len < 8) return h;
  u64 stride = ((end_bit + 7) >> 9) & ~u64{7};
  if (stride < 9) stride = 8;
  for (u64 off = 0; off <= len - 8; off += stride) h = combine(h, word(off));
  return combine(h, word(len - 8));
}

bool gpu_upload_evict() {
  UploadCache& c = g_cache;
  if (c.fifo.empty()) return false;
  const UploadCacheEntry& e = c.fifo.front();
  // Work recorded since the last submission may still read it.
  if (e.stamp == gpu_device().submit_counter) return false;
  const auto range = c.by_hash.equal_range(e.hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == e.seq) {
      c.by_hash.erase(it);
      break;
    }
  }
  c.fifo.pop_front();
  ++c.evictions;
  return true;
}

bool gpu_upload_alloc(u64 hash, const u8* data, u64 bytes, u32& word_offset) {
  GpuDevice& d = gpu_device();
  UploadCache& c = g_cache;
  const u64 need = (bytes + 3) / 4 + 1;
  if (need > kMaxEntryWords) return false;
  ensure_cache_copy(d);
  if (c.cursor + need > kGpuCacheWords) {
    // The entries left behind the cursor are the oldest; the ring starts over.
    while (!c.fifo.empty() && c.fifo.front().offset >= c.cursor)
      if (!gpu_upload_evict()) return false;
    c.cursor = 0;
  }
  // Entries ahead of the cursor are older than those behind it; drop the
  // ones the new entry overlaps.
  while (!c.fifo.empty() && c.fifo.front().offset >= c.cursor && c.fifo.front().offset < c.cursor + need)
    if (!gpu_upload_evict()) return false;
  u32* dst = d.cache_cpu.data() + c.cursor;
  dst[need - 1] = 0;
  if (need >= 2) dst[need - 2] = 0;
  std::memcpy(dst, data, bytes);
  if (d.api && d.queue && d.cache) d.api->wgpuQueueWriteBuffer(d.queue, d.cache, u64{c.cursor} * 4, dst, need * 4);
  c.fifo.push_back(UploadCacheEntry{hash, c.cursor, static_cast<u32>(need), bytes, d.submit_counter, c.next_seq});
  c.by_hash.emplace(hash, c.next_seq);
  ++c.next_seq;
  ++c.inserts;
  word_offset = c.cursor;
  c.cursor += static_cast<u32>(need);
  return true;
}

u64 gpu_commit_upload(const u8* data, u64 bytes, u32 bit_offset) {
  GpuTransfer& t = g_transfer;
  GpuDevice& d = gpu_device();
  if (!data || t.bpp == 0 || bit_offset >= bytes * 8 || t.done >= t.total) return 0;
  const u64 n = std::min<u64>((bytes * 8 - bit_offset) / t.bpp, t.total - t.done);
  if (n == 0) return 0;
  const u64 end_bit = bit_offset + n * t.bpp;
  const u64 len = (end_bit + 7) / 8;

  bool cached = false;
  u32 offset = 0;
  u64 entry_seq = 0;
  if (len > kHashBytes) {
    UploadCache& c = g_cache;
    const u64 h = gpu_upload_hash(data, len, end_bit);
    if (UploadCacheEntry* e = find_entry(h, data, len)) {
      e->stamp = d.submit_counter;
      offset = e->offset;
      entry_seq = e->seq;
      cached = true;
      ++c.hits;
    } else {
      // Data seen once is not worth keeping; from the second sighting on it is.
      if (++c.seen[h] >= 2) {
        cached = gpu_upload_alloc(h, data, len, offset);
        if (!cached && !c.fifo.empty() && c.fifo.front().stamp == d.submit_counter) {
          gpu_flush();
          gpu_submit(nullptr);
          cached = gpu_upload_alloc(h, data, len, offset);
        }
        if (cached) entry_seq = c.fifo.back().seq;
      }
      if (c.seen.size() > kMaxSeen) c.seen.clear();
    }
  }
  if (!cached) offset = append_to_arena(d, data, len);
  t.from_cache = cached;
  if (cached) t.cache_seq = entry_seq;
  queue_batch(n, offset, bit_offset, cached);
  return end_bit;
}

void gpu_end_upload() { end_if_done(); }

void gpu_commit_staged() {
  GpuTransfer& t = g_transfer;
  // Queuing a batch may flush; a flush that commits again must not cut the
  // bytes being cut.
  static bool busy = false;
  if (!t.active || busy) return;
  busy = true;
  commit_staged_now();
  busy = false;
}

}  // namespace ps2::gpu

using namespace ps2::gpu;

void gpu_begin_transfer(const ps2::gs::Regs& r) {
  gpu_commit_staged();
  GpuTransfer& t = gpu_transfer();
  const u32 id = t.id;
  std::vector<u8> keep = std::move(t.staging);  // keep the capacity
  keep.clear();
  t = GpuTransfer{};
  t.staging = std::move(keep);
  t.dbp = static_cast<u32>((r.bitbltbuf >> 32) & 0x3FFF);
  t.dbw = static_cast<u32>((r.bitbltbuf >> 48) & 0x3F);
  t.dpsm = static_cast<u32>((r.bitbltbuf >> 56) & 0x3F);
  t.dsax = static_cast<u32>((r.trxpos >> 32) & 0x7FF);
  t.dsay = static_cast<u32>((r.trxpos >> 48) & 0x7FF);
  t.rrw = static_cast<u32>(r.trxreg & 0xFFF);
  t.rrh = static_cast<u32>((r.trxreg >> 32) & 0xFFF);
  t.total = u64{t.rrw} * t.rrh;
  t.bpp = ps2::gs::bits_per_pixel(t.dpsm);
  t.id = id + 1 == 0 ? 1 : id + 1;
  t.active = t.total != 0;
}

void gpu_transfer_data(const u8* data, u64 bytes) {
  GpuTransfer& t = gpu_transfer();
  if (!t.active || !data || bytes == 0) return;
  // Once a transfer has been cut, the rest of it is gathered and cut in one
  // batch at the next commit point (a draw, a sync, the next transfer...).
  if (!t.staging.empty() || t.leftover != 0 || t.done != 0) {
    if (t.staging.empty() && t.leftover == 0 && follow(data, bytes)) return;
    stage(data, bytes);
    return;
  }
  const u64 bits = gpu_commit_upload(data, bytes, 0);
  const u64 used = bits / 8;
  t.leftover = static_cast<u32>(bits % 8);
  if (used < bytes && t.done < t.total) stage(data + used, bytes - used);
  gpu_end_upload();
}

void gpu_local_copy(const ps2::gs::Regs& r) {
  gpu_commit_staged();
  gpu_flush();
  const u32 rrw = static_cast<u32>(r.trxreg & 0xFFF);
  const u32 rrh = static_cast<u32>((r.trxreg >> 32) & 0xFFF);
  if (rrw == 0 || rrh == 0) return;
  const u64 b = r.bitbltbuf, p = r.trxpos;
  const u32 sbp = static_cast<u32>(b & 0x3FFF), sbw = static_cast<u32>((b >> 16) & 0x3F);
  const u32 spsm = static_cast<u32>((b >> 24) & 0x3F);
  const u32 dbp = static_cast<u32>((b >> 32) & 0x3FFF), dbw = static_cast<u32>((b >> 48) & 0x3F);
  const u32 dpsm = static_cast<u32>((b >> 56) & 0x3F);
  const u32 ssax = static_cast<u32>(p & 0x7FF), ssay = static_cast<u32>((p >> 16) & 0x7FF);
  const u32 dsax = static_cast<u32>((p >> 32) & 0x7FF), dsay = static_cast<u32>((p >> 48) & 0x7FF);
  const u32 dir = static_cast<u32>((p >> 59) & 3);

  // Destination pages; an axis that wraps at 2048 may touch all of it.
  i32 x0 = static_cast<i32>(dsax), x1 = static_cast<i32>(dsax + rrw - 1);
  i32 y0 = static_cast<i32>(dsay), y1 = static_cast<i32>(dsay + rrh - 1);
  if (x1 >= static_cast<i32>(kAxis)) {
    x0 = 0;
    x1 = kAxis - 1;
  }
  if (y1 >= static_cast<i32>(kAxis)) {
    y0 = 0;
    y1 = kAxis - 1;
  }
  const u64 base = u64{dbp} * 256;
  u64 start = base + gpu_page_offset(dbw, dpsm, x0, y0);
  u64 end = base + gpu_page_offset(dbw, dpsm, x1, y1) + kPageBytes;
  widen_wrapped(start, end);
  stamp_pages(start, end);
  gpu_mark_pages(start, end);

  // The rectangle passes through the read-back area at the start of
  // `scratch`; a larger one goes in bands of whole rows that fit it, so the
  // display slots behind the area are never written.
  GpuDevice& d = gpu_device();
  const u32 scale = d.scale == 0 ? 1 : d.scale;
  const u64 s2 = u64{scale} * scale;
  const u32 band = std::min<u32>(rrh, static_cast<u32>(kScratchAreaPixels / rrw));
  for (u32 row = 0; row < rrh; row += band) {
    const u32 h = std::min(band, rrh - row);
    // Mirrored vertically, destination rows [row, row + h) come from the
    // source rows at the other end.
    const u32 from = (dir & 2) ? rrh - row - h : row;
    GpuParams rp{};
    rp.w[0] = sbp, rp.w[1] = sbw, rp.w[2] = spsm, rp.w[3] = ssax, rp.w[4] = (ssay + from) & 0x7FF;
    rp.w[5] = rrw, rp.w[6] = h;
    GpuParams wp{};
    wp.w[0] = dbp, wp.w[1] = dbw, wp.w[2] = dpsm, wp.w[3] = dsax, wp.w[4] = (dsay + row) & 0x7FF;
    wp.w[5] = rrw, wp.w[6] = h, wp.w[7] = dir;
    const u64 k = (u64{rrw} * h * s2 + 63) / 64;
    const u32 gx = static_cast<u32>(std::min<u64>(k, 1024)), gy = static_cast<u32>((k + 1023) / 1024);
    const u32 rs = gpu_push_params(rp);
    gpu_push_dispatch(GpuDispatch{kPipeCopyRead, gx, gy, rs, 1});
    const u32 ws = gpu_push_params(wp);
    gpu_push_dispatch(GpuDispatch{kPipeCopyWrite, gx, gy, ws, 1});
  }
}
