// The two float folds and the random float of unit 0x3D8000: tables of inputs
// at and beside each threshold against the console's arithmetic on the host
// (and the host's IEEE result within one place for normal values), and the
// random float over scripted generator values.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/unit_00380000.h"

namespace {

using namespace services_test;

constexpr u32 kFold = 0x3D8088, kFold2 = 0x3D80E8, kRandomFloat = 0x3D8128;

// The game's thresholds and amounts: fixtures, distinct so that a wrong
// offset shows.
constexpr float kUpper = 3.0f, kSub = 6.5f, kLower = -3.0f, kAdd = 6.25f, kLift = 100.0f;
constexpr float kUpper2 = 180.0f, kSub2 = 360.0f, kLower2 = -170.0f, kAdd2 = 350.0f;

class Folds : public Fixture<0x3D8000, 0x40C000> {};

harness::Setup fold_setup(u32 f12) {
  return {.init = from_marked(kSp, kGp, [f12](EeContext& c) {
            // gp-0x7B44 on, one word each.
            const float words[] = {kUpper, kSub, kLower, kAdd, kLift, kUpper2, kSub2, kLower2, kAdd2};
            for (u32 i = 0; i < std::size(words); ++i) wrf(kGp - 0x7B44 + 4 * i, words[i]);
            c.fpr[12] = f12;
            c.fpr[1] = 0x12345678;
          })};
}

// The first step of both folds on the host, with the console's compare and
// arithmetic: at most one adjustment.
u32 first_step(u32 x, float upper, float sub, float lower, float add) {
  if (lt(bits(upper), x)) return fpu_sub(x, bits(sub));
  if (lt(x, bits(lower))) return fpu_add(x, bits(add));
  return x;
}

// The same in host IEEE arithmetic.
float first_step_ieee(float x, float upper, float sub, float lower, float add) {
  if (x > upper) return x - sub;
  if (x < lower) return x + add;
  return x;
}

// Within one place of the host's IEEE result (the console truncates).
void expect_near_ieee(u32 got, float want) {
  const float g = value(got);
  EXPECT_TRUE(g == want || g == std::nextafter(want, 0.0f)) << g << " vs " << want;
}

const std::vector<u32> kInputs = {
    bits(kUpper),  up(kUpper),  down(kUpper),   bits(kLower),   up(kLower),   down(kLower),   bits(0.0f),
    bits(-0.0f),   0x00000001u, 0x80400000u,    bits(1000.0f),  bits(-1000.0f), bits(-1.0f), bits(2.5f),
    bits(kUpper2), up(kUpper2), down(kUpper2),  bits(kLower2),  up(kLower2),  down(kLower2),  bits(-0.5f)};

TEST_F(Folds, TwoSidedFoldThenLiftOfNegatives) {
  for (u32 x : kInputs) {
    SCOPED_TRACE(testing::Message() << "f12 = " << value(x) << " (0x" << std::hex << x << ")");
    const harness::Outcome o = harness::checked_run(kFold, fold_setup(x));
    const u32 step = first_step(x, kUpper, kSub, kLower, kAdd);
    const u32 want = lt(step, 0) ? fpu_add(step, bits(kLift)) : step;
    EXPECT_EQ(o.ctx.fpr[1], step) << "f1: the first step's value";
    EXPECT_EQ(o.ctx.fpr[12], want);
    EXPECT_EQ(o.ctx.fpr[0], want);
    if ((x & 0x7F800000u) != 0) {
      float ieee = first_step_ieee(value(x), kUpper, kSub, kLower, kAdd);
      if (ieee < 0.0f) ieee += kLift;
      expect_near_ieee(want, ieee);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
    EXPECT_TRUE(o.stores.empty());
  }
}

TEST_F(Folds, EqualValuesAndZerosStayAsTheyAre) {
  // Strict compares: the first step leaves the thresholds themselves; +0.0,
  // -0.0 and the exponent-0 patterns are no negatives and come back bit for
  // bit; the lower threshold, negative, is lifted.
  for (u32 x : {bits(kUpper), bits(kLower), bits(0.0f), bits(-0.0f), 0x00000001u, 0x80400000u}) {
    const harness::Outcome o = harness::checked_run(kFold, fold_setup(x));
    EXPECT_EQ(o.ctx.fpr[1], x) << std::hex << x;
    EXPECT_EQ(o.ctx.fpr[0], x == bits(kLower) ? bits(kLower + kLift) : x) << std::hex << x;
  }
  // One adjustment only: far above, the subtracted value is still above.
  EXPECT_EQ(harness::checked_run(kFold, fold_setup(bits(1000.0f))).ctx.fpr[0], bits(993.5f));
  // A value the first step leaves below zero is lifted once.
  EXPECT_EQ(harness::checked_run(kFold, fold_setup(bits(-1000.0f))).ctx.fpr[0], bits(-893.75f));
  EXPECT_EQ(harness::checked_run(kFold, fold_setup(bits(-1.0f))).ctx.fpr[0], bits(99.0f));
}

TEST_F(Folds, TwoSidedFoldOnly) {
  for (u32 x : kInputs) {
    SCOPED_TRACE(testing::Message() << "f12 = " << value(x) << " (0x" << std::hex << x << ")");
    const harness::Outcome o = harness::checked_run(kFold2, fold_setup(x));
    const u32 want = first_step(x, kUpper2, kSub2, kLower2, kAdd2);
    EXPECT_EQ(o.ctx.fpr[12], want);
    EXPECT_EQ(o.ctx.fpr[0], want);
    EXPECT_EQ(o.ctx.fpr[1], 0x12345678u) << "f1 untouched";
    if ((x & 0x7F800000u) != 0) expect_near_ieee(want, first_step_ieee(value(x), kUpper2, kSub2, kLower2, kAdd2));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
  }
  // No lift of negatives here.
  EXPECT_EQ(harness::checked_run(kFold2, fold_setup(bits(-1.0f))).ctx.fpr[0], bits(-1.0f));
}

TEST_F(Folds, ChargesByPath) {
  struct Case {
    u32 routine, f12;
    u64 cycles;
  };
  const Case cases[] = {
      {kFold, bits(7.0f), 14},     // above, stays positive
      {kFold, bits(3.5f), 16},     // above, lifted
      {kFold, bits(1.0f), 15},     // in range
      {kFold, bits(-1.0f), 17},    // in range, lifted
      {kFold, bits(-4.0f), 17},    // below
      {kFold, bits(-100.0f), 19},  // below, lifted
      {kFold2, bits(200.0f), 9},   // above
      {kFold2, bits(0.0f), 10},    // in range
      {kFold2, bits(-200.0f), 12}, // below
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " f12 " << value(k.f12));
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine + 0x60, fold_setup(k.f12)).own, k.cycles);
  }
}

// ---- 0x3D8128 --------------------------------------------------------------------------------

harness::Setup random_setup(u32 value) {
  return {.init = from_marked(kSp, kGp, [value](EeContext& c) {
            u16_random::answer({value});
            c.fpr[12] = 0x01234567;
            for (u32 i = 0; i < 4; ++i) c.gpr[a0 + i].lo = 0xA0000000F0000000ull + i;
          }),
          .frame = 0};
}

TEST_F(Folds, RandomFloatOfTheGeneratorValue) {
  for (u32 r : {0u, 1u, 0x40000000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << "generator 0x" << std::hex << r);
    const harness::Outcome o = harness::checked_run(kRandomFloat, random_setup(r));
    EXPECT_EQ(u16_random::calls(), 1u) << "the generator advanced once";
    ASSERT_EQ(call_targets(o), (std::vector<u32>{u16_random::kRand}));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[0].a[i], 0xA0000000F0000000ull + i) << "a" << i << " passed on";
    const u32 want = fpu_mul(fpu_cvt_s(static_cast<i32>(r)), 0x30000000u);
    EXPECT_EQ(o.ctx.fpr[0], want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, r) << "v0 keeps the raw value";
    EXPECT_EQ(o.ctx.fpr[12], 0x01234567u) << "f12 untouched";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, at, a0, a1, a2, a3, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[at].lo, 0x30000000u);
    EXPECT_EQ(harness::own_cycles(kRandomFloat, kRandomFloat, 0x3D8158, random_setup(r)).own, 12u);
  }
  EXPECT_EQ(harness::checked_run(kRandomFloat, random_setup(0)).ctx.fpr[0], 0u);
  EXPECT_EQ(harness::checked_run(kRandomFloat, random_setup(1)).ctx.fpr[0], 0x30000000u) << "2^-31";
  // The largest value converts toward zero and stays below 1.0.
  EXPECT_EQ(harness::checked_run(kRandomFloat, random_setup(0x7FFFFFFF)).ctx.fpr[0], 0x3F7FFFFFu);
}

}  // namespace
