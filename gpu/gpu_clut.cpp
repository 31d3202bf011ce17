// CLUT loads, the CLUT-cache models and the CLUT audit.
//
// Every executed load writes a new slot of the `clut` buffer (a copy of the
// current slot with the loaded entries replaced), so primitives queued
// earlier keep the table they were set up with. A slot is reused only
// after the submission that read it: the loads-per-submission limit and,
// with the cache model, the in-use bitmap keep that true.
#include "gpu/gpu_clut.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"
#include "runtime/clock.h"

namespace ps2::gpu {
namespace {

ClutCache g_cache;
ClutO1aStats g_o1a;

// The submission tells the models when the slots it read are free again.
[[maybe_unused]] const bool g_listening = (gpu_set_submit_listener(&gpu_clut_after_submit), true);

struct AuditRecord {
  u64 key;
  u32 slot;
  u32 unused;
};
std::vector<AuditRecord> g_audit;

constexpr u32 kSlotMask = kClutSlots - 1;
constexpr u64 kClutBytes = u64{kClutSlots} * 512 * 4;
constexpr size_t kAuditRecordBytes = 8 + 512 * 4;

inline u64 mix(u64 x) {
  const u64 y = ((x + 0x53A3C687B1BC205Aull) ^ 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
  return y ^ (y >> 31);
}

// Placement hash of a source class: the fields packed into 47 bits, mixed
// with the stamp.
inline u64 class_hash(const ClutLoadKey& k, u64 stamp) {
  const u64 packed = u64{k.cbp} | u64{k.cpsm} << 14 | u64{k.csm} << 18 | u64{k.csa} << 19 |
                     u64{k.eight} << 24 | u64{k.cbw} << 25 | u64{k.cou} << 31 | u64{k.cov} << 37;
  u64 h = packed ^ mix(stamp ^ 0xA0761D6478BD642Full);
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

inline bool in_use(const ClutCache& c, u32 slot) { return (c.in_use[slot >> 6] >> (slot & 63)) & 1; }
inline void mark_in_use(ClutCache& c, u32 slot) { c.in_use[slot >> 6] |= u64{1} << (slot & 63); }

inline u64 tag_of(const ClutCache& c, u32 slot) { return c.sig[slot] ^ c.base[slot]; }

// The current slot alone in use and in the ways.
void keep_current_only(ClutCache& c, u32 current) {
  c.in_use.fill(0);
  mark_in_use(c, current);
  c.ways.clear();
  if (c.ways_max != 0) c.ways.push_back({tag_of(c, current), ++c.use_counter, current});
}

void size_tables(ClutCache& c) {
  const GpuDevice& d = gpu_device();
  c.ids.assign(size_t{kClutSlots} * kClutBlocks, 0);
  c.sig.assign(kClutSlots, 0);
  c.base.assign(kClutSlots, 0);
  c.classes.assign(kClutClassEntries, ClutClass{});
  c.ways_max = d.options.clut_o1b ? std::min<u32>(d.options.clut_o1b_ways, 64) : 32;
  c.ways.reserve(64);
  c.last_alloc = d.clut_slot & kSlotMask;
  c.sized = true;
}

// Whether pending primitives may write (or read) [start, end): their
// target spans and the current texture span; with `pending_textures` also
// every pending texture span.
bool pending_overlap(u64 start, u64 end, bool pending_textures) {
  GpuBatch& b = gpu_batch();
  if (b.empty()) return false;
  gpu_update_target_spans();
  if (gpu_spans_overlap(start, end, b.frame_span.start, b.frame_span.end)) return true;
  if ((b.tests_z || b.writes_z) && gpu_spans_overlap(start, end, b.z_span.start, b.z_span.end)) return true;
  const GpuCurrentSetup& cur = gpu_current_setup();
  if (cur.valid && (cur.words[S_FLAGS] & F_TME) && gpu_spans_overlap(start, end, cur.tex_span.start, cur.tex_span.end))
    return true;
  if (pending_textures)
    for (const GpuSpan& s : b.tex_spans)
      if (gpu_spans_overlap(start, end, s.start, s.end)) return true;
  return false;
}

// The newest write stamp over the pages of [start, end), at most 512.
u64 newest_stamp(u64 start, u64 end) {
  const GpuPageTracking& t = gpu_page_tracking();
  const u64 first = start >> 13;
  const u64 count = std::min<u64>(((end - 1) >> 13) - first + 1, kPageCount);
  u64 e = 0;
  for (u64 i = 0; i < count; ++i) e = std::max(e, t.stamps[(first + i) % kPageCount]);
  return e;
}

// The id of (fields, stamp), taking a new one for a key not seen since the
// table was last cleared.
u64 class_id(ClutCache& c, const ClutLoadKey& key, u64 stamp) {
  if (c.inserts >= kClutClassLimit) {
    for (ClutClass& e : c.classes) e.id = 0;
    c.inserts = 0;
    ++c.stats.class_resets;
  }
  u32 i = static_cast<u32>(class_hash(key, stamp)) & (kClutClassEntries - 1);
  // At most half the entries are taken, so an empty one is always found.
  while (c.classes[i].id != 0) {
    const ClutClass& e = c.classes[i];
    if (e.stamp == stamp && e.key == key) return e.id;
    i = (i + 1) & (kClutClassEntries - 1);
  }
  c.classes[i] = ClutClass{key, stamp, c.next_id++};
  ++c.inserts;
  return c.classes[i].id;
}

// Destination of a load under the model: past the last allocated slot,
// never the current one.
u32 pick_slot(ClutCache& c, u32 current) {
  u32 s = (c.last_alloc + 1) & kSlotMask;
  if (s == current) {
    s = (s + 1) & kSlotMask;
    ++c.stats.skip_current;
  }
  return s;
}

ClutLoadKey key_of(u64 tex0, u64 texclut) {
  ClutLoadKey k;
  k.cbp = static_cast<u32>((tex0 >> 37) & 0x3FFF);
  k.cpsm = static_cast<u32>((tex0 >> 51) & 0xF);
  k.csm = static_cast<u32>((tex0 >> 55) & 1);
  k.csa = static_cast<u32>((tex0 >> 56) & 0x1F);
  k.eight = ((tex0 >> 20) & 0x37) == 0x13 ? 1 : 0;
  k.cbw = static_cast<u32>(texclut & 0x3F);
  k.cou = static_cast<u32>((texclut >> 6) & 0x3F);
  k.cov = static_cast<u32>((texclut >> 12) & 0x3FF);
  return k;
}

// From CBP to the end of the page that holds the CLUT's last pixel.
void source_span(const ClutLoadKey& k, u64& start, u64& end) {
  start = u64{k.cbp} * 256;
  if (k.csm == 0) {
    end = start + kPageBytes;
    return;
  }
  const u32 row_shift = (k.cpsm == 0x02 || k.cpsm == 0x0A) ? 6 : 5;
  const u64 page = u64{k.cov >> row_shift} * std::max<u32>(k.cbw, 1) + ((k.cou * 16 + 240) >> 6);
  end = start + (page + 1) * kPageBytes;
}

[[noreturn]] void fatal(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  std::abort();
}

// A model load: a hit makes a cached slot current and queues nothing.
void model_load(GpuDevice& d, ClutCache& c, GpuOp& op, const ClutLoadKey& key) {
  ++c.stats.seen;
  if (pending_overlap(op.start, op.end, true)) gpu_flush();
  const u32 cur = d.clut_slot & kSlotMask;
  const u32 dest = op.w[1];
  const u64* cur_ids = &c.ids[size_t{cur} * kClutBlocks];
  u64 w = 0, sig = 0, base = 0;
  u32 b = 0, n = 0;
  if (key.csm != 0) {
    ++c.stats.csm2;
  } else {
    w = class_id(c, key, newest_stamp(op.start, op.end));
    const u64 mw = mix(w);
    base = c.base[cur];
    if (key.eight) {
      b = 0, n = 16;
      for (u32 k = 0; k < 16; ++k) sig ^= std::rotl(mw, static_cast<int>(k));
    } else {
      b = key.csa & 15, n = 1;
      sig = c.sig[cur] ^ std::rotl(mix(cur_ids[b]), static_cast<int>(b)) ^ std::rotl(mw, static_cast<int>(b));
    }
    const u64 tag = sig ^ base;
    for (ClutWay& way : c.ways) {
      if (way.tag != tag) continue;
      const u64* ids = &c.ids[size_t{way.slot} * kClutBlocks];
      bool same = true;
      for (u32 k = 0; k < kClutBlocks && same; ++k) same = ids[k] == (k - b < n ? w : cur_ids[k]);
      if (!same) continue;
      way.last_use = ++c.use_counter;
      ++c.stats.hits;
      if (way.slot == cur) ++c.stats.hits_current;
      const u32 dist = ((c.last_alloc - way.slot) & kSlotMask) + 1;
      c.stats.dist_log2[dist <= 1 ? 0 : std::min<u32>(std::bit_width(dist) - 1, kClutDistBuckets - 1)] += 1;
      d.clut_slot = way.slot;
      return;
    }
  }

  ++c.stats.misses;
  gpu_push_op(op);
  u64* ids = &c.ids[size_t{dest} * kClutBlocks];
  std::memmove(ids, &c.ids[size_t{cur} * kClutBlocks], kClutBlocks * sizeof(u64));
  if (key.csm != 0) {
    for (u32 k = 0; k < kClutBlocks; ++k) ids[k] = c.next_id++;
    gpu_clut_slot_signature(dest);
  } else {
    for (u32 k = b; k < b + n; ++k) ids[k] = w;
    c.sig[dest] = sig;
    c.base[dest] = base;
  }
  d.clut_slot = dest;
  c.last_alloc = dest;
  mark_in_use(c, dest);
  const ClutWay way{tag_of(c, dest), ++c.use_counter, dest};
  if (c.ways.size() < c.ways_max) {
    c.ways.push_back(way);
  } else if (!c.ways.empty()) {
    auto oldest = std::min_element(c.ways.begin(), c.ways.end(),
                                   [](const ClutWay& x, const ClutWay& y) { return x.last_use < y.last_use; });
    *oldest = way;
  }
  ++d.clut_loads_since_submit;
}

}  // namespace

ClutCache& gpu_clut_cache() { return g_cache; }
ClutO1aStats& gpu_clut_o1a_stats() { return g_o1a; }

void gpu_clut_slot_signature(u32 slot) {
  ClutCache& c = g_cache;
  slot &= kSlotMask;
  const u64* ids = &c.ids[size_t{slot} * kClutBlocks];
  u64 sig = 0, base = 0;
  for (u32 k = 0; k < 16; ++k) sig ^= std::rotl(mix(ids[k]), static_cast<int>(k));
  for (u32 k = 16; k < kClutBlocks; ++k) base ^= std::rotl(mix(ids[k]), static_cast<int>(k));
  c.sig[slot] = sig;
  c.base[slot] = base;
}

void gpu_clut_model_reset() {
  ClutCache& c = g_cache;
  if (!c.sized) size_tables(c);
  // No two blocks share an identity, so only the current slot's own way
  // can hit afterwards.
  for (u64& id : c.ids) id = c.next_id++;
  for (u32 s = 0; s < kClutSlots; ++s) gpu_clut_slot_signature(s);
  for (ClutClass& e : c.classes) e.id = 0;
  c.inserts = 0;
  keep_current_only(c, gpu_device().clut_slot & kSlotMask);
}

void gpu_clut_audit_collect(const GpuBatch& b) {
  const GpuDevice& d = gpu_device();
  if (!d.clut_audit) return;
  const u64 frame = ps2::current_frame();
  const u64 first = d.options.clut_audit_frame, count = d.options.clut_audit_count;
  if (frame < first || frame - first >= count) return;
  if (g_audit.capacity() == 0) g_audit.reserve(kClutAuditMaxRecords);
  const u32 n = b.prim_count();
  for (u32 i = 0; i < n; ++i) {
    if (g_audit.size() >= kClutAuditMaxRecords) fatal("[gpu] CLUT audit: more than 65536 records in one submission\n");
    const u32 setup = b.prims[size_t{i} * kPrimWords];
    const u32 slot = b.setups[size_t{setup} * kSetupWords + S_CLUT];
    const u64 draw = g_o1a.audit_draws++;
    g_audit.push_back({count >= 2 ? (frame << 32 | draw) : draw, slot, 0});
  }
}

void gpu_clut_audit_write() {
  GpuDevice& d = gpu_device();
  if (!d.clut_audit || g_audit.empty()) return;
  std::vector<u32> slots(kClutBytes / 4, 0);
  if (!gpu_read_buffer_sync(d.clut, kClutBytes, slots.data(), 0))
    fatal("[gpu] CLUT audit: the CLUT slots could not be read back\n");
  u8 out[kAuditRecordBytes];
  for (const AuditRecord& r : g_audit) {
    if (r.slot >= kClutSlots) {
      std::fprintf(stderr, "[gpu] CLUT audit record with slot %u out of range\n", r.slot);
      std::fflush(stderr);
      std::abort();
    }
    for (u32 i = 0; i < 8; ++i) out[i] = static_cast<u8>(r.key >> (8 * i));
    const u32* e = &slots[size_t{r.slot} * 512];
    for (u32 k = 0; k < 512; ++k)
      for (u32 i = 0; i < 4; ++i) out[8 + 4 * k + i] = static_cast<u8>(e[k] >> (8 * i));
    if (std::fwrite(out, kAuditRecordBytes, 1, d.clut_audit) != 1) fatal("[gpu] CLUT audit write failed\n");
  }
  // A full disk shows only when the buffered bytes go out.
  if (std::fflush(d.clut_audit) != 0) fatal("[gpu] CLUT audit write failed\n");
  g_audit.clear();
}

void gpu_clut_after_submit() {
  gpu_clut_audit_write();
  if (gpu_page_tracking().model_on && g_cache.sized) keep_current_only(g_cache, gpu_device().clut_slot & kSlotMask);
}

void gpu_clut_report_stats() {
  const GpuDevice& d = gpu_device();
  const ClutCacheStats& s = g_cache.stats;
  const GpuPageTracking& t = gpu_page_tracking();
  using ull = unsigned long long;
  std::fprintf(stderr, "[o1a] mode=%s seen=%llu skipped=%llu executed=%llu audit_draws=%llu\n",
               d.clut_o1a ? "on" : "off", static_cast<ull>(g_o1a.seen), static_cast<ull>(g_o1a.skipped),
               static_cast<ull>(g_o1a.seen - g_o1a.skipped), static_cast<ull>(g_o1a.audit_draws));
  char dist[12 * 21 + 1];
  size_t at = 0;
  for (u32 i = 0; i < kClutDistBuckets; ++i)
    at += static_cast<size_t>(std::snprintf(dist + at, sizeof dist - at, i ? ",%llu" : "%llu",
                                            static_cast<ull>(s.dist_log2[i])));
  std::fprintf(stderr,
               "[o1b] mode=%s ways=%u seen=%llu hits=%llu hits_current=%llu misses=%llu csm2=%llu "
               "skip_current=%llu hazard=%llu class_resets=%llu invalidations=%llu miss_inherit=%llu "
               "touches=%llu dist_log2=%s clut_loads_executed=%llu\n",
               d.options.clut_o1b ? "on" : "off", d.options.clut_o1b ? d.options.clut_o1b_ways : 32u,
               static_cast<ull>(s.seen), static_cast<ull>(s.hits), static_cast<ull>(s.hits_current),
               static_cast<ull>(s.misses), static_cast<ull>(s.csm2), static_cast<ull>(s.skip_current),
               static_cast<ull>(s.hazard), static_cast<ull>(s.class_resets + t.resets),
               static_cast<ull>(gpu_transfer_invalidations()), 0ull, static_cast<ull>(t.touches), dist,
               static_cast<ull>(g_o1a.seen - g_o1a.skipped - s.hits));
}

void gpu_clut_audit_close() {
  GpuDevice& d = gpu_device();
  if (!d.clut_audit) return;
  std::fclose(d.clut_audit);
  d.clut_audit = nullptr;
}

}  // namespace ps2::gpu

using namespace ps2::gpu;

void gpu_load_clut(u64 tex0, u64 texclut) {
  GpuDevice& d = gpu_device();
  if (d.mode == 0) return;
  gpu_commit_staged();
  if (d.clut_loads_since_submit >= kClutLoadsPerSubmit) {
    gpu_flush();
    gpu_submit(nullptr);
  }
  ClutCache& c = g_cache;
  const bool model = gpu_page_tracking().model_on;
  if (model && !c.sized) gpu_clut_model_reset();
  const u32 cur = d.clut_slot & kSlotMask;
  u32 dest = (cur + 1) & kSlotMask;
  if (model) {
    dest = pick_slot(c, cur);
    if (in_use(c, dest)) {
      ++c.stats.hazard;
      gpu_flush();
      gpu_submit(nullptr);
      dest = pick_slot(c, d.clut_slot & kSlotMask);
      if (in_use(c, dest)) {
        std::fprintf(stderr, "[gpu] CLUT slot %u still in use after a submission\n", dest);
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  const ClutLoadKey key = key_of(tex0, texclut);
  GpuOp op{};
  op.kind = 1;
  op.w[0] = d.clut_slot & kSlotMask;
  op.w[1] = dest;
  op.w[2] = key.cbp;
  op.w[3] = key.cpsm;
  op.w[4] = key.csm;
  op.w[5] = key.csa;
  op.w[6] = key.eight;
  op.w[7] = key.cbw;
  op.w[8] = key.cou;
  op.w[9] = key.cov;
  source_span(key, op.start, op.end);
  ++g_o1a.seen;

  // A repeat of the load just queued, with nothing drawn over its source
  // since, would copy the same entries again.
  if (d.clut_o1a && !d.ops.empty()) {
    const GpuOp& last = d.ops.back();
    if (last.kind == 1 && last.w[1] == (d.clut_slot & kSlotMask) && std::equal(last.w + 2, last.w + 10, op.w + 2) &&
        !pending_overlap(op.start, op.end, false)) {
      ++g_o1a.skipped;
      return;
    }
  }

  if (!model) {
    gpu_push_op(op);
    d.clut_slot = dest;
    ++d.clut_loads_since_submit;
    return;
  }
  model_load(d, c, op, key);
}
