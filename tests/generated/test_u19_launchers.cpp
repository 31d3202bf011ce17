// The side launchers of unit 0x3A4000 (with the harness probes) over the
// real vector transform of unit 0x348000. Unit 0x344000 is a recording stub
// here, so that the side's task slots (0x346030, not written yet) answer as
// the test scripts; 0x3A3438 of unit 0x3A0000 records the direction it gets.
// The side's matrix and the point table are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/u19_effects.h"

namespace {

using namespace unit_test;
using namespace u19_effects;

constexpr u32 kShortLauncher = 0x3A5810, kSlots = 0x346030, kAngles = 0x3A3438;
constexpr u32 kShortFlight = 0x3A55E0, kPoints = 0x437C30;
constexpr u32 kTask = 0x100400;

class Launchers : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::script(kSlots, {});
    for (u32 s : kSide) std::memset(ram(s), 0, 0x1800);
    std::memset(ram(kTask), 0x5A, 0x160);
    wr32(kTask + 0x14, 0x40000);
  }
  // The side's matrix: x doubled, z negated, moved by (10, 20, 30).
  static void place_matrix(u32 side) {
    const float m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 10, 20, 30, 1};
    for (u32 i = 0; i < 16; ++i) wr32(side + 0x1770 + 4 * i, f32(m[i]));
  }
  static void place_points(u32 table) {
    const float p[8] = {1, 2, 3, 1, 4, 6, 8, 1};
    for (u32 i = 0; i < 8; ++i) wr32(table + 4 * i, f32(p[i]));
  }
};

// The first point by the matrix is (12, 22, 27), the second (18, 26, 22): the
// task starts at the first, aimed along (6, 4, -5).
TEST_F(Launchers, TheShortFlightLauncherAimsFromTheFirstPoint) {
  const struct {
    const char* what;
    i16 number;
    bool task;
    u32 flags;
  } cases[] = {{"side 0", 0, true, 0x40012}, {"side 1", 1, true, 0x40032}, {"side -1", -1, true, 0x40032},
               {"no slot free", 1, false, 0x40000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const u32 side = kSide[k.number == 0 ? 0 : 1];
    place_matrix(side);
    place_points(kPoints);
    wr16(side + 0x1E, static_cast<u16>(k.number));
    harness::script(kSlots, {.v0 = k.task ? kTask : 0});
    const harness::Setup s{.init =
                               [side](EeContext& c) {
                                 base_regs(c);
                                 c.gpr[a0].lo = side;
                               },
                           .memory = {{ram(kTask), 0x160}},
                           .writes = {{kTask, 0x160}}};
    EXPECT_TRUE(harness::same_in_all_modes(kShortLauncher, s));
    const harness::OwnCycles own = harness::own_cycles(kShortLauncher, kShortLauncher, 0x3A5910, s);
    const harness::Outcome& o = own.o;
    // 12 to the loop, 8 a pass, 4 + 2 to the slot test, 30 with a task, 7 for the return.
    EXPECT_EQ(own.own, 12u + 2 * 8 + 4 + 2 + (k.task ? 30 : 0) + 7);
    EXPECT_EQ(rd32(kTask + 0x14), k.flags);
    ASSERT_EQ(o.calls.size(), k.task ? 2u : 1u);
    EXPECT_EQ(o.calls[0].target, kSlots);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i32>(k.number))));
    EXPECT_EQ(o.calls[0].a[1], kShortFlight);
    const u32 frame = kSp - 0x80;
    EXPECT_EQ(rd32(frame + 0x00), f32(12.0f));
    EXPECT_EQ(rd32(frame + 0x14), f32(26.0f));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    if (!k.task) {
      EXPECT_EQ(rd32(kTask + 0x20), 0x5A5A5A5Au);
      continue;
    }
    EXPECT_EQ(rd32(kTask + 0x20), f32(12.0f));
    EXPECT_EQ(rd32(kTask + 0x24), f32(22.0f));
    EXPECT_EQ(rd32(kTask + 0x28), f32(27.0f));
    EXPECT_EQ(o.calls[1].target, kAngles);
    EXPECT_EQ(o.calls[1].a[0], frame + 0x20);
    EXPECT_EQ(o.calls[1].a[1], kTask + 0x90);
    EXPECT_EQ(rd32(frame + 0x20), f32(6.0f));
    EXPECT_EQ(rd32(frame + 0x24), f32(4.0f));
    EXPECT_EQ(rd32(frame + 0x28), f32(-5.0f));
  }
}

}  // namespace
