#pragma once
// The two object records in play with nothing to do for the pair update
// 0x36FB40 (units 0x36C000 and 0x370000): no run state, no case (+0x11E =
// 0xFF), +0xD5 past the dispatcher's table, the current and previous
// catalog records with a zero window, the distance at 0x100; and the game's
// case table at 0x500570 and code table at 0x5005B0 as the tests place them.
#include <cstring>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/object_unit_checks.h"

namespace u14_pair_idle {

inline constexpr u32 kCaseTable = 0x500570, kCodeTable = 0x5005B0, kRows = 0x440940;
inline constexpr u32 kQ = object_records::catalog::record(60), kP = object_records::catalog::record(61);
inline constexpr u32 kDistance = u14_checks::kGp - 0x74C8, kFracX = u14_checks::kGp - 0x6520,
                     kState = u14_checks::kGp - 0x7268;

// The case table: byte v runs the v-th of the thirteen bodies (13 and 14 none).
inline constexpr u32 kBodies[13] = {0x36FFE0, 0x36FFEC, 0x370094, 0x370180, 0x37025C, 0x3703F0, 0x370400,
                                    0x3704F0, 0x370560, 0x3705C0, 0x370698, 0x370730, 0x37075C};
// The code table: d = 1..9 to the six stores, the last three to 0x842.
inline constexpr u32 kCodes[9] = {0x370AC8, 0x370AD0, 0x370AD8, 0x370AE0, 0x370AE8,
                                  0x370AF0, 0x370AF0, 0x370AF0, 0x370AF0};

inline void place_tables() {
  using guest_ram::wr32;
  for (u32 i = 0; i < 15; ++i) wr32(kCaseTable + 4 * i, i < 13 ? kBodies[i] : 0x3707C0);
  for (u32 i = 0; i < 9; ++i) wr32(kCodeTable + 4 * i, kCodes[i]);
}

inline void place() {
  using namespace guest_ram;
  for (const u32 r : {u14_checks::kR0, u14_checks::kR1}) {
    std::memset(ram(r), 0, 0x530);
    wr16(r + 0xB052, 0x5555);
    wr32(r + 0xC0, kQ);
    wr32(r + 0xB8, kP);
    ram(r + 0x11E)[0] = 0xFF;
    ram(r + 0xD5)[0] = 0xFF;
  }
  wr16(u14_checks::kR0 + 0x1E, 0);
  wr16(u14_checks::kR1 + 0x1E, 1);
  std::memset(ram(kQ), 0, 0x34);
  std::memset(ram(kP), 0, 0x34);
  std::memset(ram(kFracX), 0, 16);
  std::memset(ram(kRows), 0, 0xC0);
  wr32(kDistance, 0x100);
  wr32(0x41580C, 0);
  wr32(kState, 0);
  place_tables();
}

}  // namespace u14_pair_idle
