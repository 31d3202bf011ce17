#pragma once
// A stand-in for unit 0x3B8000 where a test needs the quads its routines
// send: each call of the quad sender 0x3BB680 keeps the 72 bytes at a0; every
// call of the unit is recorded and answered as the recording stub does. A
// test defines the unit with QUAD_CAPTURE_UNIT().
#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace quad_capture {

inline constexpr u32 kQuadSender = 0x3BB680;
using Quad = std::array<u8, 72>;

// The quads of every run since the last clear, in order.
inline std::vector<Quad>& quads() {
  static std::vector<Quad> q;
  return q;
}

// The 72 bytes a quad call finds at a0 (for a stand-in of its own).
inline Quad at_a0(const EeContext& c) {
  Quad q;
  std::memcpy(q.data(), guest_ram::ram(static_cast<u32>(c.gpr[4].lo)), q.size());
  return q;
}

inline void enter(EeContext& c, u32 target, u32 depth) {
  if (target == kQuadSender) quads().push_back(at_a0(c));
  harness::stub_enter(c, target, depth);
}

}  // namespace quad_capture

#define QUAD_CAPTURE_UNIT()                                              \
  void unit_003b8000(EeContext& c, u32 e, u32 d) {                       \
    using I = kit::UnitInfo<0x3B8000>;                                   \
    quad_capture::enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d); \
  }                                                                      \
  HARNESS_UNIT_STEP(003b8000)
