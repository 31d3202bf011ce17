#pragma once
// What the tests of unit 0x3AC000 share: the game's gp and a stack, and the
// ranges of the routines written so far (every other entry still misses).
#include <utility>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3ac000 {

using L = kit::UnitInfo<0x3AC000>;
inline constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3AC000, 0x3AC018}, {0x3AD8E0, 0x3AE7C8}, {0x3AF2E0, 0x3AF540}, {0x3AFF08, 0x3B0000}});
}

}  // namespace u3ac000
