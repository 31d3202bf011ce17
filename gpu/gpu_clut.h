#pragma once
// CLUT loads into GPU CLUT slots, the repeat-skip and CLUT-cache models and
// the CLUT audit. Render thread only.
#include <array>
#include <vector>

#include "runtime/types.h"

namespace ps2::gpu {

struct GpuBatch;

constexpr u32 kClutSlots = 2048;
constexpr u32 kClutBlocks = 32;  // 16 entries each
constexpr u32 kClutClassEntries = 16384;
constexpr u32 kClutClassLimit = 8192;  // inserts before the class table is cleared
constexpr u32 kClutLoadsPerSubmit = 2046;
constexpr u32 kClutAuditMaxRecords = 65536;
constexpr u32 kClutDistBuckets = 12;

// The fields of one CLUT load, from TEX0 and TEXCLUT.
struct ClutLoadKey {
  u32 cbp, cpsm, csm, csa, eight, cbw, cou, cov;
  bool operator==(const ClutLoadKey&) const = default;
};

// One source class: a load's fields with the newest page stamp under its
// source; id 0 marks an empty entry.
struct ClutClass {
  ClutLoadKey key;
  u64 stamp;
  u64 id;
};
static_assert(sizeof(ClutClass) == 48);

struct ClutWay {
  u64 tag;       // sig ^ base of the slot
  u64 last_use;
  u32 slot;
};

struct ClutCacheStats {
  u64 seen = 0, hits = 0, hits_current = 0, misses = 0, csm2 = 0, skip_current = 0, hazard = 0;
  u64 class_resets = 0;  // clears at the insert limit; the page-tracking reset counts its own
  u64 dist_log2[kClutDistBuckets] = {};
};

// The CLUT-cache model: what every slot holds, named block by block by
// what GS memory held under the source of the load that wrote it.
struct ClutCache {
  bool sized = false;
  u32 ways_max = 32;
  u32 last_alloc = 0;
  std::vector<u64> ids;        // kClutSlots * kClutBlocks
  std::vector<u64> sig, base;  // per slot
  std::vector<ClutClass> classes;
  u32 inserts = 0;
  u64 next_id = 1;  // shared by classes and fresh slot identities; never 0
  std::vector<ClutWay> ways;
  std::array<u64, kClutSlots / 64> in_use{};  // slots written since the last submission
  u64 use_counter = 0;
  ClutCacheStats stats;
};

struct ClutO1aStats {
  u64 seen = 0, skipped = 0, audit_draws = 0;
};

ClutCache& gpu_clut_cache();
ClutO1aStats& gpu_clut_o1a_stats();

// Recomputes both signatures of `slot` from its identities.
void gpu_clut_slot_signature(u32 slot);
// The model's half of the page-tracking reset: fresh identities, empty
// classes, the current slot alone in use and in the ways.
void gpu_clut_model_reset();

// Called by the flush with the batch about to be drawn: audit records of
// its primitives in the audited frames.
void gpu_clut_audit_collect(const GpuBatch& b);
// Writes the collected audit records with the slots' contents.
void gpu_clut_audit_write();
// The submission's listener, after the work went out: audit records written,
// the cache model reduced to the current slot.
void gpu_clut_after_submit();
// The "[o1a]" and "[o1b]" end-of-run lines.
void gpu_clut_report_stats();
// Closes the audit file at the end of the run.
void gpu_clut_audit_close();

}  // namespace ps2::gpu
