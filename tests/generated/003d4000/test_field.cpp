// The field sources and the chaotic signal records of unit 0x3D4000: the
// source vector entered in the frame 0x3D3FF8 opened (unit 0x40C000 runs as
// written for the clear; the vector routines of unit 0x348000 and the power
// routine 0x407ED8 are recording stubs, so the factor handed on is checked
// exactly), the signal sample for the three kinds of rate, the ring index,
// the ageing of a source and the Lorenz step against a host evaluation in the
// same operand order with the console's arithmetic. The gp constants and the
// records are fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/003d4000/field_test.h"
#include "tests/generated/003d4000/unit_3d4000.h"

namespace {

using namespace field_test;

constexpr u32 kPowAnswer = 0x3F000000;  // 0.5

class Field : public Fixture<0x3D4000, 0x40C000, 0x348000, 0x404000> {};

// The subtract stub writes the difference the real routine would (so that
// the zero test sees it); the others leave the vector.
harness::Setup vector_setup(const Source& s, const Position& p) {
  return {.init = from_marked(kSp, kGp, [s, p](EeContext& c) {
            place_field(s, p);
            std::vector<u8> diff(16);
            const u32 d[4] = {fpu_sub(bits(p.x), bits(s.x)), fpu_sub(bits(p.y), bits(s.y)),
                              fpu_sub(bits(p.z), bits(s.z)), 0};
            std::memcpy(diff.data(), d, 16);
            harness::script(kSubtract, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrameSp), diff}}});
            harness::script(kPow, {.v0 = 0, .f0 = kPowAnswer, .writes = {}});
            enter_vector(c);
          }),
          .memory = {{ram(kOut), 0x20}},
          .writes = {{kOut, 0x10}},
          .frame = 0x60};
}

void expect_out(float x, float y, float z, float w) {
  EXPECT_EQ(rdf(kOut + 0x0), x);
  EXPECT_EQ(rdf(kOut + 0x4), y);
  EXPECT_EQ(rdf(kOut + 0x8), z);
  EXPECT_EQ(rdf(kOut + 0xC), w);
  for (u32 i = 0x10; i < 0x20; ++i) EXPECT_EQ(ram(kOut)[i], 0xEE);
}

void expect_frame_restored(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the frame of 0x3D3FF8 freed";
  EXPECT_EQ(o.ctx.gpr[s2].lo, kSavedS2) << "s2 from sp+0x30, saved by 0x3D3FF8";
  EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, t3, s2, gp, sp, ra}));
}

TEST_F(Field, SilentSourcesGiveTheUnitW) {
  const Placing cases[] = {
      {"age 0", {0, 2.0f, 0, 0, 0}, {3, 7, 4}},
      {"age -1", {-1, 2.0f, 0, 0, 0}, {3, 7, 4}},
      {"the distance equals the range", {5, 2.0f, 10, 0, -20}, {40, 7, 20}},
      {"the distance beyond the range", {5, 2.0f, 0, 0, 0}, {40, 7, 31}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kVector, vector_setup(k.s, k.p));
    expect_out(0, 0, 0, 1.0f);
    EXPECT_TRUE(o.calls.empty()) << "no vector routine, no power";
    EXPECT_FALSE(acts(k.s, k.p));
    expect_frame_restored(o);
  }
  EXPECT_EQ(harness::own_cycles(kVector, kVector, kSample, vector_setup(cases[0].s, cases[0].p)).own, 26u);
  EXPECT_EQ(harness::own_cycles(kVector, kVector, kSample, vector_setup(cases[2].s, cases[2].p)).own, 40u);
}

TEST_F(Field, ActingSourceHandsOnTheDirectionAndItsFactor) {
  const Placing cases[] = {
      kInside,
      kBeyond,
      {"a large age", {0x7FFFFFFF, -4.0f, 10, 10, 10}, {10.5f, 11, 9.25f}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(acts(k.s, k.p));
    const harness::Outcome o = harness::checked_run(kVector, vector_setup(k.s, k.p));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSubtract, kNormalise, kPow, kScale}));
    EXPECT_EQ(o.calls[0].a[0], kFrameSp);
    EXPECT_EQ(o.calls[0].a[1], kPosition);
    EXPECT_EQ(o.calls[0].a[2], kSource + 0x20);
    EXPECT_EQ(o.calls[1].a[0], kFrameSp);
    EXPECT_EQ(o.calls[1].a[1], kFrameSp);
    EXPECT_EQ(o.calls[2].f12, bits(2.0f));
    EXPECT_EQ(o.calls[2].f13, exponent(k.s));
    EXPECT_EQ(o.calls[3].a[0], kFrameSp);
    EXPECT_EQ(o.calls[3].a[1], kFrameSp);
    EXPECT_EQ(o.calls[3].f12, scale(k.s, k.p, kPowAnswer));
    // The stubs leave the difference in place: it is copied out with w = 1.0.
    expect_out(value(fpu_sub(bits(k.p.x), bits(k.s.x))), value(fpu_sub(bits(k.p.y), bits(k.s.y))),
               value(fpu_sub(bits(k.p.z), bits(k.s.z))), 1.0f);
    expect_frame_restored(o);
  }
  EXPECT_LT(value(falloff(cases[1].s, cases[1].p)), 0.0f) << "45 beyond 40: nothing clamps it";
  EXPECT_LT(value(scale(cases[1].s, cases[1].p, kPowAnswer)), 0.0f);
  EXPECT_EQ(harness::own_cycles(kVector, kVector, kSample, vector_setup(cases[0].s, cases[0].p)).own, 86u);
}

TEST_F(Field, StraightAboveTheSource) {
  const Source s = {7, 1.0f, 2, 2, -3};
  const Position p = {2, 9, -3};
  const harness::Outcome o = harness::checked_run(kVector, vector_setup(s, p));
  // Both differences 0.0: the gp value for x and z, y kept.
  expect_out(kZeroDir, 7.0f, kZeroDir, 1.0f);
  EXPECT_EQ(o.calls.size(), 4u);
  EXPECT_EQ(harness::own_cycles(kVector, kVector, kSample, vector_setup(s, p)).own, 94u);
  // Only one of them 0.0: kept.
  harness::checked_run(kVector, vector_setup(s, {2, 9, -2.5f}));
  expect_out(0.0f, 7.0f, 0.5f, 1.0f);
}

// ---- 0x3D4178 and 0x3D42F8 ----------------------------------------------------------------------

constexpr u32 kSig = 0x290000;
constexpr float kDt = 0.01f, kBeta = 2.6666667f;

struct Lorenz {
  u32 x, y, z, out;
};

// One step as the routine orders its operations.
Lorenz lorenz(u32 x, u32 y, u32 z) {
  EeContext c{};
  const u32 dt = bits(kDt), beta = bits(kBeta);
  u32 f3 = fpu_sub(y, x);
  u32 f5 = fpu_mul(x, y);
  f3 = fpu_mul(f3, bits(10.0f));
  u32 f1 = fpu_sub(bits(28.0f), z);
  const u32 f4 = fpu_mul(z, beta);
  f3 = fpu_mul(f3, dt);
  f1 = fpu_mul(x, f1);
  f5 = fpu_sub(f5, f4);
  const u32 nx = fpu_add(x, f3);
  f1 = fpu_sub(f1, y);
  f5 = fpu_mul(f5, dt);
  const u32 f0 = fpu_add(nx, bits(40.0f));
  f1 = fpu_mul(f1, dt);
  const u32 nz = fpu_add(z, f5);
  fpu_div(c, 0, f0, bits(80.0f));
  return {nx, fpu_add(y, f1), nz, c.fpr[0]};
}

struct Signal {
  i32 counter, rate, index;
  float x, y, z, latest, previous;
};

void place_signal(const Signal& g) {
  for (u32 i = 0; i < 0x1060; ++i) ram(kSig)[i] = static_cast<u8>(0x17 + 3 * i + (i >> 8));
  wr32(kSig + 0x00, 1);
  wr32(kSig + 0x04, static_cast<u32>(g.counter));
  wr32(kSig + 0x40, static_cast<u32>(g.rate));
  wr32(kSig + 0x44, static_cast<u32>(g.index));
  wrf(kSig + 0x48, g.x);
  wrf(kSig + 0x4C, g.y);
  wrf(kSig + 0x50, g.z);
  wrf(kSig + 0x54, g.latest);
  wrf(kSig + 0x58, g.previous);
}

// A run on the record with the bytes `record` (the record's present bytes
// when empty).
harness::Setup signal_setup(std::vector<u8> record = {}) {
  if (record.empty()) record.assign(ram(kSig), ram(kSig) + 0x1060);
  return {.init = from_marked(kSp, kGp, [record](EeContext& c) {
            std::memcpy(ram(kSig), record.data(), record.size());
            wrf(kGp - 0x7D30, kDt);
            wrf(kGp - 0x7D2C, kBeta);
            c.gpr[a0].lo = kSig;
          }),
          .memory = {{ram(kSig), 0x1060}},
          .writes = {{kSig + 0x04, 4}, {kSig + 0x44, 0x101C}}};
}

// One run in the three modes from the record's present bytes; the plain
// run's bytes are kept.
harness::Outcome sample() { return harness::checked_run(kSample, signal_setup()); }

TEST_F(Field, LorenzStepInTheRoutinesOrder) {
  const Signal cases[] = {{0, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0},
                          {0, 0, 0, -8.5f, 7.25f, 27.0f, 0, 0},
                          {0, 0, 0, 0.0f, -0.0f, 0.0f, 0, 0},
                          {0, 0, 0, 19.0f, 25.0f, 30.0f, 0, 0}};
  for (const Signal& g : cases) {
    SCOPED_TRACE(testing::Message() << g.x << ", " << g.y << ", " << g.z);
    place_signal(g);
    const Lorenz want = lorenz(bits(g.x), bits(g.y), bits(g.z));
    const harness::Outcome o = harness::checked_run(kLorenz, signal_setup());
    EXPECT_EQ(rd32(kSig + 0x48), want.x);
    EXPECT_EQ(rd32(kSig + 0x4C), want.y);
    EXPECT_EQ(rd32(kSig + 0x50), want.z);
    EXPECT_EQ(o.ctx.fpr[0], want.out) << "from the new x";
    // The same step in host double precision.
    const double x = g.x, y = g.y, z = g.z;
    EXPECT_NEAR(rdf(kSig + 0x48), x + 10.0 * (y - x) * kDt, 1e-4);
    EXPECT_NEAR(rdf(kSig + 0x4C), y + (x * (28.0 - z) - y) * kDt, 1e-4);
    EXPECT_NEAR(rdf(kSig + 0x50), z + (x * y - kBeta * z) * kDt, 1e-4);
    EXPECT_NEAR(value(o.ctx.fpr[0]), (rdf(kSig + 0x48) + 40.0) / 80.0, 1e-6);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, a0, gp, sp, ra}));
  }
}

TEST_F(Field, SampleWithRateZeroWritesZero) {
  place_signal({41, 0, 7, 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
  const harness::Outcome o = sample();
  EXPECT_EQ(rd32(kSig + 0x04), 42u);
  EXPECT_EQ(rd32(kSig + 0x5C + 4 * 7), 0u) << "+0.0 in the old index's slot";
  EXPECT_EQ(rd32(kSig + 0x44), 8u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 8u);
  EXPECT_EQ(o.ctx.fpr[0], 0u);
  EXPECT_EQ(rdf(kSig + 0x48), 1.0f) << "the Lorenz state untouched";
  EXPECT_EQ(rdf(kSig + 0x54), 0.25f);
  EXPECT_EQ(o.stores.size(), 5u + 3u) << "the frame, the counter, the slot, the index";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  place_signal({41, 0, 7, 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
  EXPECT_EQ(harness::own_cycles(kSample, kSample, kAge, signal_setup()).own, 33u);
}

TEST_F(Field, SampleWithRateThreeRunsThreeSteps) {
  place_signal({0, 3, 100, 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
  Lorenz l = lorenz(bits(1.0f), bits(2.0f), bits(3.0f));
  l = lorenz(l.x, l.y, l.z);
  l = lorenz(l.x, l.y, l.z);
  const harness::Outcome o = sample();
  EXPECT_EQ(rd32(kSig + 0x48), l.x);
  EXPECT_EQ(rd32(kSig + 0x4C), l.y);
  EXPECT_EQ(rd32(kSig + 0x50), l.z);
  EXPECT_EQ(rd32(kSig + 0x5C + 4 * 100), l.out) << "only the third output";
  EXPECT_EQ(o.ctx.fpr[0], l.out);
  EXPECT_EQ(rdf(kSig + 0x54), 0.25f) << "latest and previous untouched";
  EXPECT_EQ(rdf(kSig + 0x58), 0.125f);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 101u);
  // 14 to the rate test, 4, 2 into the loop, 6 a step, 2 out of it; the ring 7 and the return 8.
  place_signal({0, 3, 100, 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
  EXPECT_EQ(harness::own_cycles(kSample, kSample, kAge, signal_setup()).own, 14u + 4 + 2 + 3 * 6 + 2 + 7 + 8);
}

TEST_F(Field, SampleWithANegativeRateStepsEveryPeriod) {
  // Counters 4 to 8 with rate -4: 4 and 8 step, 5 to 7 extrapolate. Then
  // counters -6 to -2: the remainder is signed (-2, -1, 0, -3, -2), so -4
  // steps and the others extrapolate backwards; and counters on both sides
  // of the word's wrap, 0x7FFFFFFF and then -2^31 (remainder 3, then 0).
  place_signal({3, -4, 10, 1.0f, 2.0f, 3.0f, 0.75f, 0.5f});
  u32 latest = bits(0.75f), previous = bits(0.5f);
  Lorenz l{bits(1.0f), bits(2.0f), bits(3.0f), 0};
  const i32 counters[] = {4, 5, 6, 7, 8, -6, -5, -4, -3, -2, 0x7FFFFFFF, static_cast<i32>(0x80000000u)};
  u32 n = 0;
  for (const i32 counter : counters) {
    SCOPED_TRACE(counter);
    const u32 slot = kSig + 0x5C + 4 * (10 + n);
    wr32(kSig + 0x04, static_cast<u32>(counter) - 1);
    const i32 rem = counter % 4;
    u32 want;
    if (rem == 0) {
      l = lorenz(l.x, l.y, l.z);
      previous = latest;
      latest = l.out;
      want = l.out;
    } else {
      EeContext c{};
      fpu_div(c, 1, fpu_cvt_s(rem), fpu_cvt_s(4));
      want = fpu_add(latest, fpu_mul(fpu_sub(latest, previous), c.fpr[1]));
    }
    const harness::Setup s = signal_setup();
    const harness::Outcome o = harness::checked_run(kSample, s);
    EXPECT_EQ(rd32(kSig + 0x04), static_cast<u32>(counter));
    EXPECT_EQ(rd32(slot), want);
    EXPECT_EQ(o.ctx.fpr[0], want);
    EXPECT_EQ(rd32(kSig + 0x54), latest);
    EXPECT_EQ(rd32(kSig + 0x58), previous);
    EXPECT_EQ(rd32(kSig + 0x48), l.x);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 10 + n + 1);
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(rem))) << "the remainder in HI";
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(counter / 4))) << "the quotient in LO";
    EXPECT_TRUE(ps2::halt_reason().empty()) << "no BREAK";
    // 14 to the rate test, 4 to the divide guard, 4 to the remainder test; a
    // step 5 + 2, an extrapolation 11; the ring 7 and the return 8.
    EXPECT_EQ(harness::own_cycles(kSample, kSample, kAge, s).own, 14u + 4 + 4 + (rem == 0 ? 5 + 2 : 11) + 7 + 8);
    ++n;
  }
}

TEST_F(Field, RingIndexWrapsAfterTheLastSlot) {
  // From 1023 the index wraps to 0; from 1022 it reaches 1023 and stays.
  const struct {
    i32 index;
    u32 next;
    u64 cycles;
  } cases[] = {{1023, 0, 34}, {1022, 1023, 33}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    place_signal({0, 0, k.index, 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
    const harness::Outcome o = sample();
    EXPECT_EQ(rd32(kSig + 0x5C + 4 * static_cast<u32>(k.index)), 0u) << "the old index's slot written";
    EXPECT_EQ(rd32(kSig + 0x44), k.next);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.next);
    EXPECT_NE(rd32(kSig + 0x5C), 0u) << "slot 0 not written";
    EXPECT_NE(rd32(kSig + 0x5C + 4 * (static_cast<u32>(k.index) + 1) % 4096), 0u) << "the next slot not written";
    place_signal({0, 0, k.index, 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
    EXPECT_EQ(harness::own_cycles(kSample, kSample, kAge, signal_setup()).own, k.cycles);
  }
}

TEST_F(Field, AnIndexBelowZeroIsKeptAfterItsStep) {
  // Nothing bounds the index read back: -2 writes the word below the ring at
  // +0x54 and leaves -1; 2^31 writes slot 0 (its offset wraps) and leaves
  // 2^31 + 1. Both are below 0x400 only as signed words.
  const struct {
    u32 index, slot, next;
  } cases[] = {{0xFFFFFFFEu, kSig + 0x54, 0xFFFFFFFFu}, {0x80000000u, kSig + 0x5C, 0x80000001u}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    place_signal({5, 0, static_cast<i32>(k.index), 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
    std::vector<u8> want(ram(kSig), ram(kSig) + 0x1060);
    const harness::Outcome o = sample();
    const u32 words[][2] = {{0x04, 6}, {k.slot - kSig, 0}, {0x44, k.next}};
    for (const auto& [off, w] : words) std::memcpy(&want[off], &w, 4);
    u3d4000::expect_same(o.memory[0], want, kSig);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.next));
    EXPECT_EQ(o.ctx.fpr[0], 0u);
    place_signal({5, 0, static_cast<i32>(k.index), 1.0f, 2.0f, 3.0f, 0.25f, 0.125f});
    EXPECT_EQ(harness::own_cycles(kSample, kSample, kAge, signal_setup()).own, 33u);
  }
}

// ---- 0x3D42A8 -----------------------------------------------------------------------------------

constexpr float kDecrement = 0.0625f, kFloor = 0.125f;

harness::Setup age_setup(i32 age, float level) {
  return {.init = from_marked(kSp, kGp, [age, level](EeContext& c) {
            place_field({age, 1.0f, 0, 0, 0}, {0, 0, 0});
            wrf(kSource + 0x0C, level);
            wrf(kGp - 0x7D38, kDecrement);
            wrf(kGp - 0x7D34, kFloor);
            wr32(kGp - 0x6960, 0);
            c.gpr[a0].lo = kSource;
          }),
          .memory = {{ram(kSource), 0x30}},
          .writes = {{kSource, 8}, {kSource + 0x0C, 4}, {kGp - 0x6960, 4}}};
}

TEST_F(Field, AgeingLowersTheLevelAndSwitchesOffAtThreeHundredAndOne) {
  const struct {
    i32 age;
    float level;
    float level_after;
    bool off;
    u64 cycles;
  } cases[] = {
      {10, 1.0f, 0.9375f, false, 17},    // lowered
      {10, 0.1875f, 0.125f, false, 17},  // to the floor exactly: kept
      {10, 0.15625f, kFloor, false, 18}, // below the floor: the floor
      {299, 1.0f, 0.9375f, false, 17},   // 300 stays on
      {300, 1.0f, 0.9375f, true, 19},    // 301 switches off
      {0x7FFFFFFF, 1.0f, 0.9375f, false, 17},  // wraps to a negative age
      {400, 0.0f, kFloor, true, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "age " << k.age << " level " << k.level);
    const harness::Outcome o = harness::checked_run(kAge, age_setup(k.age, k.level));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kSource + 0x04), static_cast<u32>(k.age) + 1);
    EXPECT_EQ(rdf(kSource + 0x0C), k.level_after);
    EXPECT_EQ(rd32(kSource + 0x00), k.off ? 0u : 1u);
    EXPECT_EQ(rd32(kGp - 0x6960), k.off ? 1u : 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kAge, kAge, kLorenz, age_setup(k.age, k.level)).own, k.cycles);
  }
}

}  // namespace
