// The pair update 0x36FB40, one routine in units 0x36C000 and 0x370000 (both
// real, with the harness probes): the set-up with 0x370F28 (real), loop A's
// motion, displacement and countdown steps and its case bodies, loop B's
// window flags, countdowns, code word, follow-up calls and table flag. The
// angle routines of unit 0x354000 and the slot-channel routines of unit
// 0x360000 are recording stubs with scripted answers. The case table at
// 0x500570, the code table at 0x5005B0, the table at 0x440940, the catalog
// records and the stream halfwords are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/00370000/pair_fixture.h"
#include "tests/generated/00370000/pair_idle.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kPair = 0x36FB40, kHeadEnd = 0x370000, kRestEnd = 0x370E20;
using u14_pair_idle::kCaseTable;
using u14_pair_idle::kCodeTable;
using u14_pair_idle::kRows;
constexpr u32 kStream = 0x4A0000;
using u14_pair_idle::kP;
using u14_pair_idle::kQ;
constexpr u32 g(u32 off) { return kGp - off; }
using u14_pair_idle::kDistance;
using u14_pair_idle::kFracX;
using u14_pair_idle::kState;
constexpr u32 kFracZ = g(0x6518);
constexpr u32 kSin = 0x357F18, kCos = 0x357F58, kAtan = 0x357FA0, kSetAllB = 0x363110,
              kSetAllA = 0x3630D0, kSetOne = 0x362E90;


using u14_pair::after_setup;
using u14_pair::base_fixture;
using u14_pair::kWrites;
using u14_pair::Pair;

// ---- set-up and flow -----------------------------------------------------------------------------

TEST_F(Pair, SetUpClearsTheFlagBytesAndCallsTheDirectionsWithThePairSwapped) {
  const harness::Outcome o = call([] {
    for (const u32 r : {kR0, kR1})
      for (const u32 f : {0x136u, 0x137u, 0x139u}) ram(r + f)[0] = 0x5A;
    wr32(kR0 + 0x51C, 100);
    wr32(kR1 + 0x51C, 300);
  });
  for (const u32 r : {kR0, kR1})
    for (const u32 f : {0x136u, 0x137u, 0x139u}) EXPECT_EQ(ram(r + f)[0], 0u) << std::hex << f;
  EXPECT_TRUE(after_setup(o).empty());
  // 0x370F28 runs first, on B against A: its first direction call gets B's +0x51C less A's.
  ASSERT_GE(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].a[0], 200u);
  EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(-200)));
  const std::vector<u32>& p = harness::probes();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), kPair);
  EXPECT_LT(std::find(p.begin(), p.end(), 0x370F28u) - p.begin(), std::find(p.begin(), p.end(), 0x36FBB8u) - p.begin());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, sp, gp, ra}));
  // Each loop makes two passes, loop A before loop B.
  u32 heads_a = 0, heads_b = 0, latch = 0;
  for (const u32 a : p) {
    heads_a += a == 0x36FBB8;
    heads_b += a == 0x3707E0;
    latch += a == 0x3707C0;
    if (a == 0x3707E0) {
      EXPECT_EQ(heads_a, 2u);
    }
  }
  EXPECT_EQ(heads_a, 2u);
  EXPECT_EQ(heads_b, 2u);
  EXPECT_EQ(latch, 2u);
}

// Nothing to do in either record: each half's own charges from the placed layout.
TEST_F(Pair, ChargesOfACallWithNothingToDo) {
  const harness::Setup s = setup({});
  // Head: the frame 16, the clearing loop 2 x 7, the call 5 and 2; per pass of loop A the tests of
  // steps 1-6 and the switch, 41.
  EXPECT_EQ(harness::own_cycles(kPair, kPair, kHeadEnd, s).own, 16u + 14 + 5 + 2 + 2 * 41);
  // Rest: loop A's latch 5 + 5 + 3; per pass of loop B 149 (inside Q's empty window +0x135 is 1);
  // the epilogue 12.
  EXPECT_EQ(harness::own_cycles(kPair, kHeadEnd, kRestEnd, s).own, 13u + 2 * 149 + 12);
}

TEST_F(Pair, ThePlus0xB052HalfwordFromPlus0xF7AndTheWindow) {
  const struct {
    u8 f7;
    u16 force;
    u16 want;
  } cases[] = {{0, 1, 1}, {0, 0, 1}, {1, 1, 0}, {0xFF, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.f7} << " " << k.force);
    call([&k] {
      ram(kR0 + 0xF7)[0] = k.f7;
      wr16(kR0 + 0x100, k.force);
    });
    EXPECT_EQ(rd16(kR0 + 0xB052), k.want);
  }
  // Outside the window +0x135 is 0 and so is +0xB052.
  call([] { wr16(kR0 + 0xC4, 3); });
  EXPECT_EQ(ram(kR0 + 0x135)[0], 0u);
  EXPECT_EQ(rd16(kR0 + 0xB052), 0u);
}

// Step 5: +0xFA is cleared outside the window (+0x135 of 0) and kept inside it.
TEST_F(Pair, StepFiveClearsPlusFAOutsideTheWindow) {
  for (const u8 window : {u8{0}, u8{1}, u8{0x80}}) {
    SCOPED_TRACE(int{window});
    call([window] {
      ram(kR0 + 0x135)[0] = window;
      wr16(kR0 + 0xFA, 0x8421);
      wr16(kR0 + 0xF8, 0x5A5A);
      wr16(kR0 + 0xFC, 0xA5A5);
      ram(kR1 + 0x135)[0] = 1;
      wr16(kR1 + 0xFA, 0x7BCD);
    });
    EXPECT_EQ(rd16(kR0 + 0xFA), window == 0 ? 0u : 0x8421u);
    EXPECT_EQ(rd16(kR0 + 0xF8), 0x5A5Au);
    EXPECT_EQ(rd16(kR0 + 0xFC), 0xA5A5u);
    EXPECT_EQ(rd16(kR1 + 0xFA), 0x7BCDu);
  }
}

// ---- loop A: motion, displacement, countdowns ----------------------------------------------------

TEST_F(Pair, TheVelocityOfPlusEightOverThreeCalls) {
  const struct {
    i32 y;
    i16 v;
    i32 y_after;
    i16 v_after;
  } calls[] = {{-10, 0, -4, 6}, {-4, 6, 8, 12}, {8, 12, 0, 0}};
  for (const auto& k : calls) {
    SCOPED_TRACE(k.y);
    const harness::Outcome o = call([&k] {
      wr32(kR0 + 8, static_cast<u32>(k.y));
      wr16(kR0 + 0x108, static_cast<u16>(k.v));
      wr16(kR1 + 0xE4, 0xFFFF);  // B keeps its +8 and +0x108
      wr32(kR1 + 8, static_cast<u32>(k.y));
      wr16(kR1 + 0x108, static_cast<u16>(k.v));
    });
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 8)), k.y_after);
    EXPECT_EQ(static_cast<i16>(rd16(kR0 + 0x108)), k.v_after);
    EXPECT_EQ(static_cast<i32>(rd32(kR1 + 8)), k.y);
    EXPECT_EQ(static_cast<i16>(rd16(kR1 + 0x108)), k.v);
    EXPECT_TRUE(after_setup(o).empty());
  }
}

// State 1 of the run with c at P's byte +0x1A: d = 1, the speed g - 0x1F4 with g at most 0xC00.
TEST_F(Pair, TheRunStartsWithTheSpeedOfTheDistance) {
  const struct {
    u32 g;
    i32 speed;
  } cases[] = {{0xD00, 0xA0C}, {0xC00, 0xA0C}, {0x100, -0xF4}, {0xFFFFFFFFu, 0xA0C}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.g);
    harness::script(kSin, {.v0 = sx(0x5A82)});
    harness::script(kCos, {.v0 = sx(0xFFFF8000u)});
    const harness::Outcome o = call([&k] {
      ram(kR0 + 0xF0)[0] = 1;
      wr16(kR0 + 0xC4, 12);
      wr16(kR0 + 0x3A, 0x2000);
      ram(kP + 0x19)[0] = 12;
      ram(kP + 0x1A)[0] = 12;
      wr32(kDistance, k.g);
    });
    const std::vector<u32> t = after_setup(o);
    ASSERT_EQ(t, (std::vector<u32>{kSin, kCos}));
    EXPECT_EQ(o.calls[2].a[0], 0x2000u);
    EXPECT_EQ(ram(kR0 + 0xF0)[0], 2u);
    EXPECT_EQ(ram(kR0 + 0x11D)[0], 2u);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xE8)), 0x5A82 * k.speed / 0x7FFF);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xEC)), -0x8000 * k.speed / 0x7FFF);
    EXPECT_EQ(rd32(kR0 + 4), 0u);  // state 2 moves from the next call on
  }
}

TEST_F(Pair, StateTwoOfTheRunMovesThenEndsAtPsByte) {
  for (const i16 c : {5, 9}) {
    SCOPED_TRACE(c);
    const harness::Outcome o = call([c] { u14_pair::run_state_two(static_cast<u16>(c), 9); });
    const bool ends = c >= 9;
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), ends ? 1000 : 70);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), ends ? 2000 : 207);
    EXPECT_EQ(ram(kR0 + 0xF0)[0], ends ? 0u : 2u);
    EXPECT_EQ(rd32(kR0 + 0xE8), ends ? 0u : static_cast<u32>(-30));
    EXPECT_TRUE(after_setup(o).empty());
  }
}

TEST_F(Pair, TheStepRunStopsAtItsThreshold) {
  const struct {
    i32 y;
    i16 v, fc;
    bool stops;
  } cases[] = {{-20, -10, 4, false}, {-20, 0, 4, false}, {-10, 0, 4, true}, {0, 3, 5, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.y << " " << k.v);
    const harness::Outcome o = call([&k] {
      wr16(kR0 + 0xFE, 1);
      wr32(kR0 + 8, static_cast<u32>(k.y));
      wr16(kR0 + 0x108, static_cast<u16>(k.v));
      wr16(kR0 + 0x102, 10);
      wr16(kR0 + 0x106, 3);
      wr16(kR0 + 0x10A, static_cast<u16>(-4));
      wr16(kR0 + 0xFC, static_cast<u16>(k.fc));
      wr32(kR0 + 0x51C, 500);
      wr32(kR0 + 0x524, 600);
      ram(kR0 + 0x12A)[0] = 9;
    });
    if (k.stops) {
      EXPECT_EQ(rd32(kR0 + 4), 500u);
      EXPECT_EQ(rd32(kR0 + 0xC), 600u);
      EXPECT_EQ(rd32(kR0 + 8), 0u);
      EXPECT_EQ(ram(kR0 + 0x136)[0], k.fc == 4 ? 1u : 0u);
      EXPECT_EQ(ram(kR0 + 0x137)[0], k.fc == 4 ? 0u : 1u);
      EXPECT_EQ(rd16(kR0 + 0xFE), 0u);
      EXPECT_EQ(ram(kR0 + 0x11D)[0], 2u);
      EXPECT_EQ(rd16(kR0 + 0x106), 0u);
      EXPECT_EQ(rd16(kR0 + 0x10A), 0u);
      EXPECT_EQ(ram(kR0 + 0x12A)[0], 0u);
    } else {
      EXPECT_EQ(rd32(kR0 + 4), 3u);
      EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), -4);
      EXPECT_EQ(rd16(kR0 + 0xFE), 1u);
      EXPECT_EQ(ram(kR0 + 0x12A)[0], 9u);
    }
    EXPECT_TRUE(after_setup(o).empty());
  }
}

// Step 4: +300 moves x by -1 and leaves 44; -300 moves it by +2 and leaves 212.
TEST_F(Pair, TheWindowedDisplacementKeepsItsFractions) {
  const struct {
    u64 sin;
    i32 dx;
    u32 frac;
  } cases[] = {{0x7FFF, -1, 44}, {sx(0xFFFF8001u), 2, 212}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.frac);
    harness::script(kSin, {.v0 = k.sin});
    harness::script(kCos, {.v0 = 0});
    const harness::Outcome o = call([] {
      ram(kQ + 0x19)[0] = 3;
      ram(kQ + 0x1A)[0] = 6;
      wr16(kQ + 0x16, 300);
      wr16(kR0 + 0xC4, 2);  // n - 1 = 2 <= c <= 6
      wr16(kR1 + 0xC4, 7);  // past the window
      wr16(kR0 + 0x1A, 0x1111);
      wr32(kR0 + 4, 1000);
      wr32(kR0 + 0xC, 50);
    });
    EXPECT_EQ(after_setup(o), (std::vector<u32>{kSin, kCos}));
    EXPECT_EQ(o.calls[2].a[0], 0x1111u);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), 1000 + k.dx);
    EXPECT_EQ(rd32(kFracX), k.frac);
    EXPECT_EQ(rd32(kR0 + 0xC), 50u);
    EXPECT_EQ(rd32(kFracZ), 0u);
    EXPECT_EQ(rd32(kFracX + 4), 0u);  // B's accumulators untouched
  }
}

TEST_F(Pair, TheShiftOfStepSixAndItsCountdowns) {
  const struct {
    const char* what;
    i16 c150, c154, stream, m;
    i32 s;  // the shift
  } cases[] = {{"nothing counts", 0, 0, -7, 0, 0},
               {"+0x152 only", 2, 0, -7, 0, 40},
               {"the stream only", 0, 1, -7, 0, -7},
               {"both and m = 3", 1, 3, -7, 3, 40 - 7 + 130},
               {"the stream cancels +0x152", 1, 1, -40, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSin, {.v0 = 0x7FFF});
    harness::script(kCos, {.v0 = sx(0xFFFF8001u)});
    const harness::Outcome o = call([&k] {
      wr16(kR0 + 0x150, static_cast<u16>(k.c150));
      wr16(kR0 + 0x152, 40);
      wr16(kR0 + 0x154, static_cast<u16>(k.c154));
      wr32(kR0 + 0x158, kStream);
      wr16(kStream, static_cast<u16>(k.stream));
      wr16(kR0 + 0x16C, static_cast<u16>(k.m));
      wr16(kR0 + 0x156, 0x4321);
      wr16(kR0 + 0x15C, 2);
      wr16(kR0 + 0x15E, 0x100);
      wr16(kR0 + 0x3C, 0xFF80);
      wr16(kR0 + 0xE0, 1);
    });
    const std::vector<u32> shifted = {kSin, kCos};
    EXPECT_EQ(after_setup(o), k.s != 0 ? shifted : std::vector<u32>{});
    if (k.s != 0) {
      EXPECT_EQ(o.calls[2].a[0], 0x4321u);
    }
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), k.s);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), -k.s);
    EXPECT_EQ(rd16(kR0 + 0x150), k.c150 > 0 ? static_cast<u16>(k.c150 - 1) : 0u);
    EXPECT_EQ(rd16(kR0 + 0x154), k.c154 > 0 ? static_cast<u16>(k.c154 - 1) : 0u);
    EXPECT_EQ(rd32(kR0 + 0x158), k.c154 > 0 ? kStream + 2 : kStream);
    // The angle step: +0x3C and, with +0xE0 = 1, +0x1A.
    EXPECT_EQ(rd16(kR0 + 0x15C), 1u);
    EXPECT_EQ(rd16(kR0 + 0x3C), 0x0080u);
    EXPECT_EQ(rd16(kR0 + 0x1A), 0x0080u);
  }
}

// ---- loop A: the case switch ---------------------------------------------------------------------

// The turn of body 0x36FFEC toward +0x44 with over's limit: 0x7000 + 0x1000 gives 0xFFF and case byte 6.
TEST_F(Pair, CaseBodyTowardPlus44StopsAtTheReach) {
  const struct {
    const char* what;
    u16 target, angle, turned;
    u8 b2c;
    u16 cu;
    u16 step, turned_after;
    u8 case_after;
  } cases[] = {
      {"0x7000 turned, a step of 0x1000", 0x1000, 0, 0x7000, 3, 9, 0xFFF, 0x7FFF, 6},
      {"the step spread over 4 counts", 0x1000, 0, 0, 5, 2, 0x400, 0x400, 1},
      {"clamped to 0x1555", 0x4000, 0, 0, 0, 0, 0x1555, 0x1555, 1},
      {"Δ wraps: 0x0100 against 0xFF00", 0x0100, 0xFF00, 0, 1, 1, 0x200, 0x200, 1},
      // The count n = +0x2C + 1 - c at zero is taken as 1: the whole Δ in one step.
      {"n = 0 as 1", 0x1000, 0, 0, 3, 4, 0x1000, 0x1000, 6},
      // Turning back: Δ = -0x1000 over 4, toward zero.
      {"turning back", 0xF000, 0, 0, 5, 2, 0xFC00, 0xFC00, 1},
      // Turned -0x7F00 already, -0x400 more passes the reach by 0xFF: the step is -0xFF.
      {"turned negative past the reach", 0xF000, 0, 0x8100, 5, 2, 0xFF01, 0x8001, 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = call([&k] {
      ram(kR0 + 0x11E)[0] = 1;
      wr16(kR0 + 0x44, k.target);
      wr16(kR0 + 0x3C, k.angle);
      wr16(kR0 + 0x46, k.turned);
      ram(kQ + 0x2C)[0] = k.b2c;
      wr16(kR0 + 0xC4, k.cu);
    });
    EXPECT_TRUE(after_setup(o).empty());
    EXPECT_EQ(rd16(kR0 + 0x3C), static_cast<u16>(k.angle + k.step));
    EXPECT_EQ(rd16(kR0 + 0x1A), static_cast<u16>(k.angle + k.step));
    EXPECT_EQ(rd16(kR0 + 0x46), k.turned_after);
    // Tail T: 6 once the count reaches Q's byte +0x2C.
    const u8 want = k.case_after == 6 || k.cu >= k.b2c ? 6 : 1;
    EXPECT_EQ(ram(kR0 + 0x11E)[0], want);
  }
}

// The turning bodies, each case worked out from the description (L = n * 0xFFFF / 360, clamp, over).
TEST_F(Pair, TurningBodiesStepTowardTheirTargets) {
  const struct {
    const char* what;
    u8 body;  // case byte; 3 runs 0x370094 where `halve` is set
    bool halve;
    u16 f3a, f3c, f44, f46, f48;
    i16 c, c8, c15c;
    u8 b135, q2c, q18, q1a;
    i16 f28, f30;
    u32 dist;
    u16 dir;
    u16 want3c, want1a, want46;
    u8 want11e;
  } cases[] = {
      // 0x370094 without its gate: q = 0x1000 / 3 = 1365, limited to 546 (3 degrees); T2 leaves +0x1A.
      {"0x370094 spread", 2, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 546, 0x7777, 546, 2},
      // Turning back: Δ = -0x1000 truncates toward zero, -1365, limited to -546.
      {"0x370094 spread, turning back", 2, false, 0xF000, 0, 0, 0, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 0xFDDE,
       0x7777, 0xFDDE, 2},
      // A negative weight +0xC8 is below 8 as a signed halfword.
      {"0x370094 weight -1 as below 8", 2, false, 0x1000, 0, 0, 0, 0, 2, -1, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 546,
       0x7777, 546, 2},
      {"0x370094 halved at case byte 3", 3, true, 0x1000, 0, 0, 0, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 273,
       0x7777, 273, 3},
      {"0x370094 in the window, 1 degree", 2, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 1, 4, 0, 0, 0, 0, 0x100, 0, 182,
       0x7777, 182, 2},
      {"0x370094 weight 9, 14 degrees", 2, false, 0x3000, 0, 0, 0, 0, 2, 9, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 2548,
       0x7777, 2548, 2},
      {"0x370094 weight 8, at the bound: 14 degrees", 2, false, 0x3000, 0, 0, 0, 0, 2, 8, 0, 0, 4, 0, 0, 0, 0, 0x100,
       0, 2548, 0x7777, 2548, 2},
      {"0x370094 at its reach", 2, false, 0x1000, 0, 0, 0x5500, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 0x55,
       0x7777, 0x5555, 6},
      {"0x370094 past the window: all at once, clamped", 2, false, 0x1000, 0, 0, 0, 0, 9, 5, 0, 0, 4, 0, 0, 0, 0,
       0x100, 0, 546, 0x7777, 546, 6},
      // The count n = Q's byte +0x2C less c plus 1 (an unsigned byte): 0x8F, 0 and negative.
      {"0x370094 over a window up to 0x90", 2, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 0, 0x90, 0, 0, 0, 0, 0x100, 0, 28,
       0x7777, 28, 2},
      {"0x370094 one past the window: n = 0 as 1", 2, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 0, 1, 0, 0, 0, 0, 0x100, 0,
       546, 0x7777, 546, 6},
      // 0x370180: 2 degrees, reach 0xE38; it waits while +0x15C counts.
      {"0x370180 waits for the angle step", 3, false, 0x1000, 0, 0, 0, 0, 2, 5, 2, 0, 4, 0, 0, 0, 0, 0x100, 0, 0,
       0x7777, 0, 3},
      {"0x370180 spread, 2 degrees", 3, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 364,
       0x7777, 364, 3},
      {"0x370180 spread, 2 degrees back", 3, false, 0xF000, 0, 0, 0, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 0xFE94,
       0x7777, 0xFE94, 3},
      {"0x370180 weight -1 as below 8", 3, false, 0x1000, 0, 0, 0, 0, 2, -1, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 364,
       0x7777, 364, 3},
      {"0x370180 over a window up to 0x90", 3, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 0, 0x90, 0, 0, 0, 0, 0x100, 0, 28,
       0x7777, 28, 3},
      {"0x370180 one past the window: n = 0 as 1", 3, false, 0x1000, 0, 0, 0, 0, 5, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0,
       364, 0x7777, 364, 6},
      {"0x370180 far past the window: n negative as 1", 3, false, 0x1000, 0, 0, 0, 0, 9, 5, 0, 0, 4, 0, 0, 0, 0, 0x100,
       0, 364, 0x7777, 364, 6},
      {"0x370180 at its reach", 3, false, 0x1000, 0, 0, 0xE00, 0, 2, 5, 0, 0, 4, 0, 0, 0, 0, 0x100, 0, 56, 0x7777,
       0xE38, 6},
      // 0x37025C: 100 degrees at weight 8.
      {"0x37025C weight 8, 100 degrees", 4, false, 0x6000, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 18204,
       0x7777, 18204, 6},
      {"0x37025C weight 8, 100 degrees back", 4, false, 0xA000, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0x100, 0,
       0xB8E4, 0x7777, 0xB8E4, 6},
      {"0x37025C weight -1, 3 degrees", 4, false, 0x6000, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 546,
       0x7777, 546, 6},
      {"0x37025C over a window up to 0x90", 4, false, 0x6000, 0, 0, 0, 0, 0, 8, 0, 0, 0x90, 0, 0, 0, 0, 0x100, 0, 169,
       0x7777, 169, 4},
      {"0x37025C one past the window: n = 0 as 1", 4, false, 0x6000, 0, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0x100, 0,
       18204, 0x7777, 18204, 6},
      {"0x37025C far past the window: n negative as 1", 4, false, 0x6000, 0, 0, 0, 0, 5, 8, 0, 0, 0, 0, 0, 0, 0, 0x100,
       0, 18204, 0x7777, 18204, 6},
      // 0x3704F0: (0x800 * 4) / 10 = 819; by byte +0x18 when +0x1A is 0: 0x2000 / 8 limited to 910.
      {"0x3704F0 in proportion", 7, false, 0, 0, 0x800, 0, 0, 4, 0, 0, 0, 0, 0, 10, 0, 0, 0x100, 0, 819, 0x7777, 0,
       7},
      {"0x3704F0 by byte +0x18", 7, false, 0, 0, 0x800, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0x100, 0, 910, 0x7777, 0,
       7},
      {"0x3704F0 past its count", 7, false, 0, 0, 0x800, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0x100, 0, 0, 0x7777, 0, 7},
      // Back from +0x3C = 0x1000: -0x800 * 4 / 10 toward zero; bytes of 0x90 unsigned; a negative count.
      {"0x3704F0 turning back", 7, false, 0, 0x1000, 0x800, 0, 0, 4, 0, 0, 0, 0, 0, 10, 0, 0, 0x100, 0, 0x0CCD, 0x7777,
       0, 7},
      {"0x3704F0 up to a +0x1A of 0x90", 7, false, 0, 0, 0x800, 0, 0, 4, 0, 0, 0, 0, 0, 0x90, 0, 0, 0x100, 0, 56,
       0x7777, 0, 7},
      {"0x3704F0 by a +0x18 of 0x90", 7, false, 0, 0, 0x800, 0, 0, 4, 0, 0, 0, 0, 0x90, 0, 0, 0, 0x100, 0, 56, 0x7777,
       0, 7},
      {"0x3704F0 at a negative count", 7, false, 0, 0, 0x800, 0, 0, -2, 0, 0, 0, 0, 0, 10, 0, 0, 0x100, 0, 0xFE67,
       0x7777, 0, 7},
      // 0x370560: (-15 * 3) / 8 = -5 toward zero; a weight of 12 counts as 8.
      {"0x370560 rounds toward zero", 8, false, 0, 0, 0xFFF1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0xFFFB,
       0x7777, 0, 8},
      {"0x370560 weight at most 8", 8, false, 0, 0, 0x100, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x100,
       0x7777, 0, 8},
      {"0x370560 weight 9 as 8", 8, false, 0, 0, 0x100, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x100, 0x7777, 0,
       8},
      // A negative weight turns away: -0x100 / 8 = -0x20.
      {"0x370560 weight -1", 8, false, 0, 0, 0x100, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0xFFE0, 0x7777, 0, 8},
      // 0x370730 / 0x37075C: +0x50 and +0x52 as 0x370F28 left them (0x800 here); 0x800 * 4 / 8.
      {"0x370730 toward +0x50", 11, false, 0, 0, 0, 0, 0x0800, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x400, 0x400, 0,
       11},
      {"0x37075C toward +0x52", 12, false, 0, 0, 0, 0, 0x4800, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x400, 0x400, 0,
       12},
      // From +0x3C = 0x1000 back to +0x50 = 0x800: -0x800 * 4 / 8 toward zero.
      {"0x370730 turning back", 11, false, 0, 0x1000, 0, 0, 0x0800, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0xC00, 0xC00,
       0, 11},
      // From +0x3C = 0x400: 0x400 per weight 8; weights 12 and 9 count as 8, -1 turns away (-0x400 / 8).
      {"0x370730 weight 12 as 8", 11, false, 0, 0x400, 0, 0, 0x0800, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x800,
       0x800, 0, 11},
      {"0x370730 weight 9 as 8", 11, false, 0, 0x400, 0, 0, 0x0800, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x800, 0x800,
       0, 11},
      {"0x370730 weight -1", 11, false, 0, 0x400, 0, 0, 0x0800, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0x100, 0, 0x380, 0x380, 0,
       11},
      // 0x370698: 2 * 0x11C7 / 4 about +0x44; with +0x28 = 7, +0x42 = 2 (0x370F28's, from +0x3A = 0x8000) and
      // +0x30 negative, 2 * 0x71C / 4.
      {"0x370698 swing", 10, false, 0, 0, 0x1000, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x100, 0, 0x18E3, 0x18E3, 0, 10},
      {"0x370698 the small swing reversed", 10, false, 0x8000, 0, 0x1000, 0, 0, 2, 0, 0, 0, 0, 4, 0, 7, -1, 0x100,
       0, 0x138E, 0x138E, 0, 10},
      {"0x370698 past its count", 10, false, 0, 0, 0x1000, 0, 0, 5, 0, 0, 0, 0, 4, 0, 0, 0, 0x100, 0, 0, 0x7777, 0,
       10},
      {"0x370698 the swing reversed by +0x30", 10, false, 0, 0, 0x1000, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, -1, 0x100, 0,
       0x071D, 0x071D, 0, 10},
      {"0x370698 +0x28 = 7 alone: the large swing", 10, false, 0, 0, 0x1000, 0, 0, 2, 0, 0, 0, 0, 4, 0, 7, 0, 0x100, 0,
       0x18E3, 0x18E3, 0, 10},
      {"0x370698 over a +0x18 of 0x90", 10, false, 0, 0, 0x1000, 0, 0, 2, 0, 0, 0, 0, 0x90, 0, 0, 0, 0x100, 0, 0x103F,
       0x103F, 0, 10},
      // 0x3705C0: toward the direction 0x1400 from +0x1A = 0x1000 (0x400 * 2 / 4); 0x6000 is more than a
      // quarter turn away, so toward 0xE000 (-0x3000 * 2 / 4, limited to -0x5B0).
      {"0x3705C0 too close", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x4AF, 0x1400, 0, 0x1000, 0, 9},
      {"0x3705C0 toward the direction", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x500, 0x1400, 0x1200,
       0x1200, 0, 9},
      {"0x3705C0 away past a quarter turn", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x500, 0x6000,
       0x0A50, 0x0A50, 0, 9},
      {"0x3705C0 at the distance 0x4B0", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x4B0, 0x1400, 0x1200,
       0x1200, 0, 9},
      {"0x3705C0 over a +0x18 of 0x90", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0x90, 0, 0, 0, 0x500, 0x1400, 0x100E,
       0x100E, 0, 9},
      {"0x3705C0 at a negative count", 9, false, 0, 0, 0, 0, 0, -2, 0, 0, 0, 0, 4, 0, 0, 0, 0x500, 0x1400, 0x0E00,
       0x0E00, 0, 9},
      {"0x370180 at a negative count: tail T leaves the case byte", 3, false, 0x1000, 0, 0, 0, 0, -2, 5, 0, 0, 4, 0, 0,
       0, 0, 0x100, 0, 364, 0x7777, 364, 3},
      // In the window (+0x135 set) 0x370180 turns 1 degree a pass and 0x37025C 4.
      {"0x370180 in the window, 1 degree", 3, false, 0x1000, 0, 0, 0, 0, 2, 5, 0, 1, 4, 0, 0, 0, 0, 0x100, 0, 182,
       0x7777, 182, 3},
      {"0x37025C in the window, 4 degrees", 4, false, 0x6000, 0, 0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0x100, 0, 728,
       0x7777, 728, 6},
      // A count of -0x8000 is below Q's byte +0x18: -0x8000 * 0x11C7 / 4 keeps its low half 0x2000.
      {"0x370698 at a count of -0x8000", 10, false, 0, 0, 0x1000, 0, 0, -0x8000, 0, 0, 0, 0, 4, 0, 0, 0, 0x100, 0,
       0x3000, 0x3000, 0, 10},
      // The folded difference e at the quarter turn 0x4000 turns toward the opposite direction; 0x3FFF does not.
      {"0x3705C0 e at 0x4000: the opposite direction", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x500,
       0xD000, 0x15B0, 0x15B0, 0, 9},
      {"0x3705C0 e at 0x3FFF: toward the direction", 9, false, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 0, 0x500, 0xD001,
       0x0A50, 0x0A50, 0, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kAtan, {.v0 = k.dir});
    call([&k] {
      if (k.halve) wr32(kCaseTable + 12, 0x370094);
      ram(kR0 + 0x11E)[0] = k.body;
      wr16(kR0 + 0x3A, k.f3a);
      wr16(kR0 + 0x3C, k.f3c);
      wr16(kR0 + 0x44, k.f44);
      wr16(kR0 + 0x46, k.f46);
      wr16(kR0 + 0x48, k.f48);
      wr16(kR0 + 0x1A, k.body == 9 ? 0x1000 : 0x7777);
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      wr16(kR0 + 0xC8, static_cast<u16>(k.c8));
      wr16(kR0 + 0x15C, static_cast<u16>(k.c15c));
      ram(kR0 + 0x135)[0] = k.b135;
      wr16(kR0 + 0x28, static_cast<u16>(k.f28));
      wr16(kR0 + 0x30, static_cast<u16>(k.f30));
      ram(kQ + 0x2C)[0] = k.q2c;
      ram(kQ + 0x18)[0] = k.q18;
      ram(kQ + 0x1A)[0] = k.q1a;
      wr32(kDistance, k.dist);
    });
    EXPECT_EQ(rd16(kR0 + 0x3C), k.want3c);
    EXPECT_EQ(rd16(kR0 + 0x1A), k.want1a);
    EXPECT_EQ(rd16(kR0 + 0x46), k.want46);
    EXPECT_EQ(ram(kR0 + 0x11E)[0], k.want11e);
  }
}

// The gate of 0x370094 and 0x37025C (the other record's +0x164, R's +0x118,
// +0xC8 below 9): path C sets the per-pass step +0x15E over n = Q's byte
// +0x2C less the count (1 when not positive) and case 0xE; 0x370180 waits
// under the same pair. The other record S is B while A runs.
TEST_F(Pair, TheGatedPathSetsThePerPassStep) {
  const struct {
    const char* what;
    u8 body;
    u16 s164;
    u8 b118;
    i16 c8, c;
    u8 q2c;
    u16 f3a;
    u16 want15c, want15e, want3c, want46;
    u8 want11e;
  } cases[] = {
      {"0x370094 gated: 0x1000 over 4", 2, 1, 1, 8, 2, 6, 0x1000, 4, 0x400, 0, 0, 0xE},
      {"0x370094 gated, Q's +0x2C with the top bit: 0x1000 over 128", 2, 1, 1, 8, 2, 0x82, 0x1000, 128, 0x20, 0, 0,
       0xE},
      {"0x37025C gated, Q's +0x2C with the top bit: 0x700 over 0x80", 4, 1, 2, 0, 3, 0x83, 0x0700, 0x80, 0xE, 0, 0,
       0xE},
      {"0x370094 gated, n below 1: clamped to -0x9F4", 2, 0x8000, 0x80, -1, 5, 2, 0xF000, 1, 0xF60C, 0, 0, 0xE},
      {"0x370094 +0xC8 at 9: no gate, 14 degrees", 2, 1, 1, 9, 2, 4, 0x1000, 0, 0, 0x555, 0x555, 2},
      {"0x37025C gated: 0x700 over 7", 4, 1, 2, 0, 3, 10, 0x0700, 7, 0x100, 0, 0, 0xE},
      {"0x37025C gated, +0xC8 of 0x8000 below 9 signed", 4, 1, 2, -0x8000, 3, 10, 0x0700, 7, 0x100, 0, 0, 0xE},
      {"0x37025C with +0x118 clear: no gate", 4, 1, 0, 0, 3, 10, 0x0700, 0, 0, 0xE0, 0xE0, 4},
      {"0x37025C with +0x164 clear: no gate", 4, 0, 1, 0, 3, 10, 0x0700, 0, 0, 0xE0, 0xE0, 4},
      {"0x37025C +0xC8 at 9: no gate", 4, 1, 1, 9, 3, 10, 0x0700, 0, 0, 0xE0, 0xE0, 4},
      {"0x370180 waits under the pair", 3, 1, 1, 5, 2, 4, 0x1000, 0, 0, 0, 0, 3},
      {"0x370180 with +0x118 clear, 2 degrees", 3, 1, 0, 5, 2, 4, 0x1000, 0, 0, 0x16C, 0x16C, 3},
      {"0x370180 with +0x118 clear, +0xC8 at 8: 3 degrees", 3, 1, 0, 8, 2, 4, 0x1000, 0, 0, 0x222, 0x222, 3},
      // Path C with the count at Q's byte: n = 0 is taken as 1.
      {"0x37025C gated at n = 0 as 1", 4, 1, 2, 0, 10, 10, 0x0700, 1, 0x700, 0, 0, 0xE},
      // With +0x118 clear 0x370094 turns 14 degrees at most: 0x1000 over n = 5.
      {"0x370094 with +0x118 clear: no gate", 2, 1, 0, 8, 2, 6, 0x1000, 0, 0, 0x333, 0x333, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    call([&k] {
      ram(kR0 + 0x11E)[0] = k.body;
      wr16(kR1 + 0x164, k.s164);
      ram(kR0 + 0x118)[0] = k.b118;
      wr16(kR0 + 0xC8, static_cast<u16>(k.c8));
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      ram(kQ + 0x2C)[0] = k.q2c;
      wr16(kR0 + 0x3A, k.f3a);
      wr16(kR0 + 0x1A, 0x7777);
    });
    EXPECT_EQ(rd16(kR0 + 0x15C), k.want15c);
    EXPECT_EQ(rd16(kR0 + 0x15E), k.want15e);
    EXPECT_EQ(rd16(kR0 + 0x3C), k.want3c);
    EXPECT_EQ(rd16(kR0 + 0x46), k.want46);
    EXPECT_EQ(rd16(kR0 + 0x1A), 0x7777u);
    EXPECT_EQ(ram(kR0 + 0x11E)[0], k.want11e);
  }
}

// A count n not above 0 costs the one word that sets it to 1 (body 0x36FFEC) or stores 1 (path C): the same
// turn with n = 0 and n = 1 differs by that word's charge alone.
TEST_F(Pair, ACountNotAboveZeroCostsItsOneWord) {
  const auto body1 = [](u16 cu) {
    return setup([cu] {
      ram(kR0 + 0x11E)[0] = 1;
      wr16(kR0 + 0x44, 0x1000);
      ram(kQ + 0x2C)[0] = 3;
      wr16(kR0 + 0xC4, cu);
    });
  };
  EXPECT_EQ(harness::own_cycles(kPair, 0x370000, 0x370094, body1(4)).own,
            harness::own_cycles(kPair, 0x370000, 0x370094, body1(3)).own + 1);
  const auto path_c = [](u8 q2c) {
    return setup([q2c] {
      ram(kR0 + 0x11E)[0] = 4;
      wr16(kR1 + 0x164, 1);
      ram(kR0 + 0x118)[0] = 2;
      wr16(kR0 + 0xC4, 10);
      ram(kQ + 0x2C)[0] = q2c;
      wr16(kR0 + 0x3A, 0x0700);
    });
  };
  EXPECT_EQ(harness::own_cycles(kPair, 0x37025C, 0x3702F0, path_c(10)).own,
            harness::own_cycles(kPair, 0x37025C, 0x3702F0, path_c(11)).own + 1);
}

TEST_F(Pair, CaseBytesOfFifteenAndAboveAndTheCopyOfPlus1A) {
  for (const u8 v : {15, 16, 0xFF, 0}) {
    SCOPED_TRACE(int{v});
    call([v] {
      ram(kR0 + 0x11E)[0] = v;
      wr16(kR0 + 0x1A, 0x2468);
      wr16(kR0 + 0x3C, 0x1357);
    });
    EXPECT_EQ(rd16(kR0 + 0x3C), v == 0 ? 0x2468u : 0x1357u);
    EXPECT_EQ(ram(kR0 + 0x11E)[0], v);
  }
}

// Body 0x3703F0 acts on every fifth count past Q's byte +0x2C.
TEST_F(Pair, CaseBodyOfTheFifthCounts) {
  for (i16 c = 10; c <= 22; ++c) {
    SCOPED_TRACE(c);
    call([c] {
      ram(kR0 + 0x11E)[0] = 5;
      wr16(kR0 + 0xC4, static_cast<u16>(c));
      ram(kQ + 0x2C)[0] = 10;
      ram(kQ + 0x18)[0] = 30;
      wr16(kR0 + 0x44, 0x0800);
      wr16(kR0 + 0x3C, 0);
      wr16(kR0 + 0x15C, 0x77);
    });
    // Step 6 of the same pass counted +0x15C down first.
    const bool acts = c > 10 && (c - 10) % 5 == 0;
    const i32 k = 30 - c < 6 ? 5 : 30 - c;
    EXPECT_EQ(rd16(kR0 + 0x15C), acts ? k : 0x76);
    EXPECT_EQ(static_cast<i16>(rd16(kR0 + 0x15E)), acts ? std::min(0x800 / k, 0x222) : 0);
  }
}

// Its gates, each way: +0xCA, Q's byte +0x19, the window flag +0x135 and Q's
// byte +0x2D against the count. Past all four the angle step is cleared and
// the body leaves by its jump; the charges are the placed layout's (the head
// to 0x370400, then the gates' blocks 3, 2, 4 and the clear's 3).
TEST_F(Pair, CaseBodyOfTheFifthCountsChargesByItsGates) {
  const struct {
    const char* what;
    u16 ca;
    u8 q19, window, q2d;
    u64 head, gates;
    bool cleared;
  } cases[] = {
      {"+0xCA of 0", 0, 1, 0, 5, 4, 0, false},
      {"Q+0x19 of 0", 1, 0, 0, 5, 4, 3, false},
      {"in the window", 1, 1, 1, 5, 4, 3 + 2, false},
      {"Q+0x2D above the count", 1, 1, 0, 11, 4, 3 + 2 + 4, false},
      {"Q+0x2D at the count: the step cleared", 1, 1, 0, 10, 4, 3 + 2 + 4 + 3, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&k] {
      ram(kR0 + 0x11E)[0] = 5;
      wr16(kR0 + 0xC4, 10);
      wr16(kR0 + 0xCA, k.ca);
      ram(kR0 + 0x135)[0] = k.window;
      ram(kQ + 0x19)[0] = k.q19;
      ram(kQ + 0x2D)[0] = k.q2d;
      ram(kQ + 0x2C)[0] = 10;
      ram(kQ + 0x18)[0] = 30;
      wr16(kR0 + 0x15C, 0x77);
      wr16(kR0 + 0x15E, 0x1234);
    });
    EXPECT_EQ(harness::own_cycles(kPair, 0x3703F0, 0x370400, s).own, k.head);
    EXPECT_EQ(harness::own_cycles(kPair, 0x370400, 0x370430, s).own, k.gates);
    // Step 6 of the same pass counted +0x15C down first.
    EXPECT_EQ(rd16(kR0 + 0x15C), k.cleared ? 0u : 0x76u);
    EXPECT_EQ(rd16(kR0 + 0x15E), k.cleared ? 0u : 0x1234u);
  }
}

// The same body by its other inputs: Q's byte +0x18 unsigned, k at its bound 6, a negative count, and the
// window test taken while +0xCA is set.
TEST_F(Pair, CaseBodyOfTheFifthCountsByItsBytesAndAngle) {
  const struct {
    const char* what;
    i16 c;
    u8 q2c, q18;
    u16 ca;
    u8 q19, q2d;
    bool acts;
    i32 k;
  } cases[] = {
      {"Q+0x18 of 0x90: k = 129", 15, 10, 0x90, 0, 0, 0, true, 129},
      {"k = 6 stays 6", 25, 10, 31, 0, 0, 0, true, 6},
      {"k below 0 counts as 5", 15, 10, 12, 0, 0, 0, true, 5},
      {"a negative count is not past Q+0x2C", -5, 0, 30, 0, 0, 0, false, 0},
      {"+0xCA set, Q+0x19 clear", 15, 10, 30, 1, 0, 0, true, 15},
      {"+0xCA set, the count below Q+0x2D", 15, 10, 30, 1, 1, 20, true, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    call([&k] {
      ram(kR0 + 0x11E)[0] = 5;
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      ram(kQ + 0x2C)[0] = k.q2c;
      ram(kQ + 0x18)[0] = k.q18;
      ram(kQ + 0x19)[0] = k.q19;
      ram(kQ + 0x2D)[0] = k.q2d;
      wr16(kR0 + 0xCA, k.ca);
      wr16(kR0 + 0x44, 0x0800);
      wr16(kR0 + 0x3C, 0);
      wr16(kR0 + 0x15C, 0x77);
    });
    EXPECT_EQ(rd16(kR0 + 0x15C), k.acts ? static_cast<u16>(k.k) : 0x76u);
    EXPECT_EQ(static_cast<i16>(rd16(kR0 + 0x15E)), k.acts ? std::min(0x800 / k.k, 0x222) : 0);
  }
}

// The same body by the fold +0x40 against 0x5556, the sign of the turn, Q's byte +0x2D past 0x80 and a count of
// -0x8000. +0x15E holds 0x1234 before, so a clear shows; step 6 has added it to +0x3C before the body, and +0x44
// is set 0x800 past that (or, turning back, 0x800 short of it).
TEST_F(Pair, CaseBodyOfTheFifthCountsByTheFoldAndSigns) {
  const struct {
    const char* what;
    i16 c;
    u16 ca;
    u8 q19, q2d;
    u16 f3c, f44;
    u16 want15c, want15e;
  } cases[] = {
      {"+0x40 of 0x5555 acts", 15, 0, 0, 0, 0x5555, 0x6F89, 15, 0x800 / 15},
      {"+0x40 at 0x5556 waits", 15, 0, 0, 0, 0x5556, 0x6F8A, 0x76, 0x1234},
      {"turning back: -0x800 over 15", 15, 0, 0, 0, 0x800, 0x1234, 15, static_cast<u16>(-(0x800 / 15))},
      {"Q+0x2D of 0x90 above the count", 15, 1, 1, 0x90, 0, 0x1A34, 15, 0x800 / 15},
      {"a count of -0x8000 below Q+0x2D, not past Q+0x2C", -0x8000, 1, 1, 20, 0, 0x1A34, 0x76, 0x1234},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    call([&k] {
      ram(kR0 + 0x11E)[0] = 5;
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      ram(kQ + 0x2C)[0] = 10;
      ram(kQ + 0x18)[0] = 30;
      ram(kQ + 0x19)[0] = k.q19;
      ram(kQ + 0x2D)[0] = k.q2d;
      wr16(kR0 + 0xCA, k.ca);
      wr16(kR0 + 0x3A, 0);
      wr16(kR0 + 0x3C, k.f3c);  // +0x40 is the fold of +0x3C - +0x3A
      wr16(kR0 + 0x44, k.f44);
      wr16(kR0 + 0x15C, 0x77);
      wr16(kR0 + 0x15E, 0x1234);
    });
    EXPECT_EQ(rd16(kR0 + 0x40), k.f3c);
    EXPECT_EQ(rd16(kR0 + 0x15C), k.want15c);
    EXPECT_EQ(rd16(kR0 + 0x15E), k.want15e);
    EXPECT_EQ(rd16(kR0 + 0x3C), static_cast<u16>(k.f3c + 0x1234));
  }
}

// Body 0x3705C0 hands the angle routine the low halves of +0x114 - +0x524 and +0x110 - +0x51C, sign-extended.
TEST_F(Pair, CaseBodyTowardTheDirectionAsksWithSignedHalves) {
  harness::script(kAtan, {.v0 = 0x1400});
  const harness::Outcome o = call([] {
    ram(kR0 + 0x11E)[0] = 9;
    wr32(kDistance, 0x500);
    wr16(kR0 + 0x1A, 0x1000);
    wr16(kR0 + 0xC4, 2);
    ram(kQ + 0x18)[0] = 4;
    wr32(kR0 + 0x114, 0x18000);
    wr32(kR0 + 0x524, 0);
    wr32(kR0 + 0x110, 0x10);
    wr32(kR0 + 0x51C, 0x260);
  });
  ASSERT_EQ(after_setup(o), (std::vector<u32>{kAtan}));
  EXPECT_EQ(o.calls[2].a[0], sx(0xFFFF8000u));
  EXPECT_EQ(o.calls[2].a[1], sx(static_cast<u32>(-0x250)));
  EXPECT_EQ(rd16(kR0 + 0x3C), 0x1200u);
}

TEST_F(Pair, CaseBodyWithTheGateSetsUpTheAngleStep) {
  const harness::Outcome o = call([] {
    ram(kR0 + 0x11E)[0] = 2;
    wr16(kR1 + 0x164, 1);
    ram(kR0 + 0x118)[0] = 1;
    wr16(kR0 + 0xC8, 3);
    wr16(kR0 + 0x3A, 0x3000);
    wr16(kR0 + 0x3C, 0x1000);
    ram(kQ + 0x2C)[0] = 6;
    wr16(kR0 + 0xC4, 2);
  });
  EXPECT_TRUE(after_setup(o).empty());
  EXPECT_EQ(rd16(kR0 + 0x15C), 4u);
  EXPECT_EQ(rd16(kR0 + 0x15E), std::min(0x2000 / 4, 0x9F4));
  EXPECT_EQ(ram(kR0 + 0x11E)[0], 0xEu);
}

// Bodies 0x3705C0 and 0x370698 divide by Q's byte +0x18, which may be 0: the BREAK is reported.
TEST_F(Pair, CaseBodiesDividingByTheCatalogByte) {
  testsupport::StderrCapture cap;
  harness::script(kAtan, {.v0 = 0x0400});
  const harness::Outcome o = call([] {
    ram(kR0 + 0x11E)[0] = 9;
    wr32(kDistance, 0x500);
    wr16(kR0 + 0x1A, 0x0100);
    wr16(kR0 + 0xC4, 3);
    ram(kR1 + 0x11E)[0] = 10;
    wr16(kR1 + 0xC4, 0);
    wr16(kR1 + 0x44, 0x2000);
  });
  EXPECT_EQ(after_setup(o), (std::vector<u32>{kAtan}));
  EXPECT_EQ(ram(kR0 + 0x126)[0], 1u);
  EXPECT_EQ(ram(kR1 + 0x126)[0], 1u);
  bool r0 = false, r1 = false;
  for (const std::string& l : cap.lines()) {
    r0 = r0 || l.find("0x0037066C") != std::string::npos;
    r1 = r1 || l.find("0x00370704") != std::string::npos;
  }
  EXPECT_TRUE(r0);
  EXPECT_TRUE(r1);
}

// ---- loop B ---------------------------------------------------------------------------------------

TEST_F(Pair, WindowFlagAndTheCodeWordBits) {
  const struct {
    const char* what;
    u16 force, c;
    u8 b19, b1a;
    u32 flags;  // Q's word +0x24
    u16 h;      // the current history entry
    u32 code;
    u8 window;
    u16 d2;
  } cases[] = {
      {"outside, no flag bits", 0, 2, 3, 5, 0, 0x0001, 0, 0, 0},
      {"inside clears +0xD2", 0, 4, 3, 5, 0x100, 0x0002, 0x3129, 1, 0},
      {"forced inside", 1, 9, 3, 5, 0x100, 0x0001, 0x1952, 1, 0},
      {"outside keeps the bits", 0, 6, 3, 5, 0x100, 0x0003, 0x2829, 0, 0x08},
      {"d = 0 under 0x100", 0, 6, 3, 5, 0x100, 0x0000, 0x842, 0, 0},
      {"0x40 decides before 0x100", 0, 6, 3, 5, 0x140, 0x0004, 0x1052, 0, 0x10},
      // The window bytes unsigned, the count signed.
      {"a negative count is outside", 0, 0xFFFF, 3, 5, 0, 0x0001, 0, 0, 0},
      {"a window from 0x90", 0, 0x20, 0x90, 0xA0, 0, 0x0001, 0, 0, 0},
      {"a window up to 0x90", 0, 0x20, 3, 0x90, 0, 0x0001, 0, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    call([&k] {
      for (const u32 r : {kR0, kR1}) {
        wr16(r + 0x100, k.force);
        wr16(r + 0xC4, k.c);
        wr16(r + 0x43C, k.h);
      }
      ram(kQ + 0x19)[0] = k.b19;
      ram(kQ + 0x1A)[0] = k.b1a;
      wr32(kQ + 0x24, k.flags);
    });
    EXPECT_EQ(ram(kR0 + 0x135)[0], k.window);
    EXPECT_EQ(rd32(kR0 + 0xCC), k.code);
    EXPECT_EQ(rd16(kR0 + 0xD2), k.d2);
  }
}

TEST_F(Pair, WindowStateAndTheFlagOfItsLastCounts) {
  const struct {
    i16 c;
    u8 q2a, q2c, q2d;
    u16 ca;
    u32 flags;
    u8 state, flag139;
  } cases[] = {{3, 0, 4, 8, 0, 0, 0, 0},   {4, 0, 4, 8, 1, 0, 1, 1},   {8, 1, 4, 8, 0, 0, 2, 0},
               {9, 1, 4, 8, 0, 0, 0, 0},   {1, 0, 2, 2, 1, 0, 0, 1},   {0, 0, 2, 2, 1, 0, 0, 0},
               {3, 0, 2, 2, 1, 0, 0, 0},   {7, 0, 10, 12, 1, 0, 0, 1}, {6, 0, 10, 12, 1, 0, 0, 0},
               {10, 0, 10, 12, 1, 0, 1, 1}, {11, 0, 10, 12, 1, 0, 1, 0}, {10, 0, 10, 12, 0, 0, 1, 0},
               {0, 0, 10, 12, 0, 4, 0, 1},
               // Q's +0x2C of 3 gives a start of 0; a negative count; a window up to 0x90.
               {0, 0, 3, 5, 1, 0, 0, 1},   {-1, 0, 10, 12, 1, 0, 0, 0}, {0x20, 0, 0, 0x90, 0, 0, 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << " " << int{k.q2c} << " " << k.ca << " " << k.flags);
    call([&k] {
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      wr16(kR0 + 0xCA, k.ca);
      ram(kQ + 0x2A)[0] = k.q2a;
      ram(kQ + 0x2C)[0] = k.q2c;
      ram(kQ + 0x2D)[0] = k.q2d;
      wr32(kQ + 0x24, k.flags);
    });
    EXPECT_EQ(ram(kR0 + 0x13C)[0], k.state);
    EXPECT_EQ(ram(kR0 + 0x139)[0], k.flag139);
  }
}

TEST_F(Pair, EndOfTheWindowSetsOneOfTheFlagBytes) {
  const struct {
    const char* what;
    i16 c, d6;
    u8 b11d, bf3, bd5;
    i16 fc;
    u32 cc;
    u8 f136, f137;
  } cases[] = {{"+0xF3 clear", 5, -1, 0, 0, 0, 0, 4, 1, 0},        {"+0xFC at 4", 5, -1, 0, 1, 9, 4, 4, 1, 0},
               {"+0xD5 at 9", 5, -1, 0, 1, 9, 0, 0, 0, 1},         {"bit 2 of +0xCC clear", 5, -1, 0, 1, 0, 0, 0, 1, 0},
               {"bit 2 of +0xCC set", 5, -1, 0, 1, 0, 0, 4, 0, 1}, {"+0xD6 not -1", 5, 0, 0, 0, 0, 0, 0, 0, 0},
               {"a count of 1", 1, -1, 0, 0, 0, 0, 0, 0, 0},        {"+0x11D at 2", 5, -1, 2, 0, 0, 0, 0, 0, 0},
               {"before the end", 4, -1, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    call([&k] {
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      ram(kQ + 0x1A)[0] = k.c == 1 ? 1 : 5;
      wr16(kR0 + 0xD6, static_cast<u16>(k.d6));
      ram(kR0 + 0x11D)[0] = k.b11d;
      ram(kR0 + 0xF3)[0] = k.bf3;
      ram(kR0 + 0xD5)[0] = k.bd5 ? k.bd5 : 0xFF;
      wr16(kR0 + 0xFC, static_cast<u16>(k.fc));
      wr32(kR0 + 0xCC, k.cc);
      ram(kR0 + 0x12A)[0] = 3;
      wr32(0x5005E0 + 4 * 8, 0x3712B4);  // selector 9 of 0x371258: the body that does nothing
    });
    EXPECT_EQ(ram(kR0 + 0x136)[0], k.f136);
    EXPECT_EQ(ram(kR0 + 0x137)[0], k.f137);
    EXPECT_EQ(ram(kR0 + 0x12A)[0], k.f137 ? 0u : 3u);
  }
}

TEST_F(Pair, TheCodeWordFromTheCatalogHalfword) {
  const struct {
    u8 b11a, b12c;
    u16 h, q04;
    u32 cc;
  } cases[] = {{0, 0, 2, 0x0118, 0x77},          {1, 0, 4, 0x0118, 0x1052},     {1, 0, 1, 0x0118, 0x2829},
               {1, 0, 2, 0x0018, 0x18},          {1, 0, 2, 0x8118, 0xFFFF8100u}, {1, 1, 2, 0x8118, 0xFFFF8118u},
               {1, 0, 0x12, 0x0008, 0x8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.b11a} << " " << int{k.b12c} << " " << k.h << " " << k.q04);
    call([&k] {
      ram(kR0 + 0x11A)[0] = k.b11a;
      ram(kR0 + 0x12C)[0] = k.b12c;
      wr16(kR0 + 0x43C, k.h);
      wr16(kQ + 0x04, k.q04);
      wr32(kR0 + 0xCC, 0x77);
      wr16(kR0 + 0xC4, 3);  // outside Q's empty window: +0xD2 follows +0xCC
    });
    EXPECT_EQ(rd32(kR0 + 0xCC), k.cc);
    EXPECT_EQ(rd16(kR0 + 0xD2), k.cc & 0x18);
  }
}

// The code word's tests of d with Q's flag 0x40: with +0x12C set, 4 and 5
// branch at the block's third word, 2 at its fifth; without, the block is
// not reached.
TEST_F(Pair, TheCodeWordsTestsOwnCharges) {
  const struct {
    u8 b12c;
    u16 h;
    u64 own;
  } cases[] = {{1, 4, 4}, {1, 5, 4}, {1, 2, 7}, {0, 4, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.b12c} << " " << k.h);
    const harness::Setup s = setup([&k] {
      ram(kR0 + 0x11A)[0] = 1;
      ram(kR0 + 0x12C)[0] = k.b12c;
      wr16(kR0 + 0x43C, k.h);
      wr16(kQ + 0x04, 0x8118);
      wr32(kQ + 0x24, 0x40);
      wr32(kR0 + 0xCC, 0x77);
      wr16(kR0 + 0xC4, 3);
    });
    EXPECT_EQ(harness::own_cycles(kPair, 0x3709F8, 0x370A1C, s).own, k.own);
  }
}

// With Q's flag 0x40 the code word comes from d alone: 1 (and 2 under +0x12C) to 0x2829, 4 (and 5 under +0x12C)
// to 0x1052; every other d, 0 among them, leaves +0xCC. Without it d - 1 indexes the table of 9 words; d = 10 is
// past it (the word after the table names another store, so a read past it shows).
TEST_F(Pair, TheCodeWordByDAlone) {
  const struct {
    u8 b12c;
    u32 flags;
    u16 h;
    u32 cc;
  } cases[] = {{0, 0x40, 1, 0x2829}, {0, 0x40, 4, 0x1052}, {0, 0x40, 2, 0x77},    {0, 0x40, 0, 0x77},
               {1, 0x40, 1, 0x2829}, {1, 0x40, 2, 0x2829}, {1, 0x40, 3, 0x77},    {1, 0x40, 4, 0x1052},
               {1, 0x40, 5, 0x1052}, {1, 0x40, 6, 0x77},   {1, 0x40, 0, 0x77},    {0, 0x100, 9, 0x842},
               {0, 0x100, 10, 0x842}, {0, 0x100, 1, 0x1952}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.b12c} << " " << k.flags << " " << k.h);
    call([&k] {
      ram(kR0 + 0x12C)[0] = k.b12c;
      wr16(kR0 + 0x43C, k.h);
      wr32(kQ + 0x24, k.flags);
      wr32(kCodeTable + 4 * 9, 0x370AC8);
      wr32(kR0 + 0xCC, 0x77);
      wr16(kR0 + 0xC4, 3);  // outside Q's empty window: +0xD2 follows +0xCC
    });
    EXPECT_EQ(rd32(kR0 + 0xCC), k.cc);
    EXPECT_EQ(rd16(kR0 + 0xD2), k.cc & 0x18);
  }
}

// Outside the window the final +0xD2 is +0xCC's bits 0x18 while the fold +0x40 is below 0x4000, else 0.
TEST_F(Pair, TheFinalPlusD2ByTheFoldPlus40) {
  for (const u16 fold : {u16{0x3FFF}, u16{0x4000}}) {
    SCOPED_TRACE(fold);
    call([fold] {
      wr16(kR0 + 0x3A, 0x1000);
      wr16(kR0 + 0x3C, static_cast<u16>(0x1000 + fold));
      wr32(kR0 + 0xCC, 0x77);
      wr16(kR0 + 0xC4, 3);
    });
    EXPECT_EQ(rd16(kR0 + 0x40), fold);
    EXPECT_EQ(rd32(kR0 + 0xCC), 0x77u);
    EXPECT_EQ(rd16(kR0 + 0xD2), fold < 0x4000 ? 0x10u : 0u);
  }
}

TEST_F(Pair, TheCountdownOfPlus16EAndItsPartner) {
  const struct {
    i16 c16e;
    u16 force;
    i16 after;
    u16 c16c;
  } cases[] = {{3, 0, 2, 9}, {1, 0, 0, 0}, {-2, 0, 0, 0}, {0, 0, 0, 0}, {3, 1, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c16e << " " << k.force);
    call([&k] {
      wr16(kR0 + 0x16E, static_cast<u16>(k.c16e));
      wr16(kR0 + 0x16C, 9);
      wr16(kR0 + 0x100, k.force);
      wr16(kR0 + 0xC4, 3);
    });
    EXPECT_EQ(static_cast<i16>(rd16(kR0 + 0x16E)), k.after);
    EXPECT_EQ(rd16(kR0 + 0x16C), k.c16c);
  }
}

// Loop B counts +0x14E down while it is positive as a signed halfword.
TEST_F(Pair, TheCountdownOfPlus14E) {
  const struct {
    u16 c14e, after;
  } cases[] = {{5, 4}, {1, 0}, {0, 0}, {0xFFFD, 0xFFFD}, {0x8000, 0x8000}, {0x7FFF, 0x7FFE}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c14e);
    call([&k] {
      wr16(kR0 + 0x14E, k.c14e);
      wr16(kR1 + 0x14E, 0x8001);
    });
    EXPECT_EQ(rd16(kR0 + 0x14E), k.after);
    EXPECT_EQ(rd16(kR1 + 0x14E), 0x8001u);
  }
}

// +0x16A counts down as an unsigned halfword; a result negative as a signed one is cleared.
TEST_F(Pair, TheCountdownOfPlus16A) {
  const struct {
    u16 c16a, after;
  } cases[] = {{3, 2}, {1, 0}, {0, 0}, {0x8000, 0x7FFF}, {0x8001, 0}, {0xFFFF, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c16a);
    call([&k] { wr16(kR0 + 0x16A, k.c16a); });
    EXPECT_EQ(rd16(kR0 + 0x16A), k.after);
  }
}

TEST_F(Pair, TheCountdownOfPlus160WaitsWhilePlus162IsHigh) {
  const struct {
    u16 c162, c160, h;
    u16 c162_after, c160_after;
    u8 b131 = 0;
  } cases[] = {{40, 5, 0, 39, 5}, {31, 5, 0, 30, 4}, {0, 5, 0x20, 0, 1}, {0, 2, 0x20, 0, 0},
               {0, 5, 0x10, 0, 3}, {0, 0, 0x20, 0, 0},
               // 31 after the step still waits; one gone negative as a halfword is cleared.
               {32, 5, 0, 31, 5}, {0x9000, 5, 0, 0, 4},
               // +0x131 clears a running +0x162, so +0x160 counts at once.
               {40, 5, 0, 0, 4, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c162 << " " << k.c160 << " " << k.h);
    call([&k] {
      wr16(kR0 + 0x162, k.c162);
      wr16(kR0 + 0x160, k.c160);
      wr16(kR0 + 0x43C, k.h);
      ram(kR0 + 0x131)[0] = k.b131;
    });
    EXPECT_EQ(rd16(kR0 + 0x162), k.c162_after);
    EXPECT_EQ(rd16(kR0 + 0x160), k.c160_after);
  }
}

TEST_F(Pair, FollowUpCallsByTheRecordsBytes) {
  const struct {
    const char* what;
    u8 b131, b11f, b134, bf7;
    u16 ca;
    i16 e0, c8;
    u32 state;
    std::vector<u32> calls;  // R0's, then R1's (R1 with nothing set)
  } cases[] = {
      {"+0x131", 1, 0, 0, 0, 0, 0, 0, 0, {kSetAllB}},
      {"+0x11F", 0, 1, 0, 0, 0, -1, 10, 0, {}},
      {"+0x134 with +0xF7 clear, state 1", 0, 0, 1, 0, 0, 0, 0, 1, {kSetAllA}},
      {"+0x134 with +0xF7 clear, state 3", 0, 0, 1, 0, 0, 0, 0, 3, {}},
      {"+0x134 with +0xF7 set", 0, 0, 1, 1, 0, 0, 0, 1, {}},
      {"W near the end", 0, 0, 1, 0, 1, 0, 0, 0, {kSetAllA}},
      {"E", 0, 0, 0, 0, 0, -1, 10, 0, {kSetOne}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = call([&k] {
      ram(kR0 + 0x131)[0] = k.b131;
      ram(kR0 + 0x11F)[0] = k.b11f;
      ram(kR0 + 0x134)[0] = k.b134;
      ram(kR0 + 0xF7)[0] = k.bf7;
      wr16(kR0 + 0xCA, k.ca);
      wr16(kR0 + 0xE0, static_cast<u16>(k.e0));
      wr16(kR0 + 0xC8, static_cast<u16>(k.c8));
      wr16(kR0 + 0xC4, 5);
      ram(kQ + 0x2C)[0] = 10;
      ram(kQ + 0x28)[0] = 11;
      wr32(kState, k.state);
      wr16(kR0 + 0x16A, 3);
    });
    EXPECT_EQ(after_setup(o), k.calls);
    for (size_t i = 2; i < o.calls.size(); ++i) EXPECT_EQ(o.calls[i].a[0], kR0);
    EXPECT_EQ(rd16(kR0 + 0x16A), k.b131 ? 0u : 2u);
  }
}

// W: with +0x134 and +0xCA set, 0x3630D0 while Q's byte +0x2C (unsigned) is less than 8 past the count and Q's
// byte +0x28 below 12.
TEST_F(Pair, FollowUpCallWNearTheEndByItsBounds) {
  const struct {
    const char* what;
    i16 c;
    u8 q2c, q28;
    bool calls;
  } cases[] = {{"7 before the end", 5, 12, 11, true},       {"8 before the end", 5, 13, 11, false},
               {"8 before an end of 0x90", 0x88, 0x90, 11, false}, {"7 before an end of 0x90", 0x89, 0x90, 11, true},
               {"Q+0x28 at 12", 5, 12, 12, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = call([&k] {
      ram(kR0 + 0x134)[0] = 1;
      wr16(kR0 + 0xCA, 1);
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      ram(kQ + 0x2C)[0] = k.q2c;
      ram(kQ + 0x28)[0] = k.q28;
    });
    EXPECT_EQ(after_setup(o), k.calls ? std::vector<u32>{kSetAllA} : std::vector<u32>{});
    if (k.calls) {
      EXPECT_EQ(o.calls[2].a[0], kR0);
      EXPECT_EQ(o.calls[2].a[1], 10u);
    }
  }
}

TEST_F(Pair, TheOtherRecordsByteClearsPlus16A) {
  call([] {
    ram(kR0 + 0x131)[0] = 1;
    wr16(kR1 + 0x16A, 5);
    wr16(kR1 + 0xD2, 0x18);
  });
  EXPECT_EQ(rd16(kR1 + 0x16A), 0u);
}

TEST_F(Pair, TheTableFlagOfPlus124) {
  const struct {
    const char* what;
    i16 f28, f2a;
    u32 a, b, cw;
    u16 flag;
  } cases[] = {{"0x12 with 0x1D and B not 4", 0x12, 0, 0x1D, 3, 0, 1},
               {"0x12 with 0x1D and B 4", 0x12, 0x1D, 0x1D, 4, 0, 0},
               {"0x1D with 0x13 and C not 4", 0, 0x1D, 0x13, 4, 5, 1},
               {"0x1D with 0x13 and C 4", 0, 0x1D, 0x13, 0, 4, 0},
               {"neither", 0x11, 0x1C, 0x1D, 0, 0, 0},
               {"0x12 with A not 0x1D", 0x12, 0, 0x13, 3, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = call([&k] {
      wr16(kR0 + 0x28, static_cast<u16>(k.f28));
      wr16(kR0 + 0x2A, static_cast<u16>(k.f2a));
      wr16(kR0 + 0x1E, 1);  // row 1
      wr16(kR0 + 0x02, 1);  // k2 = 1
      wr16(kR0 + 0x00, 0);  // k0 = 0
      wr32(kRows + 0x60 + 0x30, k.a);
      wr32(kRows + 0x64 + 0x30, k.b);
      wr32(kRows + 0x64, k.cw);
      wr16(kR0 + 0x124, 7);
    });
    EXPECT_EQ(rd16(kR0 + 0x124), k.flag);
    EXPECT_TRUE(after_setup(o).empty());
  }
}

// Negative halves +0x1E, +0x02 and +0x00 index the rows below 0x440940; B's the last product, so its HI is left.
TEST_F(Pair, TheTableFlagOfPlus124AtNegativeIndices) {
  const struct {
    const char* what;
    i16 f28, f2a;
    u32 a, b, cw;
    u16 flag;
  } cases[] = {{"0x12 with 0x1D and B not 4", 0x12, 0, 0x1D, 3, 4, 1}, {"0x1D with 0x13 and C 4", 0, 0x1D, 0x13, 4, 4, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = call([&k] {
      for (const u32 r : {kR0, kR1}) {
        wr16(r + 0x28, static_cast<u16>(k.f28));
        wr16(r + 0x2A, static_cast<u16>(k.f2a));
        wr16(r + 0x1E, static_cast<u16>(-1));  // row -1
        wr16(r + 0x02, static_cast<u16>(-1));  // k2 = -1
        wr16(r + 0x00, static_cast<u16>(-2));  // k0 = -2
        wr16(r + 0x124, 7);
      }
      wr32(kRows - 0x60 - 0x30, k.a);
      wr32(kRows - 0x60 - 0x30 + 4, k.b);
      wr32(kRows - 0x60 - 0x60 + 4, k.cw);
    });
    EXPECT_EQ(rd16(kR0 + 0x124), k.flag);
    EXPECT_EQ(rd16(kR1 + 0x124), k.flag);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-0x60)));
    EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
  }
}

TEST_F(Pair, AWordOfTheCaseTableWithoutAnEntryIsAMiss) {
  const harness::Setup s = setup([] {
    ram(kR0 + 0x11E)[0] = 3;
    wr32(kCaseTable + 12, 0x370184);
  });
  EXPECT_TRUE(halts_missing(kPair, s, 0x370184));
}

// ---- the sweeps -----------------------------------------------------------------------------------

harness::Setup sweep_setup() {
  return {.init =
              [](EeContext& c) {
                base_fixture();
                wr32(kSp + 0, kR0);
                wr32(kSp + 4, kR1);
                wr64(kSp + 0xA0, 0x1000);  // ra in the frame
                wr64(kSp + 0x90, 0);
                pair_registers(c);
                c.gpr[s5].lo = kR0;
                c.gpr[s7].lo = kR1;
                c.gpr[fp].lo = 0;
                c.gpr[a3].lo = kQ;
                c.gpr[s2].lo = kFracX;
                c.gpr[s3].lo = kFracZ;
                c.gpr[s4].lo = 0x7FFF;
                c.gpr[s1].lo = 0x7FFF;
              },
          .max_dispatches = 1000,
          .writes = kWrites,
          .frame = 0xB0};
}

TEST_F(Pair, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> head = harness::entries_in<M>({{kPair, kHeadEnd}});
  EXPECT_EQ(head.size() - 1, 12u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(head, sweep_setup())));
  const std::vector<u32> rest = harness::entries_in<V>({{kHeadEnd, kRestEnd}});
  EXPECT_EQ(rest.size() - 1, 40u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(rest, sweep_setup())));
}

}  // namespace
