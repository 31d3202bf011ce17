#pragma once
// What the tests of unit 0x3D0000 share: the ranges of the routines written
// so far (every other entry still misses).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3d0000 {

using L = kit::UnitInfo<0x3D0000>;

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3D0000, 0x3D01C0},
                                 {0x3D0528, 0x3D0660},
                                 {0x3D0660, 0x3D0C68}});
}

} // namespace u3d0000
