#pragma once
// The library heap's globals as the tests of allocating routines set them up,
// and the break that their stand-in for unit 0x400000 grants.
#include <cstring>

#include "runtime/ee_context.h"
#include "runtime/types.h"
#include "tests/generated/common/guest_ram.h"

namespace guest_heap {

inline constexpr u32 kStatePtr = 0x4F5A8C, kState = 0x500000, kBreakWord = 0x4F5664;
inline constexpr u32 kBins = 0x4F5A90, kMap = 0x4F5A94, kThreshold = 0x4F5E98, kTopPad = 0x4F5EA0;
inline constexpr u32 kHeapBase = 0x4F5EA8;
inline constexpr u32 kSbrk = 0x400818;  // guest_sbrk
inline constexpr u32 kArena = 0x600000, kArenaSize = 0x80000;

// The heap as before its first use: the top is bin 0's pseudo-chunk, every
// bin empty, no base yet.
inline void fresh_heap(u32 brk = kArena + 0x18) {
  using namespace guest_ram;
  std::memset(ram(0x4F5000), 0, 0x1000);
  for (u32 i = 0; i < 128; ++i) {
    wr32(kBins + 8 * i + 8, kBins + 8 * i);
    wr32(kBins + 8 * i + 12, kBins + 8 * i);
  }
  wr32(kMap, 0);
  wr64(kThreshold, 0x20000);
  wr64(kTopPad, 0);
  wr32(kHeapBase, 0xFFFFFFFFu);
  wr32(kBreakWord, brk);
  wr32(kStatePtr, kState);
}

// guest_sbrk(a0) as the stand-in answers it: the old break, sign-extended, in
// v0, and the break moved, as long as it stays at or below `limit`; past it,
// error 12 in the library state and -1. Returns whether the break moved.
inline bool grant_break(EeContext& c, u32 limit) {
  using namespace guest_ram;
  const u32 old = rd32(kBreakWord), next = old + static_cast<u32>(c.gpr[4].lo);
  if (next > limit) {
    wr32(rd32(kStatePtr), 12);
    c.gpr[2].lo = ~0ull;
    return false;
  }
  wr32(kBreakWord, next);
  c.gpr[2].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(old)));
  return true;
}

}  // namespace guest_heap
