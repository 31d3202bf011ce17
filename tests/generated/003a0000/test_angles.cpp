// The direction angles, the length from the larger component and the
// blended 4.12 matrices of unit 0x3A0000 (with the harness probes), the
// normalisation and cross product of unit 0x398000 real beside them; the
// angle routine 0x366108 of unit 0x364000 is a scripted recording stub. The
// sine table is made from the host's sine.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/geometry_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace geometry_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kDirection = 0x3A0180, kTwoAngles = 0x3A01A8, kLength = 0x3A0218, kBlend = 0x3A02C0;
constexpr u32 kBlendValue = 0x3A0340, kOrtho = 0x3A0388, kEnd = 0x3A04B8;
constexpr u32 kAtan = 0x366108;
constexpr u32 kRecord = 0x200000, kFactor = kRecord + 0xB884, kDelta = kRecord + 0xB872;

using Angles = Geometry<0x3A0000, 0x398000, 0x364000>;  // 0x364000: the stub

i32 absw(i32 v) { return v < 0 ? low32(-i64{v}) : v; }

// ---- the direction angle and the two angles ----------------------------------------------------

TEST_F(Angles, TheDirectionIsTheAngleRoutinesLessAQuarterTurn) {
  const struct {
    u64 atan;
    u64 want;
  } cases[] = {{0, 0xC00}, {0x400, 0}, {0x3FF, 0xFFF}, {0x1234, 0xE34}, {sx(0xFFFFFC00u), 0x800}};
  for (const auto& k : cases) {
    harness::reset_run();
    harness::script(kAtan, {.v0 = k.atan});
    const harness::Outcome o = run_at(kDirection,
                                      [](EeContext& c) {
                                        c.gpr[a0].lo = sx(static_cast<u32>(-300));
                                        c.gpr[a1].lo = 77;
                                      },
                                      {});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kAtan);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(-300)));
    EXPECT_EQ(o.calls[0].a[1], 77u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want) << std::hex << k.atan;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 9u);
  }
}

// What the length routine gives, as its steps state it.
i32 length(i32 x, i32 y, i64 angle) {
  const u32 i = static_cast<u32>(angle) & 0xFFF;
  const bool sine = absw(y) < absw(x);
  const i16 h = host_sine(sine ? i : i + 0x400);
  const i32 n = static_cast<i32>(static_cast<u32>(sine ? x : y) << 16);
  i32 d = static_cast<i32>(static_cast<u32>(h) << 19) >> 16;
  if (d == 0) d = 1;
  return absw((n / d) >> 1);
}

TEST_F(Angles, TheLengthComesFromTheLargerComponent) {
  const struct {
    i32 x, y;
    i64 angle;
    u64 cycles;
  } cases[] = {
      {1000, 10, 0, 30},           // sine 0: divides by 1, |x| 32768 times over, halved
      {5, 5, 0x200, 29},           // |x| = |y|: the cosine
      {-5, 5, 0x200, 29},
      {300, 2, 0x400, 30},         // sine 0x1000: d = -0x8000
      {INT32_MIN, 5, 0x123, 29},   // |x| stays negative: the cosine
      {-7000, 1200, 0x5321, 30},
      {100, -900, -0x100, 29},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " angle " << k.angle);
    const harness::Outcome o = run_at(kLength,
                                      [&](EeContext& c) {
                                        c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                        c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                        c.gpr[a2].lo = static_cast<u64>(k.angle);
                                      },
                                      {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(length(k.x, k.y, k.angle))));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[a2].lo, static_cast<u64>(k.angle));
    EXPECT_EQ(o.cycles, k.cycles);
  }
  EXPECT_EQ(length(1000, 10, 0), 1000 * 32768);
  EXPECT_EQ(length(300, 2, 0x400), 300 * 65536 / 0x8000 / 2);
}

// With x = r sin and y = r cos from the host, the length is r within the
// table's rounding.
TEST_F(Angles, TheLengthOfAVectorMadeFromItsAngle) {
  for (u32 angle = 0x13; angle < 0x1000; angle += 0x61) {
    const double a = angle * (2.0 * std::numbers::pi / 4096.0);
    const i32 x = static_cast<i32>(std::lround(20000 * std::sin(a))), y = static_cast<i32>(std::lround(20000 * std::cos(a)));
    const harness::Outcome o = run_at(kLength,
                                      [&](EeContext& c) {
                                        c.gpr[a0].lo = sx(static_cast<u32>(x));
                                        c.gpr[a1].lo = sx(static_cast<u32>(y));
                                        c.gpr[a2].lo = angle;
                                      },
                                      {});
    EXPECT_NEAR(static_cast<double>(static_cast<i32>(o.ctx.gpr[v0].lo)), 20000.0, 20000.0 * 0.004) << angle;
  }
}

TEST_F(Angles, TwoAnglesFromTheHeadingAndTheLengthInThePlane) {
  const struct {
    i32 x, y, z;
    u64 atan;
  } cases[] = {{3000, -200, 4000, 0x1400}, {-10, 50, 0, 0x400}, {0, 0, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " " << k.z);
    harness::reset_run();
    harness::script(kAtan, {.v0 = k.atan});
    const auto init = [&](EeContext& c) {
      wr32(kC, 0xA5A5A5A5);
      c.gpr[a0].lo = sx(static_cast<u32>(k.x));
      c.gpr[a1].lo = sx(static_cast<u32>(k.y));
      c.gpr[a2].lo = sx(static_cast<u32>(k.z));
      c.gpr[a3].lo = kC;
    };
    const harness::Outcome o = run_at(kTwoAngles, init, {{kC, 4}});
    const i32 h = static_cast<i32>((k.atan - 0x400) & 0xFFF);
    const i32 d = length(k.x, k.z, h);
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(k.x)));
    EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(k.z)));
    EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(k.y)));
    EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(d)));
    EXPECT_EQ(rd16(kC + 2), static_cast<u16>(h));  // the heading
    EXPECT_EQ(rd16(kC), static_cast<u16>(h));      // the elevation: the stub answers alike
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
    EXPECT_EQ(own(kTwoAngles, kLength, init, {{kC, 4}}), 28u);
    EXPECT_EQ(o.cycles, 28u + 2 * 9u + (std::abs(k.z) < std::abs(k.x) ? 30u : 29u));
  }
}

// ---- the blends --------------------------------------------------------------------------------

Mat orthonormal(const Mat& m) {
  const auto column = [&m](int j) { return Vec{m[j], m[3 + j], m[6 + j]}; };
  const Vec a = normalised(column(0));
  const Vec b = column(1);
  const i32 dot = low32(i64{low32(i64{b[0]} * a[0])} + low32(i64{b[1]} * a[1]) + low32(i64{b[2]} * a[2])) >> 12;
  Vec cv{};
  for (int k = 0; k < 3; ++k) cv[k] = low32(i64{b[k]} - (low32(i64{a[k]} * dot) >> 12));
  const Vec bn = normalised(cv), cn = cross(a, bn);
  Mat r{};
  for (int k = 0; k < 3; ++k) {
    r[3 * k] = low16(a[k]);
    r[3 * k + 1] = low16(bn[k]);
    r[3 * k + 2] = low16(cn[k]);
  }
  return r;
}

Mat blended(const Mat& base, const Mat& delta, i16 s) {
  Mat r{};
  for (int k = 0; k < 9; ++k) r[k] = low16(i64{static_cast<u16>(base[k])} + low32(i64{delta[k]} * (2 * s)) / 8192);
  return r;
}

TEST_F(Angles, OrthonormalisingKeepsTheIdentityAndMatchesTheReference) {
  Values val(27);
  std::vector<Mat> cases = {kIdentity, {0x2000, 0, 0, 0, 0x800, 0, 0, 0, 0x1000}, {0x1000, 0x300, 0, -0x200, 0x1000, 0x40, 0, 0, 0x1000}};
  for (int n = 0; n < 10; ++n) {
    Mat m{};
    for (auto& e : m) e = static_cast<i16>(static_cast<i32>(val.next() % 0x2001) - 0x1000);
    cases.push_back(m);
  }
  for (const Mat& m : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&m - cases.data()));
    const auto init = [&](EeContext& c) {
      put(kA, m);
      put(kB, Mat{});
      c.gpr[a0].lo = kA;
      c.gpr[a1].lo = kB;
    };
    const Spans writes = Spans{{kB, 18}} + scratch();
    const harness::Outcome o = run_at(kOrtho, init, writes);
    EXPECT_EQ(get_mat(kB), orthonormal(m));
    EXPECT_EQ(get_mat(kA), m);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(own(kOrtho, kEnd, init, writes), 76u);
    if (HasFailure()) return;
  }
  EXPECT_EQ(orthonormal(kIdentity), kIdentity);
}

TEST_F(Angles, BlendingTwoMatricesByTheRecordsFactor) {
  Values val(22);
  const Mat base = val.mat(), delta = val.mat();
  Mat minus_one{};
  minus_one.fill(-1);
  const struct {
    const char* what;
    i16 s;
    Mat base, delta;
  } cases[] = {
      {"s = 0: the base alone", 0, kIdentity, delta},
      {"s = 0x1000: base + delta", 0x1000, base, delta},
      {"s = 0x1000, delta -1: exactly -1", 0x1000, kIdentity, minus_one},
      {"s = 0x800", 0x800, base, delta},
      {"s = -0x1000", -0x1000, base, delta},
      {"s = 0x4000: k = 0x8000", 0x4000, base, delta},
  };
  constexpr u32 kFrame = kSp - 0x30;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&](EeContext& c) {
      wr16(kFactor, static_cast<u16>(k.s));
      put(kA, k.base);
      put(kB, k.delta);
      put(kC, Mat{});
      c.gpr[a0].lo = 0x5A5A5A5A;  // not used
      c.gpr[a1].lo = kRecord;
      c.gpr[a2].lo = kA;
      c.gpr[a3].lo = kB;
      c.gpr[t0].lo = kC;
    };
    const Spans writes = Spans{{kC, 18}} + scratch();
    const harness::Outcome o = run_at(kBlend, init, writes);
    const Mat mixed = blended(k.base, k.delta, k.s);
    EXPECT_EQ(get_mat(kFrame), mixed);
    EXPECT_EQ(get_mat(kC), orthonormal(mixed));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(own(kBlend, kBlendValue, init, writes), 10u + 9 * 15u + 3u + 3u);
    if (HasFailure()) return;
  }
  EXPECT_EQ(blended(kIdentity, minus_one, 0x1000), (Mat{0xFFF, -1, -1, -1, 0xFFF, -1, -1, -1, 0xFFF}));
  EXPECT_EQ(orthonormal(blended(kIdentity, delta, 0)), kIdentity);
}

TEST_F(Angles, BlendingOneValueTakesTheFactorAsFifteenBits) {
  const struct {
    i16 s, h;
    u64 base;
    i32 want;
  } cases[] = {
      {0x1000, -1, 5, 4},                  // -0x2000 / 0x2000 is exactly -1
      {0x4000, 1, 0, -4},                  // f = -0x8000, not 0x8000
      {0x2000, 0x1000, 0x7FFF, 0x7FFF + 0x2000 - 0x10000},
      {-0x800, 0x7FFF, 0xFFFF0010ull, 0x10 - 0x3FFF},  // f = -0x1000
      {0, 0x7FFF, 0x12348000ull, -0x8000},
      {0x1FFF, -0x8000, 0x100, 0x100 - 0xFFF8 + 0x10000},  // the sum wraps to 16 bits
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "s " << k.s << " h " << k.h);
    const harness::Outcome o = run_at(kBlendValue,
                                      [&](EeContext& c) {
                                        wr16(kFactor, static_cast<u16>(k.s));
                                        wr16(kDelta, static_cast<u16>(k.h));
                                        c.gpr[a0].lo = kRecord;
                                        c.gpr[a1].lo = k.base;
                                      },
                                      {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.cycles, 17u);
  }
}

// ---- the entry sweep and the unit's other entries -----------------------------------------------

TEST_F(Angles, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kDirection, kEnd}});
  EXPECT_EQ(mine.size() - 1, 17u);
  harness::Setup s = sweep_setup(records() + scratch(), 0x80);
  s.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[t5].lo = kR;  // the blend loop's element
  };
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// Every entry outside the written routines (the frame queue's slots before
// these, these, and the key-track tasks,
// the emitters, the wave and orbit tasks, the chain's point task and builder,
// the mode-dependent spawners and the spawners at a source object after
// them, the event log, the velocity routines, the side-entry test, the
// drifting tasks, the side-attached emitter and the falling spark's head)
// still answers as a miss at its own address.
TEST_F(Angles, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3A0000, 0x3A0180}, {kDirection, 0x3A4000}});
  EXPECT_EQ(unit_test::expect_misses_outside<L>(mine),
            L::count - 13 - 17 - 16 - 8 - 15 - 8 - 7 - 7 - 13 - 13 - 5 - 1 - 30 - 5 - 3 - 3 - 16 - 13 - 13 - 9 - 15 - 13 -
                13 - 11 - 16 - 1);
}

}  // namespace
