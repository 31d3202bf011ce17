// The perspective projection, the integer square root and the vector
// operations of unit 0x398000, with the tail of the column scaling in unit
// 0x39C000 (both with the harness probes); every other unit is a recording
// stub. Checked against the host's square root and a 64-bit integer
// reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/geometry_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace geometry_test;
using L = kit::UnitInfo<0x398000>;
using L2 = kit::UnitInfo<0x39C000>;

constexpr u32 kProject = 0x39BC08, kRoot = 0x39BCF8, kRootA = 0x39BD68, kRootB = 0x39BD88;
constexpr u32 kArea = 0x39BDA8, kNormalise = 0x39BDF0, kCross = 0x39BEC8, kScale = 0x39BFB0, kEnd = 0x39C000;
constexpr u32 kScaleTail = 0x39C000, kScaleTailEnd = 0x39C0E0;
constexpr u32 kDistance = kGp - 0x647C;

using Vectors = Geometry<0x398000, 0x39C000>;

// ---- the projection -------------------------------------------------------------------

TEST_F(Vectors, ProjectionRaisesNearDepthsAndAddsTheOffsetsLowHalves) {
  Values val(285);
  struct Case {
    Mat m;
    Vec t;
    std::array<i16, 3> v;
    i32 h;
    u32 offset_x, offset_y;
  };
  // Depths after the transform: 0, negative, 999, 1000, 1003 and far.
  std::vector<Case> cases = {
      {kIdentity, {0, 0, 0}, {100, -50, 0}, 512, 0x140, 0xF0},
      {kIdentity, {10, 20, -3000}, {100, -50, 5}, 512, 0x140, 0xF0},
      {kIdentity, {0, 0, 999}, {-7, 7, 0}, 256, 0x00010140, 0xFFFF00F0},
      {kIdentity, {0, 0, 1000}, {1000, -1000, 0}, 1000, 0, 0},
      {kIdentity, {0, 0, 1003}, {3, 3, 0}, 1000, 0xFFFF, 0x8000},
      {kIdentity, {5, 5, 400000}, {0x7FFF, -0x8000, 0x7FFF}, 0x7FFFFFFF, 0x140, 0xF0},
  };
  for (int n = 0; n < 30; ++n)
    cases.push_back({val.mat(), val.vec(), {val.element(), val.element(), val.element()},
                     static_cast<i32>(val.next() % 2000), val.next(), val.next()});
  constexpr u32 kPoint = kR, kSpare = kR + 8;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "v " << k.v[0] << " " << k.v[1] << " " << k.v[2] << " t " << k.t[2]);
    const auto init = [&](EeContext& c) {
      put(kCurrentTransform, k.m);
      put(kCurrentTransform + 0x14, k.t);
      wr32(kDistance, static_cast<u32>(k.h));
      wr32(kOffsetX, k.offset_x);
      wr32(kOffsetY, k.offset_y);
      put(kV, k.v);
      wr32(kPoint, 0xA5A5A5A5);
      wr64(kSpare, 0x5A5A5A5A5A5A5A5Aull);
      c.gpr[a0].lo = kV;
      c.gpr[a1].lo = kPoint;
      c.gpr[a2].lo = kSpare;  // not read: some callers pass addresses here
      c.gpr[a3].lo = kSpare + 4;
    };
    const harness::Outcome o = run_at(kProject, init, {{kPoint, 4}});
    Vec r = transform(k.m, {k.v[0], k.v[1], k.v[2]});
    for (int i = 0; i < 3; ++i) r[i] = low32(i64{r[i]} + k.t[i]);
    const i32 z = std::max(r[2], 1000);
    const i32 x = low32(i64{k.h} * r[0]) / z, y = low32(i64{k.h} * r[1]) / z;
    EXPECT_EQ(rd16(kPoint), static_cast<u16>(x + (k.offset_x & 0xFFFF)));
    EXPECT_EQ(rd16(kPoint + 2), static_cast<u16>(y + (k.offset_y & 0xFFFF)));
    EXPECT_EQ(rd64(kSpare), 0x5A5A5A5A5A5A5A5Aull);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(z / 4));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(
        o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t9, sp, gp, ra}));
    EXPECT_EQ(own(kProject, kRoot, init, {{kPoint, 4}}), 60u);
    EXPECT_EQ(o.cycles, 60u + 76u);
    if (HasFailure()) return;
  }
  // The stated edges: depth 0, negative and 999 project as 1000; 1003 gives 250.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(std::max(cases[i].t[2] + cases[i].v[2], 1000) / 4, 250);
}

// ---- the integer square root ------------------------------------------------------------

// The passes of the two loops as the description counts them.
struct Passes {
  u32 doubling = 0, newton = 0;
};
Passes passes(u32 n) {
  Passes p;
  u32 x = 1;
  if (n != 1) {
    u32 m = n;
    do {
      x *= 2;
      m >>= 1;
      ++p.doubling;
    } while (x < m);
  }
  for (;;) {
    ++p.newton;
    const u32 y = (n / x + x) >> 1;
    if (y >= x) break;
    x = y;
  }
  return p;
}
u64 root_cycles(u64 a) {
  if (a == 0) return 4;
  const Passes p = passes(static_cast<u32>(a));
  return a == 1 ? 7 + 9 * p.newton : 11 + 7 * p.doubling + 9 * p.newton;
}

TEST_F(Vectors, SquareRootOfTheStatedValuesInEveryMode) {
  std::vector<u64> values = {0, 1, 2, 3, 4, 10, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFE0001, 0xFFFE0000};
  for (u32 k = 1; k < 16; ++k) {
    const u64 r = u64{1} << k;  // squares near each power of two
    for (const u64 s : {r - 1, r, r + 1}) values.insert(values.end(), {s * s - 1, s * s, s * s + 1});
  }
  for (const u64 a : values) {
    SCOPED_TRACE(testing::Message() << "n 0x" << std::hex << a);
    const harness::Outcome o = run_at(kRoot, [a](EeContext& c) { c.gpr[a0].lo = sx(static_cast<u32>(a)); }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, host_root(static_cast<u32>(a)));
    EXPECT_EQ(o.cycles, root_cycles(a));
    if (HasFailure()) return;
  }
  EXPECT_EQ(host_root(0xFFFFFFFF), 0xFFFFu);
}

// A few million values straight through the unit: the result against the
// host's root, the charge against the passes of both loops.
TEST_F(Vectors, SquareRootAgainstTheHostForMillionsOfValues) {
  std::mt19937 rng(287);
  EeContext& c = ps2::live_context;
  u32 wrong = 0, miscounted = 0;
  for (u32 i = 0; i < 3000000; ++i) {
    const u32 n = i < 70000 ? i : (i % 3 == 0 ? rng() >> (rng() % 32) : rng());
    c.gpr[a0].lo = sx(n);
    c.gpr[ra].lo = 0x1000;
    harness::set_budget(c, 1 << 30);
    L::fn(c, kit::entry_of<0x398000>(kRoot), 0);
    if (static_cast<u32>(c.gpr[v0].lo) != host_root(n) && wrong++ < 5) ADD_FAILURE() << "root of " << n;
    if (u64{static_cast<u32>((1 << 30) - c.budget)} != root_cycles(n) && miscounted++ < 5)
      ADD_FAILURE() << "charge for " << n;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(miscounted, 0u);
}

// The whole register counts for the tests against 0 and 1, its low 32 bits
// for the root: a register of 2^32 runs Newton down to 0, through the guard.
TEST_F(Vectors, SquareRootOfAWordOfZeroInAWiderRegisterReachesTheGuard) {
  testsupport::StderrCapture cap;
  const harness::Outcome o = run_at(kRoot, [](EeContext& c) { c.gpr[a0].lo = u64{1} << 32; }, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[ee] break at 0x0039BD40 (ra 0x00001000)");
}

TEST_F(Vectors, TheRootWrappersCallTheRoot) {
  for (const u32 wrapper : {kRootA, kRootB}) {
    for (const u32 n : {0u, 1u, 99u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "wrapper 0x" << std::hex << wrapper << " n " << n);
      const auto init = [n](EeContext& c) { c.gpr[a0].lo = sx(n); };
      const harness::Outcome o = run_at(wrapper, init, {});
      EXPECT_EQ(o.ctx.gpr[v0].lo, host_root(n));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_EQ(own(wrapper, wrapper + 0x20, init, {}), 7u);
      EXPECT_EQ(o.cycles, 7u + root_cycles(sx(n)));
    }
  }
}

// ---- the signed area, the normalisation and the cross product --------------------------------

u64 point(i32 x, i32 y) { return sx((static_cast<u32>(y) << 16) | static_cast<u16>(x)); }

// LO and HI as the routine's last signed multiply, of a by b, leaves them.
void expect_last_product(const EeContext& c, i64 a, i64 b) {
  const u64 p = static_cast<u64>(i64{low32(a)} * low32(b));
  EXPECT_EQ(c.lo.lo, sx(static_cast<u32>(p)));
  EXPECT_EQ(c.hi.lo, sx(static_cast<u32>(p >> 32)));
}
i32 area(i64 x0, i64 y0, i64 x1, i64 y1, i64 x2, i64 y2) {
  return low32(low32((y1 - y0) * (x2 - x0)) - i64{low32((x1 - x0) * (y2 - y0))});
}

TEST_F(Vectors, SignedAreaOfThreeScreenPoints) {
  Values val(294);
  struct Case {
    i16 x0, y0, x1, y1, x2, y2;
  };
  std::vector<Case> cases = {{0, 0, 10, 10, 20, 20}, {-5, 3, 0, 3, 100, 3}, {0, 0, 10, 0, 0, 10},
                             {-0x8000, -0x8000, 0x7FFF, 0x7FFF, -0x8000, 0x7FFF}};
  for (int n = 0; n < 20; ++n)
    cases.push_back({val.element(), val.element(), val.element(), val.element(), val.element(), val.element()});
  for (const Case& k : cases) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1 << " " << k.x2 << ","
                                      << k.y2 << (swapped ? " swapped" : ""));
      const u64 p1 = point(k.x1, k.y1), p2 = point(k.x2, k.y2);
      const harness::Outcome o = run_at(kArea,
                                        [&](EeContext& c) {
                                          c.gpr[a0].lo = point(k.x0, k.y0);
                                          c.gpr[a1].lo = swapped ? p2 : p1;
                                          c.gpr[a2].lo = swapped ? p1 : p2;
                                        },
                                        {});
      const i32 want = swapped ? area(k.x0, k.y0, k.x2, k.y2, k.x1, k.y1) : area(k.x0, k.y0, k.x1, k.y1, k.x2, k.y2);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want)));
      if (swapped) {
        expect_last_product(o.ctx, i64{k.x2} - k.x0, i64{k.y1} - k.y0);
      } else {
        expect_last_product(o.ctx, i64{k.x1} - k.x0, i64{k.y2} - k.y0);
      }
      EXPECT_EQ(o.cycles, 18u);
      EXPECT_TRUE(o.stores.empty());
    }
  }
  EXPECT_EQ(area(0, 0, 10, 10, 20, 20), 0);
  EXPECT_EQ(area(0, 0, 10, 0, 0, 10), -area(0, 0, 0, 10, 10, 0));
}

TEST_F(Vectors, NormaliseScalesToLengthFourThousandNinetySix) {
  Values val(295);
  std::vector<Vec> cases = {{0, 0, 0}, {0x1000, 0, 0}, {0, -3, 4}, {0x7FFF, 0x7FFF, 0x7FFF}, {100000, 0, 0}};
  for (int n = 0; n < 20; ++n)
    cases.push_back({static_cast<i32>(val.next() % 0x20001) - 0x10000, val.element(), val.element()});
  for (const Vec& v : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << v[0] << " " << v[1] << " " << v[2] << (in_place ? " in place" : ""));
      const u32 dest = in_place ? kV : kR;
      const auto init = [&](EeContext& c) {
        put(kV, v);
        put(kR, Vec{});
        c.gpr[a0].lo = kV;
        c.gpr[a1].lo = dest;
      };
      const harness::Outcome o = run_at(kNormalise, init, {{dest, 12}});
      const u32 n = squared_length(v);
      EXPECT_EQ(get_vec(dest), normalised(v));
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(n));
      const i32 len = static_cast<i32>(host_root(n));
      expect_last_product(o.ctx, len > 0 ? 0x1000000 / len : 0, v[2]);  // f times z
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(own(kNormalise, kCross, init, {{dest, 12}}), 54u);
      EXPECT_EQ(o.cycles, 54u + 7u + root_cycles(sx(n)));
      if (HasFailure()) return;
    }
  }
  // The stated ends: the zero vector and a unit vector along x.
  EXPECT_EQ(host_root(0x1000000), 0x1000u);
}

TEST_F(Vectors, CrossProductThroughTheVectorScratch) {
  Values val(297);
  std::vector<std::pair<Vec, Vec>> cases = {{{0x1000, 0, 0}, {0, 0x1000, 0}}, {{-1, -4097, 1}, {1, 1, -1}}};
  for (int n = 0; n < 20; ++n) cases.push_back({val.vec(), val.vec()});
  for (const auto& [a, b] : cases) {
    for (const u32 dest : {kR, kA, kB}) {
      SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2] << " x " << b[0] << " " << b[1] << " "
                                      << b[2] << " to 0x" << std::hex << dest);
      const harness::Outcome o = run_at(kCross,
                                        [&](EeContext& c) {
                                          put(kA, a);
                                          put(kB, b);
                                          c.gpr[a0].lo = kA;
                                          c.gpr[a1].lo = kB;
                                          c.gpr[a2].lo = dest;
                                        },
                                        Spans{{dest, 12}} + scratch());
      const Vec want = cross(a, b);
      EXPECT_EQ(get_vec(dest), want);
      EXPECT_EQ(get_vec(kVectorScratch), want);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want[1])));
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(want[2])));
      expect_last_product(o.ctx, a[1], b[0]);  // r.z's second product
      EXPECT_EQ(o.cycles, 58u);
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(cross({0x1000, 0, 0}, {0, 0x1000, 0}), (Vec{0, 0, 0x1000}));
}

// ---- the column scaling, across the two units ----------------------------------------------

Mat scaled(const Mat& m, const Vec& s) {
  Mat r{};
  for (int k = 0; k < 9; ++k) r[k] = low16(q(m[k], s[k % 3]));
  return r;
}

TEST_F(Vectors, ColumnScalingFromTheStartAndFromTheNextUnitsFirstEntry) {
  Values val(298);
  const Mat m0 = val.mat();
  std::vector<Vec> scales = {{0x1000, 0x1000, 0x1000}, {0, 0x1000, 0x1000}, {-0x1000, 0x800, -1}};
  for (int n = 0; n < 10; ++n) scales.push_back(val.vec());
  // Every element with the top bit set: each is read signed before its product.
  const Mat top = {-0x8000, -2, -0x1001, -0x7FFF, -3, -0x1000, -1, -0x4000, -0x5678};
  std::vector<std::pair<Mat, Vec>> cases;
  for (const Mat& mm : {m0, top})
    for (const Vec& ss : scales) cases.push_back({mm, ss});
  for (const auto& [m, s] : cases) {
    SCOPED_TRACE(testing::Message() << "m[0] " << m[0] << " s " << s[0] << " " << s[1] << " " << s[2]);
    const auto init = [&](EeContext& c) {
      put(kA, m);
      put(kV, s);
      c.gpr[a0].lo = kA;
      c.gpr[a1].lo = kV;
    };
    const harness::Outcome o = run_at(kScale, init, {{kA, 18}});
    const Mat want = scaled(m, s);
    EXPECT_EQ(get_mat(kA), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kA);
    EXPECT_EQ(o.cycles, 20u + 55u);
    EXPECT_EQ(harness::own_cycles(kScale, kScaleTail, kScaleTailEnd, setup(init, {{kA, 18}})).own, 55u);

    // Resumed where the head leaves off: v0 = M and element 2's product in t0.
    const harness::Outcome t = run_at(kScaleTail,
                                      [&](EeContext& c) {
                                        init(c);
                                        c.gpr[v0].lo = kA;
                                        c.gpr[t0].lo = sx(static_cast<u32>(low32(i64{m[2]} * s[2])));
                                      },
                                      {{kA, 18}});
    Mat tail = want;
    tail[0] = m[0];
    tail[1] = m[1];
    EXPECT_EQ(get_mat(kA), tail);
    EXPECT_EQ(t.cycles, 55u);
    EXPECT_EQ(t.ctx.gpr[v0].lo, kA);
    if (HasFailure()) return;
  }
  EXPECT_EQ(scaled(m0, {0x1000, 0x1000, 0x1000}), m0);
  const Mat cleared = scaled(m0, {0, 0x1000, 0x1000});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cleared[3 * i], 0);
}

// ---- the entry sweeps ---------------------------------------------------------------------

TEST_F(Vectors, TheEntrySweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported, and the guards' breaks
  const harness::Setup s = sweep_setup(records() + scratch() + Spans{{kR, 12}}, 0x40);
  const std::vector<u32> mine = harness::entries_in<L>({{kProject, kEnd}});
  EXPECT_EQ(mine.size() - 1, 14u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
  const std::vector<u32> tail = harness::entries_in<L2>({{kScaleTail, kScaleTailEnd}});
  EXPECT_EQ(tail.size() - 1, 1u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L2>(tail, s)));
}

// Besides the scaling's tail, the angle fold, the strips and the sequencer
// (0x39C0E0-0x39C7B7), the movie request interface (0x39C7B8-0x39C877), the
// playback 0x39C878, the streaming loop 0x39CAC8, the yield 0x39CDB0 and the loop's helper 0x39CDB8, the movie's start and shut-down, the yield thread
// and the stream reads (0x39CDC0-0x39D31F), the display routines (0x39D320-0x39DC47), the GS
// packet builders, the GIF chain kick and the
// movie's vertical-blank handler (0x39DC48-0x39E46F), the field wait, the feeding and the byte ring
// (0x39E470-0x39E807), the movie player (0x39E808-0x39EFEF), the input ring
// (0x39EFF0-0x39FB8F) and the time-stamp and frame queues (0x39FB90-0x39FFFF)
// are written there.
TEST_F(Vectors, TheNextUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = harness::entries_in<L2>({{kScaleTail, kScaleTailEnd}, {0x39C0E0, 0x3A0000}});
  EXPECT_EQ(unit_test::expect_misses_outside<L2>(written), L2::count - 66 - 39 - 8 - 24 - 14 - 74 - 53 - 17 - 21 - 13 - 26 - 11 - 15 - 9 - 27 - 22);
}

}  // namespace
