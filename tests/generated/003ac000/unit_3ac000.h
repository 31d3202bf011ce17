#pragma once
// What the tests of unit 0x3AC000 share: the game's gp and a stack, and the
// ranges of the routines written so far (every other entry still misses).
#include <utility>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3ac000 {

using L = kit::UnitInfo<0x3AC000>;
inline constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

// The handle rows: three 12-byte slots a player, the handle in each first word.
inline constexpr u32 kHandles = 0x4177E8;
inline constexpr u32 handle(u32 i, u32 j) { return kHandles + 36 * i + 12 * j; }

// The four player records.
inline constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;
inline constexpr u32 record(u32 i) { return kP0 + kRecordBytes * i; }

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3AC000, 0x3AC018}, {0x3AD8E0, 0x3AF540}, {0x3AFF08, 0x3B0000}});
}

}  // namespace u3ac000
