#pragma once
// What the tests of unit 0x3D0000 share: the ranges of the routines written
// so far (every other entry still misses).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3d0000 {

using L = kit::UnitInfo<0x3D0000>;

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({
      {0x3D0000, 0x3D01C0},  // shaded box
      {0x3D3630, 0x3D4000},  // wave blocks, slots and ring
  });
}

} // namespace u3d0000
