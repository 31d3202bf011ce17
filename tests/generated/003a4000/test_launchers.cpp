// The side launchers of unit 0x3A4000 (with the harness probes) over the
// real vector transform of unit 0x348000. Unit 0x344000 is a recording stub
// here, so that the side's task slots (0x346030, not written yet) answer as
// the test scripts; 0x3A3438 of unit 0x3A0000 records the direction it gets.
// The side's matrix and the point table are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/effects.h"

namespace {

using namespace unit_test;
using namespace u19_effects;

constexpr u32 kShortLauncher = 0x3A5810, kSlots = 0x346030, kAngles = 0x3A3438;
constexpr u32 kShortFlight = 0x3A55E0, kPoints = 0x437C30;
constexpr u32 kTask = 0x100400;

// Each test loops over a table of cases and calls SetUp again at the top of every pass, because
// gtest runs it only once per test. Without that, the flags and floats stored by one case would
// still be in memory for the next.
class Launchers : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::script(kSlots, {});
    for (u32 s : kSide) std::memset(ram(s), 0, 0x1800);
    // The fill makes an untouched task recognisable: a word that was not stored still reads
    // 0x5A5A5A5A. The flags word gets a known 0x40000 instead, so the bits a launcher adds can be
    // read off directly.
    std::memset(ram(kTask), 0x5A, 0x160);
    wr32(kTask + 0x14, 0x40000);
  }
  // The side's matrix: x doubled, z negated, moved by (10, 20, 30).
  static void place_matrix(u32 side) {
    // The move sits in elements 12 to 14, so a point is taken as a row times the matrix. For (1,
    // 2, 3, 1) that gives 2*1+10 = 12, 2+20 = 22 and -3+30 = 27.
    const float m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 10, 20, 30, 1};
    for (u32 i = 0; i < 16; ++i) wr32(side + 0x1770 + 4 * i, f32(m[i]));
  }
  static void place_points(u32 table) {
    // Two points of four floats, 32 bytes in all. Each has a w of 1, without which the matrix's
    // move would drop out.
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
    // A launch adds 0x12 to the 0x40000 from SetUp, and a side number other than 0 adds 0x20 more.
    // The row with -1 shows that the test is for non-zero, not for 1.
    u32 flags;
  } cases[] = {{"side 0", 0, true, 0x40012}, {"side 1", 1, true, 0x40032}, {"side -1", -1, true, 0x40032},
               {"no slot free", 1, false, 0x40000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const u32 side = kSide[k.number == 0 ? 0 : 1];
    place_matrix(side);
    // The pair goes to the same address whatever the side number is, since this launcher does not
    // index its table by side.
    place_points(kPoints);
    wr16(side + 0x1E, static_cast<u16>(k.number));
    harness::script(kSlots, gives(k.task ? kTask : 0));
    const harness::Setup s{.init = from_marked(kSp, kGp, [side](EeContext& c) { c.gpr[a0].lo = side; }),
                           .memory = {{ram(kTask), 0x160}},
                           .writes = {{kTask, 0x160}}};
    EXPECT_TRUE(harness::same_in_all_modes(kShortLauncher, s));
    // Only cycles spent between the two addresses count here, so the stubs and the vector
    // transform add nothing. A launch costs 12+16+4+2+30+7 = 71, and a run with no slot 41.
    const harness::OwnCycles own = harness::own_cycles(kShortLauncher, kShortLauncher, 0x3A5910, s);
    const harness::Outcome& o = own.o;
    // 12 to the loop, 8 a pass, 4 + 2 to the slot test, 30 with a task, 7 for the return.
    EXPECT_EQ(own.own, 12u + 2 * 8 + 4 + 2 + (k.task ? 30 : 0) + 7);
    EXPECT_EQ(rd32(kTask + 0x14), k.flags);
    ASSERT_EQ(o.calls.size(), k.task ? 2u : 1u);
    EXPECT_EQ(o.calls[0].target, kSlots);
    // The number is a halfword in the side's record but must reach the slot call signed: -1 is
    // stored as 0xFFFF and has to arrive as -1, not 65535.
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i32>(k.number))));
    EXPECT_EQ(o.calls[0].a[1], kShortFlight);
    // The launcher's stack frame can still be read after it returns. The transformed points lie at
    // +0x00 and +0x10, and their difference, the direction, at +0x20.
    const u32 frame = kSp - 0x80;
    EXPECT_EQ(rd32(frame + 0x00), f32(12.0f));
    EXPECT_EQ(rd32(frame + 0x14), f32(26.0f));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    if (!k.task) {
      // With no slot the start position must not be stored at all, so SetUp's fill is still there.
      EXPECT_EQ(rd32(kTask + 0x20), 0x5A5A5A5Au);
      continue;
    }
    EXPECT_EQ(rd32(kTask + 0x20), f32(12.0f));
    EXPECT_EQ(rd32(kTask + 0x24), f32(22.0f));
    EXPECT_EQ(rd32(kTask + 0x28), f32(27.0f));
    EXPECT_EQ(o.calls[1].target, kAngles);
    EXPECT_EQ(o.calls[1].a[0], frame + 0x20);
    EXPECT_EQ(o.calls[1].a[1], kTask + 0x90);
    // The direction is the second point less the first: 18-12 = 6, 26-22 = 4, 22-27 = -5. It is
    // not normalised before the call.
    EXPECT_EQ(rd32(frame + 0x20), f32(6.0f));
    EXPECT_EQ(rd32(frame + 0x24), f32(4.0f));
    EXPECT_EQ(rd32(frame + 0x28), f32(-5.0f));
  }
}

constexpr u32 kLauncher = 0x3A4EE8, kSideFlag = 0x346378, kLaunchedTask = 0x3A44F8, kHeld = 0x3A9698;
constexpr u32 kFlash = 0x3531F0, kPairs = 0x437BF0;

TEST_F(Launchers, TheLauncherAimsFlagsAndFlashes) {
  const struct {
    const char* what;
    i16 number;
    u64 flag;  // what the other side's flag reads
    bool task;
    // 0 leaves both hold words clear, 1 sets the first and 2 the second. Either one suppresses the
    // flash but not the launch.
    u32 hold;
    // Bit 0x10 is left out when the other side's flag reads non-zero; the 5 in one row checks that
    // any non-zero value counts. Sides 2 and -1 never ask, so they keep the bit although their
    // rows script a 1.
    u32 flags;
  } cases[] = {{"side 0, the other's flag clear", 0, 0, true, 0, 0x40012},
               {"side 0, the other's flag set", 0, 1, true, 0, 0x40002},
               {"side 1, the other's flag set", 1, 5, true, 0, 0x40022},
               {"side 1, the other's flag clear", 1, 0, true, 0, 0x40032},
               {"side 2: no flag test", 2, 1, true, 0, 0x40032},
               {"side -1: the pair below the table", -1, 1, true, 0, 0x40032},
               {"no slot free", 0, 0, false, 0, 0x40000},
               {"held: no flash", 1, 0, true, 1, 0x40032},
               {"held by the second word: no flash", 1, 0, true, 2, 0x40032}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const u32 side = kSide[k.number == 0 ? 0 : 1];
    place_matrix(side);
    // Each side number has its own 32-byte pair. Number -1 wraps to 0x437BD0, just below the
    // table, and number 2 lands on 0x437C30, the pair the short launcher uses.
    place_points(kPairs + static_cast<u32>(32 * k.number));
    wr16(side + 0x1E, static_cast<u16>(k.number));
    harness::script(kSideFlag, gives(k.flag));
    harness::script(kSlots, gives(k.task ? kTask : 0));
    const u32 hold = k.hold;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [side, hold](EeContext& c) {
                                                 c.gpr[a0].lo = side;
                                                 // Both words are written on every run, so a hold set
                                                 // by an earlier case cannot leak into this one.
                                                 wr32(kHoldA, hold == 1 ? 1 : 0);
                                                 wr32(kHoldB, hold == 2 ? 1 : 0);
                                               }),
                           .memory = {{ram(kTask), 0x160}},
                           .writes = {{kTask, 0x160}}};
    EXPECT_TRUE(harness::same_in_all_modes(kLauncher, s));
    const harness::OwnCycles own = harness::own_cycles(kLauncher, kLauncher, 0x3A50B8, s);
    const harness::Outcome& o = own.o;
    EXPECT_EQ(rd32(kTask + 0x14), k.flags);
    const u32 frame = kSp - 0x90;
    std::vector<u32> want;
    if (k.number == 0 || k.number == 1) want.push_back(kSideFlag);
    want.push_back(kSlots);
    if (k.task) want.push_back(kAngles);
    // The flash depends on the hold alone: it is expected even when no slot was free. The routine
    // at kHeld is asked only after both hold words read zero.
    if (!k.hold) want.insert(want.end(), {kHeld, kFlash});
    std::vector<u32> got;
    for (const auto& call : o.calls) got.push_back(call.target);
    EXPECT_EQ(got, want);
    std::size_t i = 0;
    if (k.number == 0 || k.number == 1) {
      // Each side asks about the opposite one: side 0 passes 1 and side 1 passes 0.
      EXPECT_EQ(o.calls[i++].a[0], k.number == 0 ? 1u : 0u);
    }
    EXPECT_EQ(o.calls[i].a[0], sx(static_cast<u32>(static_cast<i32>(k.number))));
    EXPECT_EQ(o.calls[i++].a[1], kLaunchedTask);
    if (k.task) {
      EXPECT_EQ(o.calls[i].a[0], frame + 0x20);
      EXPECT_EQ(o.calls[i++].a[1], kTask + 0x90);
      EXPECT_EQ(rd32(kTask + 0x20), f32(12.0f));
      EXPECT_EQ(rd32(kTask + 0x24), f32(22.0f));
      EXPECT_EQ(rd32(kTask + 0x28), f32(27.0f));
      EXPECT_EQ(rd32(frame + 0x20), f32(6.0f));
      EXPECT_EQ(rd32(frame + 0x24), f32(4.0f));
      EXPECT_EQ(rd32(frame + 0x28), f32(-5.0f));
    }
    if (!k.hold) {
      // The flash is given the address of the first transformed point in the stack frame, so it
      // does not need a task.
      EXPECT_EQ(o.calls.back().a[0], frame);
      EXPECT_EQ(o.calls.back().a[1], kGp - 0x6EC0);
    }
    // 12 to the number test, its flag test (2 + 3 or 3 + 4 + 1, 3 for no
    // side), 7, the passes 13 and 10, 8 to the slots and 2; with a task 2,
    // 3 or 2, 2 (3 more on a non-zero side) and 23; the flash tests 13 (3
    // held by the first word, 3 + 3 by the second); the return 8.
    u64 cycles = 12 + (k.number == 0 ? 2 + 3 : k.number == 1 ? 3 + 4 + 1 : 3) + 7 + 13 + 10 + 8 + 2 + 8;
    // The flag counts only for sides 0 and 1, as the others never read it. Side 0 with a clear
    // flag and no hold comes to 65 + 29 + 13 = 107.
    if (k.task) cycles += 2 + (k.flag && (k.number == 0 || k.number == 1) ? 3 : 2) + 2 + (k.number ? 3 : 0) + 23;
    cycles += k.hold == 1 ? 3 : k.hold == 2 ? 3 + 3 : 13;
    EXPECT_EQ(own.own, cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

// ---- the range-tested trigger 0x3A6390 and the forward 0x3A6440 ------------------------

constexpr u32 kTrigger = 0x3A6390, kForward = 0x3A6440, kEntry = 0x101000;

// Which launcher ran, told by the routine it asked the slots for (0 for none).
u32 launched(const harness::Outcome& o) {
  // Both launchers pass their task routine as the second argument of the slot call, which is
  // enough to tell them apart. The answer does not matter, so it works with no slot free.
  for (const auto& call : o.calls)
    if (call.target == kSlots) return static_cast<u32>(call.a[1]);
  return 0;
}

TEST_F(Launchers, TheTriggerTestsKindStateAndLevel) {
  const struct {
    const char* what;
    u64 enable;
    u8 kind;
    i16 state, level;
    u32 runs;
    u64 own;
    // Both bounds are inclusive and default to 3 and 7; the last four rows override them. Read as
    // signed, a low bound of 0x80 would be -128 and let level 5 through, and a high bound of 0x80
    // would reject level 100.
    u8 low = 3, high = 7;
  } cases[] = {
      {"disabled", 0, 0x18, 0x14, 5, 0, 4 + 3},
      {"kind 0x18 in state 0x14, at the low bound", 1, 0x18, 0x14, 3, kLaunchedTask, 4 + 4 + 4 + 4 + 3 + 8 + 2 + 3},
      {"kind 0x18 at the high bound", 1, 0x18, 0x14, 7, kLaunchedTask, 4 + 4 + 4 + 4 + 3 + 8 + 2 + 3},
      {"kind 0x18 in state 0x13", 1, 0x18, 0x13, 5, 0, 4 + 4 + 4 + 3},
      {"kind 0x18 below", 1, 0x18, 0x14, 2, 0, 4 + 4 + 4 + 4 + 3},
      {"kind 0x18 above", 1, 0x18, 0x14, 8, 0, 4 + 4 + 4 + 4 + 3 + 3},
      {"kind 0x18, a negative level", 1, 0x18, 0x14, -1, 0, 4 + 4 + 4 + 4 + 3},
      {"kind 0x19 in any state", 1, 0x19, 0x13, 7, kShortFlight, 4 + 4 + 2 + 4 + 3 + 2 + 3},
      {"kind 0x19 above", 1, 0x19, 0x14, 8, 0, 4 + 4 + 2 + 4 + 3 + 3},
      {"another kind", 1, 0x1A, 0x14, 5, 0, 4 + 4 + 2 + 3},
      {"kind 0x19 below", 1, 0x19, 0x14, 2, 0, 4 + 4 + 2 + 4 + 3},
      {"kind 0x19, a negative level", 1, 0x19, 0x14, -1, 0, 4 + 4 + 2 + 4 + 3},
      // Bounds with their top bit set count unsigned: 0x80 is 128, 0xFE 254.
      {"kind 0x18 below a low bound of 0x80", 1, 0x18, 0x14, 5, 0, 4 + 4 + 4 + 4 + 3, 0x80, 0xFE},
      {"kind 0x18 within a high bound of 0x80", 1, 0x18, 0x14, 100, kLaunchedTask, 4 + 4 + 4 + 4 + 3 + 8 + 2 + 3, 3, 0x80},
      {"kind 0x19 below a low bound of 0x80", 1, 0x19, 0x14, 5, 0, 4 + 4 + 2 + 4 + 3, 0x80, 0xFE},
      {"kind 0x19 within a high bound of 0x80", 1, 0x19, 0x14, 100, kShortFlight, 4 + 4 + 2 + 4 + 3 + 2 + 3, 3, 0x80},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const u32 side = kSide[0];
    place_matrix(side);
    wr32(side + 0xC0, kEntry);
    wr16(side + 0x2A, static_cast<u16>(k.state));
    // The level is signed, unlike the bounds. The charge proves it: -1 leaves at the low test,
    // while 65535 would pass that and pay 3 more at the high one.
    wr16(side + 0xC4, static_cast<u16>(k.level));
    *ram(kEntry + 0x28) = k.kind;
    *ram(kEntry + 0x2C) = k.low;
    *ram(kEntry + 0x2D) = k.high;
    const u64 enable = k.enable;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [side, enable](EeContext& c) {
                                                 c.gpr[a0].lo = side;
                                                 c.gpr[a1].lo = enable;
                                               }),
                           .memory = {{ram(kTask), 0x160}},
                           .writes = {{kTask, 0x160}}};
    EXPECT_TRUE(harness::same_in_all_modes(kTrigger, s));
    // The range stops where the forward begins, so the launcher's own cycles stay out of the
    // charge.
    const harness::OwnCycles own = harness::own_cycles(kTrigger, kTrigger, kForward, s);
    EXPECT_EQ(launched(own.o), k.runs);
    EXPECT_EQ(own.own, k.own);
    EXPECT_EQ(own.o.ctx.gpr[sp].lo, kSp);
  }
}

// The forward branches into 0x3A4EE8, which returns to its caller.
TEST_F(Launchers, TheForwardRunsTheLauncherInState0x14) {
  // -0x14 checks that the state is compared as a whole signed value and not by its magnitude.
  for (const i16 state : {0x14, 0x13, -0x14}) {
    SCOPED_TRACE(state);
    SetUp();
    place_matrix(kSide[0]);
    wr16(kSide[0] + 0x2A, static_cast<u16>(state));
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = kSide[0]; }),
                           .writes = {{kTask, 0x160}}};
    EXPECT_TRUE(harness::same_in_all_modes(kForward, s));
    const harness::OwnCycles own = harness::own_cycles(kForward, kForward, 0x3A6460, s);
    EXPECT_TRUE(own.o.finished);
    EXPECT_EQ(launched(own.o), state == 0x14 ? kLaunchedTask : 0u);
    // The launch path costs less because it leaves by the branch; the other states also pay for
    // the forward's own return.
    EXPECT_EQ(own.own, state == 0x14 ? 4u : 6u);
  }
}

}  // namespace
