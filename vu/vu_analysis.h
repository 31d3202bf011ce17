#pragma once
// Static timing facts about VU code: operands of a pair, stall cycles, the
// latency window of a division and whether a Q reader sees a pending result.
// Pure functions of (micro memory, mask, address); the cached forms stamp
// each result with the unit's generation counter.
#include <vector>

#include "runtime/types.h"

struct VuRegField {
  u8 reg;   // 1-31
  u8 mask;  // x 8, y 4, z 2, w 1
};

struct VuOperands {
  VuRegField vf_read[4];
  u8 vf_read_count;
  VuRegField vf_write[2];
  u8 vf_write_count;
  u16 vi_read;  // bit n: VI[n]; bit 0 never set
  u8 vi_load;   // integer register loaded with latency (ILW, ILWR), 0 none
};

VuOperands vu_decode_operands(u32 lower, u32 upper);

// Stall cycles of the pair at addr, from the eight pairs before it in address
// order.
u32 vu_stall_distance(const u8* micro, u32 micro_mask, u32 addr);
// Instructions after the division at addr until its result is visible
// (1..latency).
u32 vu_stall_window(const u8* micro, u32 micro_mask, u32 addr, u32 latency);
// Q verdict of the Q reader at addr: 1 a pending result is always complete,
// 2 a division is too close (the reader sees the old Q), 0 undecided.
u32 vu_q_latency_ok(const u8* micro, u32 micro_mask, u32 addr);

// Static branches of the whole micro memory (ascending address).
struct VuStaticBranch {
  u32 target;
  u32 delay_slot;
};
std::vector<VuStaticBranch> vu_static_branches(const u8* micro, u32 micro_mask);
// Predecessors of address a, appended to out.
void vu_q_latency_step(const u8* micro, u32 micro_mask, const std::vector<VuStaticBranch>& branches, u32 a,
                       std::vector<u32>& out);
// path[0] is the reader, path.back() the division; true when the reader
// issues at least latency cycles after the division along the path.
bool vu_q_latency_walk(const u8* micro, u32 micro_mask, const std::vector<u32>& path, u32 latency);

// ---- per-unit caches, indexed by byte address / 8 ---------------------------------

inline constexpr u32 kVuCacheSlots = 2048;

struct VuCacheEntry {
  u32 stamp;
  u32 value;  // stored value + 1; 0 means never filled
};

extern VuCacheEntry vu_stall_cache[2][kVuCacheSlots];
extern VuCacheEntry vu_q_verdict_cache[2][kVuCacheSlots];
extern VuCacheEntry vu_div_window_cache[2][kVuCacheSlots];

// Cached forms; unit is 0 or 1 and picks the unit's generation counter.
u32 vu_cached_stall(u32 unit, const u8* micro, u32 micro_mask, u32 addr);
u32 vu_cached_q_verdict(u32 unit, const u8* micro, u32 micro_mask, u32 addr);
u32 vu_cached_div_window(u32 unit, const u8* micro, u32 micro_mask, u32 addr, u32 latency);
