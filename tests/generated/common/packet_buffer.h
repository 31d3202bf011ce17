#pragma once
// A stand-in for unit 0x398000 where a test needs the game's packet buffer
// to move on between packets: the get routine 0x399520 answers the current
// write pointer (0 while refusals are left), the close routine 0x399650
// makes its a0 the new write pointer and answers 0x8BD310, as the game's
// do; every call is recorded as the recording stub records it. A test
// defines the unit with PACKET_BUFFER_UNIT().
#include "tests/generated/common/harness.h"

namespace packet_buffer {

inline constexpr u32 kGet = 0x399520, kClose = 0x399650;
inline constexpr u64 kCloseAnswer = 0x8BD310;

struct State {
  u32 cursor = 0;
  u32 refusals = 0;  // gets still to answer 0
};
inline State& state() {
  static State s;
  return s;
}

// The buffer starts at `at`; the first `refusals` gets find it full.
inline void start(u32 at, u32 refusals = 0) { state() = {at, refusals}; }

inline void enter(EeContext& c, u32 target, u32 depth) {
  harness::stub_enter(c, target, depth);
  State& s = state();
  if (target == kGet) {
    c.gpr[2].lo = s.refusals > 0 ? 0 : s.cursor;
    if (s.refusals > 0) --s.refusals;
  } else if (target == kClose) {
    s.cursor = static_cast<u32>(c.gpr[4].lo);
    c.gpr[2].lo = kCloseAnswer;
  }
}

}  // namespace packet_buffer

#define PACKET_BUFFER_UNIT()                                                    \
  void unit_00398000(EeContext& c, u32 e, u32 d) {                              \
    using I = kit::UnitInfo<0x398000>;                                          \
    packet_buffer::enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);       \
  }                                                                             \
  HARNESS_UNIT_STEP(00398000)
