#pragma once
// A stand-in for unit 0x404000 that answers the game's sine 0x407728,
// cosine 0x407640 and arc tangent 0x407B28 (f12, f13) with the host's and
// records every call like the recording stub. A test that links it instead
// of the stub says HOST_TRIG_UNIT_00404000 once at namespace scope.
#include <bit>
#include <cmath>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/harness.h"

namespace host_trig {

inline constexpr u32 kSin = 0x407728, kCos = 0x407640, kAtan2 = 0x407B28;

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x404000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const float x = std::bit_cast<float>(c.fpr[12]), y = std::bit_cast<float>(c.fpr[13]);
  harness::stub_enter(c, target, d);
  if (target == kSin) c.fpr[0] = std::bit_cast<u32>(std::sin(x));
  if (target == kCos) c.fpr[0] = std::bit_cast<u32>(std::cos(x));
  if (target == kAtan2) c.fpr[0] = std::bit_cast<u32>(std::atan2(x, y));
}

}  // namespace host_trig

#define HOST_TRIG_UNIT_00404000                                                         \
  void unit_00404000(EeContext& c, u32 e, u32 d) { host_trig::enter(c, e, d); }        \
  HARNESS_UNIT_STEP(00404000)
