#pragma once
// A stand-in for unit 0x404000 with the host's C library: the cosine, sine,
// arc sine and arc cosine (their arguments held to [-1, 1]), the two-argument
// arc tangent and the remainder answer in $f0, and every entry records its
// call as the recording stub does. HOST_TRIG_STAND_IN(), once in a test file
// outside any namespace, defines the unit.
#include <algorithm>
#include <bit>
#include <cmath>

#include "generated/units/00404000/e_00404000.h"
#include "tests/generated/common/harness.h"

namespace host_trig {

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x404000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const float x = std::bit_cast<float>(c.fpr[12]), y = std::bit_cast<float>(c.fpr[13]);
  const auto put = [&c](float r) { c.fpr[0] = std::bit_cast<u32>(r); };
  switch (target) {
    case 0x407640: put(std::cos(x)); break;
    case 0x407728: put(std::sin(x)); break;
    case 0x407A28: put(std::asin(std::clamp(x, -1.0f, 1.0f))); break;
    case 0x407928: put(std::acos(std::clamp(x, -1.0f, 1.0f))); break;
    case 0x407B28: put(std::atan2(x, y)); break;
    case 0x407C50: put(std::fmod(x, y)); break;
    default: break;
  }
}

}  // namespace host_trig

#define HOST_TRIG_STAND_IN()                                                          \
  void unit_00404000(EeContext& c, u32 e, u32 d) { host_trig::enter(c, e, d); } \
  HARNESS_UNIT_STEP(00404000)
