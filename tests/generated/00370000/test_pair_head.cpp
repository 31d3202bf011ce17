// The head of the pair update 0x36FB40 (unit 0x36C000, with unit 0x370000
// real) at the values that tell its loads, compares, products and shifts
// apart: counts and halfwords with the top bit set, catalog bytes of 0x80 and
// more, the distance at its limit, and negative products and accumulators.
// The angle routines of unit 0x354000 are recording stubs with scripted
// answers.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/00370000/pair_fixture.h"
#include "tests/generated/00370000/pair_idle.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using u14_pair::after_setup;
using u14_pair_idle::kDistance;
using u14_pair_idle::kFracX;
using u14_pair_idle::kP;
using u14_pair_idle::kQ;

constexpr u32 kSin = 0x357F18, kCos = 0x357F58;
constexpr u32 kStream = 0x4A0000;

class PairHead : public u14_pair::Pair {
 protected:
  void SetUp() override {
    Pair::SetUp();
    harness::clear_scripts();
  }
  void TearDown() override { harness::clear_scripts(); }
};

// What the head [0x36FB40, 0x370000) charges: the frame, the clearing loop and the call 37, B's idle
// pass 41, and A's pass. A's idle pass is step 1 8, step 2 7, step 3 3, step 4 4, step 5 4, step 6 11
// and the switch 4.
u64 head_own(const harness::Setup& s) { return harness::own_cycles(u14_pair::kPair, u14_pair::kPair, 0x370000, s).own; }

i32 sx16(u32 v) { return static_cast<i16>(static_cast<u16>(v)); }

// State 1 of the run (+0xF0 = 1): a count c below P's byte +0x19 waits; else d = P's +0x1A - c (1 for
// 0), the speed (g - 0x1F4) / d with g at most 0xC00, and the angle +0x3A goes to sin and cos signed.
TEST_F(PairHead, StateOneOfTheRunBySignedCountsAndUnsignedBytes) {
  const struct {
    const char* what;
    u16 c;
    u8 p19, p1a;
    u32 g;
    bool starts;
    i32 d;
    u64 pass;  // step 2 waiting 10, starting 45
  } cases[] = {
      {"a negative count is below a +0x19 of 0x90", 0xFFFF, 0x90, 0x95, 0x100, false, 0, 44},
      {"a count of 0x8F is below 0x90", 0x8F, 0x90, 0x95, 0x100, false, 0, 44},
      {"a count at 0x90, d from a +0x1A of 0x9A", 0x90, 0x90, 0x9A, 0x100, true, 10, 79},
      {"g = 0xC01 is limited to 0xC00", 12, 12, 13, 0xC01, true, 1, 79},
      {"g = 0xC00 is kept", 12, 12, 13, 0xC00, true, 1, 79},
      {"g = 0xBFF is kept", 12, 12, 13, 0xBFF, true, 1, 79},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSin, {.v0 = 0x5A82});
    harness::script(kCos, {.v0 = sx(0xFFFF8000u)});
    const harness::Setup s = setup([&k] {
      ram(kR0 + 0xF0)[0] = 1;
      wr16(kR0 + 0xC4, k.c);
      wr16(kR0 + 0x3A, 0x9000);
      ram(kP + 0x19)[0] = k.p19;
      ram(kP + 0x1A)[0] = k.p1a;
      wr32(kR0 + 0xE8, 0x1111);
      wr32(kR0 + 0xEC, 0x2222);
      wr32(kDistance, k.g);
    });
    const harness::Outcome o = harness::checked_run(u14_pair::kPair, s);
    EXPECT_EQ(head_own(s), 78 + k.pass);
    if (!k.starts) {
      EXPECT_TRUE(after_setup(o).empty());
      EXPECT_EQ(ram(kR0 + 0xF0)[0], 1u);
      EXPECT_EQ(ram(kR0 + 0x11D)[0], 0u);
      EXPECT_EQ(rd32(kR0 + 0xE8), 0x1111u);
      EXPECT_EQ(rd32(kR0 + 0xEC), 0x2222u);
      continue;
    }
    ASSERT_EQ(after_setup(o), (std::vector<u32>{kSin, kCos}));
    EXPECT_EQ(o.calls[2].a[0], sx(0xFFFF9000u));
    EXPECT_EQ(o.calls[3].a[0], sx(0xFFFF9000u));
    const i32 g = k.g > 0xC00 ? 0xC00 : static_cast<i32>(k.g);
    const i32 speed = sx16(static_cast<u32>((g - 0x1F4) / k.d));
    EXPECT_EQ(ram(kR0 + 0xF0)[0], 2u);
    EXPECT_EQ(ram(kR0 + 0x11D)[0], 2u);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xE8)), 0x5A82 * speed / 0x7FFF);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xEC)), -0x8000 * speed / 0x7FFF);
    EXPECT_EQ(rd32(kR0 + 4), 0u);
  }
}

// State 2: the run moves while the count c is below P's byte +0x1A, both as the routine reads them.
TEST_F(PairHead, StateTwoEndsAtPsUnsignedByteBySignedCount) {
  const struct {
    u16 c;
    bool ends;
    u64 pass;  // step 2 moving 20, ending 26
  } cases[] = {{0xFFFF, false, 54}, {0x8000, false, 54}, {0x8F, false, 54}, {0x90, true, 60}, {0x7FFF, true, 60}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c);
    harness::reset_run();
    const harness::Setup s = setup([&k] { u14_pair::run_state_two(k.c, 0x90); });
    const harness::Outcome o = harness::checked_run(u14_pair::kPair, s);
    EXPECT_EQ(head_own(s), 78 + k.pass);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), k.ends ? 1000 : 70);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), k.ends ? 2000 : 207);
    EXPECT_EQ(ram(kR0 + 0xF0)[0], k.ends ? 0u : 2u);
    EXPECT_EQ(rd32(kR0 + 0xE8), k.ends ? 0u : static_cast<u32>(-30));
    EXPECT_EQ(rd32(kR0 + 0xEC), k.ends ? 0u : 7u);
    EXPECT_TRUE(after_setup(o).empty());
  }
}

// Step 3 (+0xFE set): a negative +0xE4 skips it; its steps +0x106 and +0x10A are signed, and so is
// the threshold +0x102 whose negation the height +8 is compared with.
TEST_F(PairHead, StepThreeBySignedHalfwords) {
  const struct {
    const char* what;
    u16 e4, f106, f10a, f102;
    i32 y;
    i16 v;
    bool moves, stops;
    i32 y_after;
    u64 pass;  // step 1 3, 8 or 11; step 3 5 to step 4, 15 or 20 on, 38 to its stop; step 4 0 past step 3
  } cases[] = {
      {"+0xE4 negative: no step", 0x8000, 3, 5, 10, -20, -10, false, false, -20, 38},
      {"a negative x step and a positive z step", 0, 0xFFFD, 5, 10, -20, -10, true, false, -24, 52},
      {"a negative threshold: -14 is below 10", 0, 0xFFFD, 5, 0xFFF6, -20, 0, true, false, -14, 57},
      {"a threshold of 14: -14 is not below -14", 0, 0xFFFD, 5, 14, -20, 0, true, true, 0, 75},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup s = setup([&k] {
      wr16(kR0 + 0xE4, k.e4);
      wr16(kR0 + 0xFE, 1);
      wr32(kR0 + 4, 10);
      wr32(kR0 + 0xC, 20);
      wr32(kR0 + 8, static_cast<u32>(k.y));
      wr16(kR0 + 0x108, static_cast<u16>(k.v));
      wr16(kR0 + 0x102, k.f102);
      wr16(kR0 + 0x106, k.f106);
      wr16(kR0 + 0x10A, k.f10a);
      wr16(kR0 + 0xFC, 4);
      wr32(kR0 + 0x51C, 500);
      wr32(kR0 + 0x524, 600);
    });
    const harness::Outcome o = harness::checked_run(u14_pair::kPair, s);
    EXPECT_EQ(head_own(s), 78 + k.pass);
    EXPECT_TRUE(after_setup(o).empty());
    if (k.stops) {
      EXPECT_EQ(rd32(kR0 + 4), 500u);
      EXPECT_EQ(rd32(kR0 + 0xC), 600u);
      EXPECT_EQ(rd16(kR0 + 0xFE), 0u);
      EXPECT_EQ(ram(kR0 + 0x136)[0], 1u);
      EXPECT_EQ(rd16(kR0 + 0x106), 0u);
      EXPECT_EQ(rd16(kR0 + 0x10A), 0u);
    } else {
      EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), k.moves ? 10 + sx16(k.f106) : 10);
      EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), k.moves ? 20 + sx16(k.f10a) : 20);
      EXPECT_EQ(rd16(kR0 + 0xFE), 1u);
      EXPECT_EQ(ram(kR0 + 0x136)[0], 0u);
      EXPECT_EQ(rd16(kR0 + 0x106), k.f106);
      EXPECT_EQ(rd16(kR0 + 0x10A), k.f10a);
    }
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 8)), k.y_after);
  }
}

// Step 4: Q's signed +0x16 times sin and cos of the signed angle +0x1A, over 0x7FFF toward zero, into the
// accumulators; each moves its coordinate by its arithmetic shift right by 8 and keeps its fraction.
TEST_F(PairHead, TheWindowedDisplacementWithNegativeProducts) {
  const struct {
    const char* what;
    u16 k;
    u64 sin, cos;
    i32 dx, dz;
    u32 fx, fz;
    u64 pass = 100;  // A's step 4 56; B's, past Q's window at its third test, 7 more
  } cases[] = {
      // X = -300: x + 2, 212 left; Z = 0x4000 * -300 / 0x7FFF = -150: z + 1, 106 left.
      {"k = -300", 0xFED4, 0x7FFF, 0x4000, 2, 1, 212, 106},
      // Z = -0x4000 * -300 / 0x7FFF = 150: z - 0, 150 left.
      {"k = -300, cos negative", 0xFED4, 0x7FFF, sx(0xFFFFC000u), 2, 0, 212, 150},
      // X = -0x7FFF * 300 / 0x7FFF = -300; Z = -0x4000 * 300 / 0x7FFF = -150.
      {"k = 300, both negative", 300, sx(0xFFFF8001u), sx(0xFFFFC000u), 2, 1, 212, 106},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSin, {.v0 = k.sin});
    harness::script(kCos, {.v0 = k.cos});
    const harness::Setup s = setup([&k] {
      ram(kQ + 0x19)[0] = 3;
      ram(kQ + 0x1A)[0] = 6;
      wr16(kQ + 0x16, k.k);
      wr16(kR0 + 0xC4, 2);
      wr16(kR1 + 0xC4, 7);
      wr16(kR0 + 0x1A, 0x9111);
      wr32(kR0 + 4, 1000);
      wr32(kR0 + 0xC, 50);
    });
    const harness::Outcome o = harness::checked_run(u14_pair::kPair, s);
    EXPECT_EQ(head_own(s), 78 + k.pass);
    ASSERT_EQ(after_setup(o), (std::vector<u32>{kSin, kCos}));
    EXPECT_EQ(o.calls[2].a[0], sx(0xFFFF9111u));
    EXPECT_EQ(o.calls[3].a[0], sx(0xFFFF9111u));
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), 1000 + k.dx);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), 50 + k.dz);
    EXPECT_EQ(rd32(kFracX), k.fx);
    EXPECT_EQ(rd32(kFracX + 8), k.fz);
    EXPECT_EQ(rd32(kFracX + 4), 0u);
    EXPECT_EQ(rd32(kFracX + 12), 0u);
  }
}

// Step 6: +0x150 and +0x154 count only while positive as signed halfwords; +0x152 and the stream
// halfword add signed, +0x16C only while positive; the shift goes along the signed angle +0x156.
TEST_F(PairHead, TheShiftOfStepSixBySignedHalfwords) {
  const struct {
    const char* what;
    u16 c150, c152, c154, stream, m;
    i32 s;
    u64 pass;  // step 6: +0x150 3 or 6, +0x154 3, 12 or 19, the shift 2 or 20
  } cases[] = {
      {"+0x150 of 0x8000 does not count", 0x8000, 40, 0, 7, 0, 0, 41},
      {"+0x152 of -40", 1, 0xFFD8, 0, 7, 0, -40, 62},
      {"+0x154 of 0x8000 does not count", 0, 40, 0x8000, 7, 0, 0, 41},
      {"a stream halfword of 7", 0, 40, 1, 7, 0, 7, 68},
      {"a negative m adds nothing", 0, 40, 1, 7, 0xFFFD, 7, 68},
      {"m of 1 adds 50", 0, 40, 1, 7, 1, 57, 75},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSin, {.v0 = 0x7FFF});
    harness::script(kCos, {.v0 = sx(0xFFFF8001u)});
    const harness::Setup s = setup([&k] {
      wr16(kR0 + 0x150, k.c150);
      wr16(kR0 + 0x152, k.c152);
      wr16(kR0 + 0x154, k.c154);
      wr32(kR0 + 0x158, kStream);
      wr16(kStream, k.stream);
      wr16(kR0 + 0x16C, k.m);
      wr16(kR0 + 0x156, 0xC321);
    });
    const harness::Outcome o = harness::checked_run(u14_pair::kPair, s);
    EXPECT_EQ(head_own(s), 78 + k.pass);
    if (k.s != 0) {
      ASSERT_EQ(after_setup(o), (std::vector<u32>{kSin, kCos}));
      EXPECT_EQ(o.calls[2].a[0], sx(0xFFFFC321u));
      EXPECT_EQ(o.calls[3].a[0], sx(0xFFFFC321u));
    } else {
      EXPECT_TRUE(after_setup(o).empty());
    }
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 4)), k.s);
    EXPECT_EQ(static_cast<i32>(rd32(kR0 + 0xC)), -k.s);
    const bool counts150 = sx16(k.c150) > 0, counts154 = sx16(k.c154) > 0;
    EXPECT_EQ(rd16(kR0 + 0x150), counts150 ? static_cast<u16>(k.c150 - 1) : k.c150);
    EXPECT_EQ(rd16(kR0 + 0x154), counts154 ? static_cast<u16>(k.c154 - 1) : k.c154);
    EXPECT_EQ(rd32(kR0 + 0x158), counts154 ? kStream + 2 : kStream);
    EXPECT_EQ(rd16(kR0 + 0x152), k.c152);
    EXPECT_EQ(rd16(kR0 + 0x16C), 0u);  // loop B clears it with +0x16E at 0
  }
}

// Body 0x36FFEC spreads the turn toward +0x44 over Q's byte +0x2C + 1 - c counts: 0x91 from a byte of
// 0x90, so 0x1000 / 0x91 = 28 a call, and the case byte stays while c is below the byte.
TEST_F(PairHead, CaseBodyTowardPlus44OverAByteOf0x90) {
  harness::reset_run();
  const harness::Setup s = setup([] {
    ram(kR0 + 0x11E)[0] = 1;
    wr16(kR0 + 0x44, 0x1000);
    wr16(kR0 + 0x3C, 0);
    wr16(kR0 + 0x46, 0);
    ram(kQ + 0x2C)[0] = 0x90;
    wr16(kR0 + 0xC4, 0);
  });
  const harness::Outcome o = harness::checked_run(u14_pair::kPair, s);
  // R0's pass: the switch 9 into the body's 5 words of this unit.
  EXPECT_EQ(head_own(s), 78u + 51);
  EXPECT_TRUE(after_setup(o).empty());
  EXPECT_EQ(rd16(kR0 + 0x3C), 28u);
  EXPECT_EQ(rd16(kR0 + 0x1A), 28u);
  EXPECT_EQ(rd16(kR0 + 0x46), 28u);
  EXPECT_EQ(ram(kR0 + 0x11E)[0], 1u);
}

}  // namespace
