// angle_of_ratio, atan2_fixed, atan2_scaled and sincos_scale of unit 0x364000 (with the harness probes)
// over fixture tables, and the whole 16-bit vector angle: its head in unit
// 0x354000, the tail in unit 0x358000 and the lookup real. The tables are
// game data: the ratio fixture holds 0x100 + k at index k (a few marked
// values for the sign rules), so that each expected angle can be read off by
// hand; the sine fixture is the host's sine scaled by 4096.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kRatio = 0x3660B8, kAtan2 = 0x366108, kScaled = 0x3662D8, kVector = 0x357FA0, kSinCos = 0x366BD0;
constexpr u32 kSine = 0x4FCE88, kSineCount = 5120;
constexpr u32 kOut = 0x100000;  // the two result words, 0x100 apart
constexpr u32 kTable = 0x4FC680, kTableCount = 1025;
constexpr u32 kSp = 0x1F0000;
constexpr u64 kS0 = 0x5050505050505050ull, kS1 = 0x5151515151515151ull;

u16 table(u32 k) {
  if (k == 7) return 0x8000;  // the negation of -0x8000 stays -0x8000
  if (k == 8) return 0xFFFF;  // read signed
  return static_cast<u16>(0x100 + k);
}

void place_table() {
  for (u32 k = 0; k < kTableCount; ++k) wr16(kTable + 2 * k, table(k));
}

i16 sine(u32 k) { return static_cast<i16>(std::lround(4096.0 * std::sin(k * (2.0 * 3.14159265358979323846 / 4096.0)))); }

void place_sine() {
  for (u32 k = 0; k < kSineCount; ++k) wr16(kSine + 2 * k, static_cast<u16>(sine(k)));
}

class Angles : public UnitTest<0x354000, 0x358000, 0x364000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    place_table();
    place_sine();
  }
};

// ---- angle_of_ratio ---------------------------------------------------------------------------

TEST_F(Angles, AngleOfRatioIndexesByTheTruncatedQuarter) {
  const u64 inputs[] = {0,      3,      4,       7,          40,         4096,       28,    32,
                        35,     0x7FF,  sx(0xFFFFFFFFu), sx(0xFFFFFFFCu), sx(0xFFFFFFFBu), sx(0xFFFFFFE4u),
                        sx(0xFFFFFFE0u), 0x1234FFFF, 0xABCD0004ull, 0x0000FFF0};
  for (const u64 in : inputs) {
    SCOPED_TRACE(testing::Message() << "a0 0x" << std::hex << in);
    const harness::Outcome o =
        harness::checked_run(kRatio, {.init = from_marked([in](EeContext& c) { c.gpr[a0].lo = in; })});
    const i16 x = static_cast<i16>(in & 0xFFFF);
    const i32 q = x / 4;  // the host's truncating division
    const u16 t = table(static_cast<u32>(q < 0 ? -q : q));
    const i16 want = x < 0 ? static_cast<i16>(-static_cast<i32>(static_cast<i16>(t))) : static_cast<i16>(t);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(want)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, static_cast<u64>(static_cast<i64>(x)));
    EXPECT_EQ(o.ctx.gpr[a1].lo, u64{kTable});
    EXPECT_EQ(o.ctx.gpr[v1].lo, x >= 0 ? 1u : 0u);
    EXPECT_EQ(o.cycles, x >= 0 ? 19u : 20u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

// The stated edge cases, by hand on the fixture.
TEST_F(Angles, AngleOfRatioForMinusOneAndMinusFour) {
  const struct {
    u64 a0;
    u64 v0;
  } cases[] = {
      {sx(0xFFFFFFFFu), sx(0xFFFFFF00u)},   // index 0: -0x100
      {sx(0xFFFFFFFCu), sx(0xFFFFFEFFu)},   // index 1: -0x101
      {sx(0xFFFFFFE4u), sx(0xFFFF8000u)},   // index 7: -(-0x8000)
      {sx(0xFFFFFFE0u), 1},                 // index 8: -(-1)
      {32, sx(0xFFFFFFFFu)},                // index 8, read signed
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "a0 0x" << std::hex << k.a0);
    const harness::Outcome o = harness::checked_run(kRatio, {.init = [&k](EeContext& c) { c.gpr[a0].lo = k.a0; }});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  }
}

TEST_F(Angles, AngleOfRatioSweep) {
  harness::Setup s{.init = [](EeContext& c) { c.gpr[a0].lo = 4; }, .max_dispatches = 100};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kRatio, 0x366108}}), s)));
}

// ---- atan2_fixed ------------------------------------------------------------------------------

// The octant rules as described, over the fixture table, with the host's
// truncating division.
i64 atan2_described(i32 x, i32 y) {
  if (x == 0 && y == 0) return 0;
  const auto t = [](i32 q) { return static_cast<i32>(table(static_cast<u32>(q))); };
  i32 v = 0;
  if (x >= 0) {
    if (y >= 0) {
      if (x >= y) return static_cast<i16>(t((y << 10) / x));
      v = 0x400 - t((x << 10) / y);
    } else {
      const i32 n = -y;
      v = x >= n ? 0x1000 - t((n << 10) / x) : 0xC00 + t((x << 10) / n);
    }
  } else {
    const i32 m = -x;
    if (y >= 0)
      v = y <= m ? 0x800 - t((y << 10) / m) : 0x400 + t((m << 10) / y);
    else
      v = -y <= -x ? 0x800 + t((y << 10) / x) : 0xC00 - t((x << 10) / y);
  }
  return static_cast<i16>(v);
}

TEST_F(Angles, Atan2FixedOverItsOctants) {
  // Charges by path: zero 7, octant 0 20; through the subtracting join 25 or
  // 27, the adding ones 27 or 25.
  const struct {
    i32 x, y;
    i64 want;  // by hand on the fixture, where stated
    u64 cycles;
  } cases[] = {
      {0, 0, 0, 7},
      {0, 5, 0x400 - 0x100, 25},         // x >= 0, x < y
      {5, 0, 0x100, 20},                 // T[0] signed
      {-5, 0, 0x800 - 0x100, 27},
      {0x100000, -1, 0x1000 - 0x100, 27},
      {1024, 7, -0x8000, 20},            // T[7] = 0x8000 read signed
      {7, 1024, -0x7C00, 25},            // 0x400 - 0x8000, to 16 bits
      {1024, -8, 0x1001, 27},            // 0x1000 - 0xFFFF (T[8] read unsigned), to 16 bits
      {100, 30, 0x100 + 307, 20},        // (30 << 10) / 100 = 307
      {30, 100, 0x400 - 0x100 - 307, 25},
      {-30, 100, 0x400 + 0x100 + 307, 27},
      {-100, 30, 0x800 - 0x100 - 307, 27},
      {-100, -30, 0x800 + 0x100 + 307, 25},
      {-30, -100, 0xC00 - 0x100 - 307, 27},
      {30, -100, 0xC00 + 0x100 + 307, 27},
      {100, -30, 0x1000 - 0x100 - 307, 27},
      {5, 5, 0x100 + 1024, 20},           // the diagonals: index 1024
      {-5, 5, 0x800 - 0x100 - 1024, 27},
      {-5, -5, 0x800 + 0x100 + 1024, 25},
      {5, -5, 0x1000 - 0x100 - 1024, 27},
      {0x1FFFFF, 0x1FFFFE, 0x100 + 1023, 20},
      {-0x1FFFFF, -0x1FFFFF, 0x800 + 0x100 + 1024, 25},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " y " << k.y);
    const harness::Outcome o = harness::checked_run(kAtan2, {.init = from_marked([&k](EeContext& c) {
                                                               c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                                               c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                                             })});
    EXPECT_EQ(atan2_described(k.x, k.y), k.want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.want));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(k.y)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
  }
}

// Magnitudes of 0x200000 and more overflow the shift: the dividend turns
// negative, the signed quotient -1 reads the word below the table; and the
// negation of -0x80000000 stays negative, so it does not order above x.
TEST_F(Angles, Atan2FixedPastTheShiftsRange) {
  for (u32 k = 1; k <= 4; ++k) wr16(kTable - 2 * k, table(0u - k));
  const struct {
    i32 x, y;
    i64 want;
  } cases[] = {
      {0x7FFFFFFF, 0x200000, 0xFF},            // 0 <= y <= x: T[-1]
      {0x200000, 0x7FFFFFFF, 0x400 - 0xFF},    // 0 <= x < y
      {0x7FFFFFFF, -0x200000, 0x1000 - 0xFF},  // n <= x
      {0x200000, -0x7FFFFFFF, 0xC00 + 0xFF},   // x < n
      {-0x7FFFFFFF, 0x200000, 0x800 - 0xFF},   // y <= m
      {-0x200000, 0x7FFFFFFF, 0x400 + 0xFF},   // y > m
      {5, INT32_MIN, 0x1000 - 0x100},          // n = -0x80000000 is not above x: (n << 10) / x = 0
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x 0x" << k.x << " y 0x" << k.y);
    const harness::Outcome o = harness::checked_run(kAtan2, {.init = from_marked([&k](EeContext& c) {
                                                               c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                                               c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                                             })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.want));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
  }
}

// Where one input is -0x80000000 and the other 0, the negated magnitude stays
// negative, the other side is taken and the divisor is 0: the guard's BREAK
// is reported, the quotient -1 reads T[-1]. The charges are those of the path
// with a divisor.
TEST_F(Angles, Atan2FixedDividesByZeroBesideTheMostNegativeWord) {
  wr16(kTable - 2, table(0u - 1));
  const struct {
    i32 x, y;
    i64 want;
    i32 px, py;  // the same path with a divisor
    const char* report;
  } cases[] = {
      {0, INT32_MIN, 0x1000 - 0xFF, 5, INT32_MIN, "[ee] break at 0x003661AC"},  // n <= x, x = 0
      {INT32_MIN, 0, 0x400 + 0xFF, INT32_MIN, 7, "[ee] break at 0x00366230"},  // y > m, y = 0
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x 0x" << k.x << " y 0x" << k.y);
    const auto inputs = [](i32 x, i32 y) {
      return harness::Setup{.init = from_marked([x, y](EeContext& c) {
                              c.gpr[a0].lo = sx(static_cast<u32>(x));
                              c.gpr[a1].lo = sx(static_cast<u32>(y));
                            })};
    };
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(kAtan2, inputs(k.x, k.y));
    const std::string text = err.text();
    EXPECT_NE(text.find(k.report), std::string::npos) << text;
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.want));
    EXPECT_EQ(o.ctx.lo.lo, ~u64{0});
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0xFFu);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
    EXPECT_EQ(o.cycles, harness::checked_run(kAtan2, inputs(k.px, k.py)).cycles);
  }
}

// A fixed-seed set within the magnitudes the shift allows.
TEST_F(Angles, Atan2FixedAsDescribedOnARandomSet) {
  std::mt19937 rng(0x13172);
  for (int i = 0; i < 300; ++i) {
    const i32 lim = 1 << (1 + i % 20);
    const i32 x = static_cast<i32>(rng() % (2 * lim + 1)) - lim, y = static_cast<i32>(rng() % (2 * lim + 1)) - lim;
    SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
    const harness::Outcome o = harness::checked_run(kAtan2, {.init = [=](EeContext& c) {
                                                      c.gpr[a0].lo = sx(static_cast<u32>(x));
                                                      c.gpr[a1].lo = sx(static_cast<u32>(y));
                                                    }});
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(atan2_described(x, y)));
  }
}

TEST_F(Angles, Atan2FixedSweep) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[a0].lo = 30;
                         c.gpr[a1].lo = 100;
                         c.gpr[v1].lo = 1;
                       },
                   .max_dispatches = 100};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kAtan2, 0x3662D8}}), s)));
}

// ---- atan2_scaled -----------------------------------------------------------------------------

TEST_F(Angles, Atan2ScaledHalvesUntilBothMagnitudesFit) {
  // Its own charges: 28 without a pass, 8 a pass taken for |x|, 10 for |y|.
  const struct {
    i32 x, y;
    i32 sx, sy;  // what atan2_fixed is given
    u64 own;
    i32 a3 = 0;  // the scaled magnitude of x left in a3, where it is not |sx|
  } cases[] = {
      {100, 30, 100, 30, 28},
      {0x1FFFFF, -0x1FFFFF, 0x1FFFFF, -0x1FFFFF, 28},
      {0x200000, 0, 0x100000, 0, 28 + 8},
      {0, -0x200000, 0, -0x100000, 28 + 10},
      {-0x300000, -0x300001, -0x180000, -0x180000, 28 + 8},
      {0x200000, 0x500000, 0x80000, 0x140000, 28 + 8 + 10},
      {0x7FFFFFFF, 5, 0x1FFFFF, 0, 28 + 10 * 8},
      {-0x7FFFFFFF, 0x7FFFFFFF, -0x1FFFFF, 0x1FFFFF, 28 + 10 * 8},
      // The magnitude of -0x80000000 stays negative: it is shifted signed and
      // never compares above the limit.
      {0x400000, INT32_MIN, 0x100000, 0x20000000, 28 + 8 + 8},
      {INT32_MIN, 0x400000, 0x20000000, 0x100000, 28 + 10 + 10, -0x20000000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x 0x" << k.x << " y 0x" << k.y);
    const harness::Setup s{.init = from_marked(kSp, [&k](EeContext& c) {
                             c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                             c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                           })};
    const harness::Outcome o = harness::checked_run(kScaled, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(atan2_described(k.sx, k.sy)));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(k.sy)));  // atan2_fixed's copy of its y
    EXPECT_EQ(o.ctx.gpr[a3].lo, sx(static_cast<u32>(k.a3 != 0 ? k.a3 : k.sx < 0 ? -k.sx : k.sx)));
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(static_cast<u32>(k.x)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kScaled, kScaled, 0x366380, s).own, k.own);
    EXPECT_EQ(o.cycles, k.own + harness::checked_run(kAtan2, {.init = [&k](EeContext& c) {
                                                      c.gpr[a0].lo = sx(static_cast<u32>(k.sx));
                                                      c.gpr[a1].lo = sx(static_cast<u32>(k.sy));
                                                    }})
                                    .cycles);
  }
}

// -0x80000000 stays negative after the negation, compares below the limit
// and goes to atan2_fixed as it is: there -x is again -0x80000000, shifted
// to 0, so the angle is 0x400 + T[0].
TEST_F(Angles, Atan2ScaledLeavesTheMostNegativeWord) {
  const harness::Outcome o = harness::checked_run(kScaled, {.init = [](EeContext& c) {
                                                    c.gpr[sp].lo = kSp;
                                                    c.gpr[a0].lo = sx(0x80000000u);
                                                    c.gpr[a1].lo = 7;
                                                  }});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x500u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, sx(0x80000000u));
}

TEST_F(Angles, Atan2ScaledSweep) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         wr64(kSp, 0x1000);  // the ra a resumed return finds
                         c.gpr[a0].lo = 30;
                         c.gpr[a1].lo = 100;
                         c.gpr[t0].lo = 30;
                         c.gpr[a3].lo = 30;
                         c.gpr[a2].lo = 100;
                         c.gpr[v1].lo = 0x1FFFFF;
                       },
                   .max_dispatches = 100,
                   .frame = 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kScaled, 0x366380}}), s)));
}

// ---- sincos_scale ----------------------------------------------------------------------------

TEST_F(Angles, SinCosScaleByTheNegatedAngle) {
  const u64 angles[] = {0, 0x1000, 1, 0x400, sx(0xFFFFFC00u), 0x800, 0x2AB, 0x12345, sx(0xFFFFFFFFu)};
  const u64 lengths[] = {100, sx(0xFFFFFF9Cu), 0x7FFF, 0x12345, 0x100000, sx(0x80000000u)};
  for (const u64 angle : angles)
    for (const u64 length : lengths) {
      SCOPED_TRACE(testing::Message() << std::hex << "angle 0x" << angle << " length 0x" << length);
      const harness::Outcome o = harness::checked_run(kSinCos, {.init = from_marked([=](EeContext& c) {
                                                                  c.gpr[a0].lo = angle;
                                                                  c.gpr[a1].lo = length;
                                                                  c.gpr[a2].lo = kOut;
                                                                  c.gpr[a3].lo = kOut + 0x100;
                                                                }),
                                                                .writes = {{kOut, 4}, {kOut + 0x100, 4}}});
      const u32 i = static_cast<u32>(0 - angle) & 0xFFF;
      const i64 s = i64{sine(i)} * static_cast<i32>(length), k = static_cast<i32>(length) * i64{sine(i + 1024)};
      // The low words shifted, as the guest's SRA of the product's low word.
      const i32 first = static_cast<i32>(static_cast<u32>(s)) >> 12, second = static_cast<i32>(static_cast<u32>(k)) >> 12;
      EXPECT_EQ(rd32(kOut), static_cast<u32>(first));
      EXPECT_EQ(rd32(kOut + 0x100), static_cast<u32>(second));
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(first)));
      EXPECT_EQ(o.ctx.gpr[a1].lo, sx(static_cast<u32>(second)));
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(s)));
      EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(s) >> 32)));
      EXPECT_EQ(o.ctx.lo.hi, sx(static_cast<u32>(k)));
      EXPECT_EQ(o.ctx.hi.hi, sx(static_cast<u32>(static_cast<u64>(k) >> 32)));
      EXPECT_EQ(o.cycles, 18u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
    }
}

// Angle 0 and 0x1000 read index 0 of both views: 0 and the length.
TEST_F(Angles, SinCosScaleAtZeroAndAFullTurn) {
  for (const u64 angle : {u64{0}, u64{0x1000}}) {
    SCOPED_TRACE(angle);
    const harness::Outcome o = harness::checked_run(kSinCos, {.init =
                                                                  [=](EeContext& c) {
                                                                    c.gpr[a0].lo = angle;
                                                                    c.gpr[a1].lo = 300;
                                                                    c.gpr[a2].lo = kOut;
                                                                    c.gpr[a3].lo = kOut + 0x100;
                                                                  },
                                                              .writes = {{kOut, 4}, {kOut + 0x100, 4}}});
    EXPECT_EQ(rd32(kOut), 0u);
    EXPECT_EQ(rd32(kOut + 0x100), 300u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 300u);
  }
}

TEST_F(Angles, SinCosScaleSweep) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[a2].lo = kOut;
                         c.gpr[a3].lo = kOut + 0x100;
                       },
                   .max_dispatches = 100,
                   .writes = {{kOut, 4}, {kOut + 0x100, 4}}};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kSinCos, 0x366C18}}), s)));
}

// ---- the whole vector angle -------------------------------------------------------------------

TEST_F(Angles, WholeVectorAngleAcrossTheUnitEdge) {
  // The head's charges by path (equal 19, flat 24, steep 21), the tail's to
  // the join (flat 7, steep 10), the lookup's 19, then 4 at the join and by
  // quadrant 10, 8, 9 or 10.
  const struct {
    i32 x, y;
    u16 want;
    u64 cycles;
  } cases[] = {
      {0, 0, 0x2000, 19 + 14},
      {5, 5, 0x2000, 19 + 14},
      {-5, 5, 0x5FFF, 19 + 13},
      {5, -5, 0xDFFF, 19 + 12},
      {-5, -5, 0xA000, 19 + 14},
      {100, 0, 0x1000, 24 + 7 + 19 + 14},                // T[0] = 0x100, times 16
      {0, 100, 0x3000, 21 + 10 + 19 + 14},               // 0x400 - 0x100
      {-100, 0, 0x6FFF, 24 + 7 + 19 + 13},               // 0x7FFF - 0x1000
      {100, -1, 0xEF5F, 24 + 7 + 19 + 12},               // 4096 / 100 = 40, T[10] = 0x10A; 0xFFFF - 0x10A0
      {3, 7, 0x14A0, 21 + 10 + 19 + 14},                 // 12288 / 7 = 1755, T[438] = 0x2B6; 0x400 - 0x2B6
      {-7, -3, 0xAB60, 24 + 7 + 19 + 14},                // T[438] = 0x2B6; 0x2B60 - 0x8000
      {0x18000, 0, 0x6FFF, 24 + 7 + 19 + 13},            // -0x8000, magnitude 0x8000
      {0x18000, 0x8000, 0xA000, 19 + 14},                // both -0x8000
      {0x12340064, static_cast<i32>(0xFFFF0000u), 0x1000, 24 + 7 + 19 + 14},  // upper halves ignored: (100, 0)
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "x 0x" << std::hex << k.x << " y 0x" << k.y);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kVector, {.init = from_marked(kSp, [&k](EeContext& c) {
                                                                c.gpr[s0].lo = kS0;
                                                                c.gpr[s1].lo = kS1;
                                                                c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                                                c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                                              })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{k.want});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
    EXPECT_EQ(o.ctx.gpr[s1].lo, kS1);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, s0, s1, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

}  // namespace
