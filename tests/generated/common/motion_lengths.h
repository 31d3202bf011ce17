#pragma once
// A stand-in for unit 0x364000 where a test gives each motion its length: a
// call of 0x364088 answers in v0 motion_lengths::length[a0 & 0xFF], and every
// entry records its call and applies its script as the recording stub does.
// MOTION_LENGTHS_STAND_IN(), once in a test file outside any namespace,
// defines the unit.
#include <array>

#include "generated/units/00364000/e_00364000.h"
#include "tests/generated/common/harness.h"

namespace motion_lengths {

inline std::array<u64, 256> length{};

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x364000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x364088) c.gpr[2].lo = length[c.gpr[4].lo & 0xFF];
}

}  // namespace motion_lengths

#define MOTION_LENGTHS_STAND_IN()                                                          \
  void unit_00364000(EeContext& c, u32 e, u32 d) { motion_lengths::enter(c, e, d); } \
  HARNESS_UNIT_STEP(00364000)
