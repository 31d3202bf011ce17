#pragma once
// An entry sweep's start: every register 0 but sp, gp and ra, which returns
// to the harness's 0x1000.
#include "tests/generated/common/harness.h"

namespace unit_test {

inline void zero_registers(EeContext& c, u32 sp_value, u32 gp_value) {
  for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
  c.gpr[29].lo = sp_value;
  c.gpr[28].lo = gp_value;
  c.gpr[31].lo = 0x1000;
}

}  // namespace unit_test
