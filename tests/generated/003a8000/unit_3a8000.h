#pragma once
// What the tests of unit 0x3A8000 share: the ranges of the routines written
// so far (every other entry still misses).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3a8000 {

using L = kit::UnitInfo<0x3A8000>;

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3A8000, 0x3A8090},
                                 {0x3A8090, 0x3A87E8},
                                 {0x3A87E8, 0x3A8890},
                                 {0x3A8890, 0x3A88B0},
                                 {0x3A88B0, 0x3A8B08},
                                 {0x3A8B08, 0x3A8B10},
                                 {0x3A8B10, 0x3A8BC0},
                                 {0x3A8BC0, 0x3A9488},
                                 {0x3A9488, 0x3A9528},
                                 {0x3A9528, 0x3A9678},
                                 {0x3A9678, 0x3A96B8},
                                 {0x3A96B8, 0x3A9898},
                                 {0x3A9898, 0x3A9AB8},
                                 {0x3A9AB8, 0x3AA410},
                                 {0x3AA410, 0x3AA460},
                                 {0x3AA460, 0x3AA478},
                                 {0x3AA478, 0x3AA5E8},
                                 {0x3AA5E8, 0x3AA5F0},
                                 {0x3AA5F0, 0x3AA640},
                                 {0x3AA640, 0x3AA8A8},
                                 {0x3AA8A8, 0x3ABBD0},
                                 {0x3ABBD0, 0x3ABDC8},
                                 {0x3ABDC8, 0x3AC000}});
}

}  // namespace u3a8000
