#pragma once
// Unit 0x348000 as the recording stub that keeps the three angle words each
// call of the rotation from three angles (0x349D70) finds at a1. A test file
// that includes this stands in for unit 0x348000 and builds alone.
#include <array>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace rotation_angles {
inline std::vector<std::array<u32, 3>> seen;
}  // namespace rotation_angles

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x349D70) {
    const u32 at = static_cast<u32>(c.gpr[5].lo);
    rotation_angles::seen.push_back({guest_ram::rd32(at), guest_ram::rd32(at + 4), guest_ram::rd32(at + 8)});
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00348000)
