#pragma once
// What the tests of unit 0x3B4000 share: the game's gp and a stack, and the
// ranges of the routines written so far (every other entry still misses).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3b4000 {

using namespace guest_ram;

using L = kit::UnitInfo<0x3B4000>;
inline constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
inline constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3B4000, 0x3B40C0},
                                 {0x3B40C0, 0x3B4718},
                                 {0x3B4718, 0x3B4930},
                                 {0x3B4930, 0x3B4938},
                                 {0x3B4938, 0x3B4B18},
                                 {0x3B4B18, 0x3B4B20},
                                 {0x3B4B20, 0x3B4D20},
                                 {0x3B4D20, 0x3B5328},
                                 {0x3B5328, 0x3B5C10},
                                 {0x3B5C10, 0x3B6620},
                                 {0x3B6620, 0x3B6C68},
                                 {0x3B6C68, 0x3B77B8},
                                 {0x3B77B8, 0x3B7B98},
                                 {0x3B7B98, 0x3B8000}});
}

}  // namespace u3b4000
