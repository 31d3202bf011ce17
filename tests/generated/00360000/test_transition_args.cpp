// What slot_transition_update of unit 0x360000 (with the harness probes)
// hands the transition getter of unit 0x364000: with that unit a recording
// stub here, the getter's arguments are seen as they leave.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/00360000/slot_record.h"

namespace {

using namespace u13_slot_record;

constexpr u32 kUpdate = 0x362C28;
constexpr u32 kRunning = 0x3D3228;
constexpr u32 kGuards[] = {0x3AF358, 0x3A9698, 0x3A9520, 0x3E94D0};

class TransitionArgs : public Fixture<0x360000, 0x364000, 0x3A8000, 0x3AC000, 0x3D0000, 0x3E8000, 0x40C000> {};

// Flag 0x800 of the sub-record's +0x24 asks the getter with R and the word
// shifted down by 22, logically: bit 31 arrives as bit 9.
TEST_F(TransitionArgs, TheGetterGetsTheFlagWordShiftedLogically) {
  const struct {
    u32 flags24;
    u64 a1;
  } cases[] = {{0x80000800u, 0x200}, {0xFFC00800u, 0x3FF}, {0x00400800u, 1}, {0x00000800u, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.flags24);
    for (const u32 g : kGuards) answer(g, 0);
    answer(kRunning, 0);
    answer(kGetTransition.start, 12);
    answer(kGetAlternate.start, 0);
    answer(kGetChoice.start, 0);
    const harness::Outcome o = run_marked(
        kUpdate,
        [&](EeContext& c) {
          place_record();
          wr32(kP + 0x24, k.flags24);
          c.gpr[a0].lo = kR;
        },
        {{kR + sr::kTransTarget, 4}, {kR + sr::kGridRow, 0x10}}, {{ram(kR + 0xB060), 0x40}});
    std::vector<harness::StubCall> got;
    for (const harness::StubCall& s : o.calls)
      if (s.target == kGetTransition.start) got.push_back(s);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].a[0], kR);
    EXPECT_EQ(got[0].a[1], k.a1);
    EXPECT_EQ(static_cast<i16>(rd16(kR + sr::kTransTarget)), 12);
  }
}

}  // namespace
