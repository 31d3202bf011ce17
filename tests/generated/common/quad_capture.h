#pragma once
// A stand-in for unit 0x3B8000 that keeps the 72-byte quad at a0 of each
// call of the send routine 0x3BB680, then records the call as the recording
// stub does. A test defines the unit with QUAD_CAPTURE_UNIT() (at namespace
// scope, outside any namespace); the file then builds alone.
#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace quad_capture {

inline constexpr u32 kSendQuad = 0x3BB680;

// The quads of every run since the last clear, in order: each mode of a
// checked run adds its own, the plain run's last.
inline std::vector<std::array<u8, 72>>& quads() {
  static std::vector<std::array<u8, 72>> q;
  return q;
}

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3B8000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == kSendQuad) {
    std::array<u8, 72> q;
    std::memcpy(q.data(), guest_ram::ram(static_cast<u32>(c.gpr[ee_regs::a0].lo)), q.size());
    quads().push_back(q);
  }
  harness::stub_enter(c, target, d);
}

}  // namespace quad_capture

#define QUAD_CAPTURE_UNIT()                                                                \
  void unit_003b8000(EeContext& c, u32 e, u32 d) { quad_capture::enter(c, e, d); } \
  HARNESS_UNIT_STEP(003b8000)
