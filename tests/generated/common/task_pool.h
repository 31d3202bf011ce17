#pragma once
// The game's task pool as a test lays it out: records of 0x160 bytes,
// doubly linked (+0x00 previous, +0x04 next) around the run list's sentinel
// at 0x8BF610 and the free list's at 0x8BF770, with the counts and the hold
// halfword below gp.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace task_pool {

inline constexpr u32 kRunHead = 0x8BF610;
inline constexpr u32 kFreeHead = 0x8BF770;
inline constexpr u32 kRecordBytes = 0x160;
inline constexpr u32 kHeaderBytes = 0x20;  // links, routine, flags, counters
// Offsets from gp.
inline constexpr i32 kActiveCount = -0x6428;
inline constexpr i32 kFreeCount = -0x6424;
inline constexpr i32 kHold = -0x641E;

inline void link(u32 prev, u32 next) {
  guest_ram::wr32(prev + 4, next);
  guest_ram::wr32(next, prev);
}

// Records at `first`, `first` + 0x160, ... in the free list in that order,
// each filled with `mark`; the run list empty, the active count 0 and the
// free count `free_count` (the records' number unless given).
inline void build(u32 gp, u32 first, u32 n, u8 mark, i64 free_count = -1) {
  link(kRunHead, kRunHead);
  u32 prev = kFreeHead;
  for (u32 i = 0; i < n; ++i) {
    const u32 r = first + i * kRecordBytes;
    std::memset(guest_ram::ram(r), mark, kRecordBytes);
    link(prev, r);
    prev = r;
  }
  link(prev, kFreeHead);
  guest_ram::wr32(gp + kActiveCount, 0);
  guest_ram::wr32(gp + kFreeCount, static_cast<u32>(free_count < 0 ? n : free_count));
  guest_ram::wr16(gp + kHold, 0);
}

// The records of the list at `head` in next order; a fault when a record's
// previous link does not name the one before it or the list does not close.
inline std::vector<u32> records(u32 head, std::string* fault = nullptr) {
  std::vector<u32> out;
  u32 prev = head;
  for (u32 r = guest_ram::rd32(head + 4); r != head; prev = r, r = guest_ram::rd32(r + 4)) {
    if (guest_ram::rd32(r) != prev && fault) {
      char at[16];
      std::snprintf(at, sizeof at, "0x%06X", r);
      *fault = std::string("record ") + at + ": previous link broken";
    }
    if (out.size() > 1024) {
      if (fault) *fault = "the list does not close";
      break;
    }
    out.push_back(r);
  }
  if (guest_ram::rd32(head) != prev && fault) *fault = "the sentinel's previous link broken";
  return out;
}

// What taking a record may store: both sentinels' links, the counts, and the
// header of each of the `n` records from `first`.
inline harness::Spans writes(u32 gp, u32 first, u32 n) {
  harness::Spans s = {{kRunHead, 8}, {kFreeHead, 8}, {gp + kActiveCount, 8}};
  for (u32 i = 0; i < n; ++i) s.push_back({first + i * kRecordBytes, kHeaderBytes});
  return s;
}

}  // namespace task_pool
