// The overlay's aim line of unit 0x3E4000 over the real VU0 transform of
// unit 0x348000 with the identity as the world-to-screen matrix (a point
// (x, y, z, 1) lands at (16x, 16y, 16z, 16)); the sine and cosine of unit
// 0x404000 and the line routine of unit 0x3E0000 are recording stubs with
// scripted results. Every run is in the three modes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kAim = 0x3E4860, kSine = 0x407728, kCosine = 0x407640, kLine = 0x3E1438, kTransform = 0x34B248;
constexpr u32 kMatrix = 0x4334C0, kState = 0x1FC4A40;
constexpr u32 kPlayer = 0x500000, kTargets = 0x510000, kOrigin = 0x520000;
constexpr u32 kFrame = kSp - 0x110;

u32 f(float x) { return std::bit_cast<u32>(x); }

struct Target {
  bool active;
  float dx, dz;
};

class Aim : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    for (u32 r = 0; r < 4; ++r)
      for (u32 k = 0; k < 4; ++k) wr32(kMatrix + 16 * r + 4 * k, f(r == k ? 1.0f : 0.0f));
    wr32(kGp - 0x7834, f(1000.0f));  // the range
    wr32(kGp - 0x7830, f(0.5f));     // the angle unit
    wr32(kGp - 0x782C, f(50.0f));    // P0's height
    wr32(kGp - 0x7828, f(0.25f));    // the end point's angle scales: sine, heading >= 0
    wr32(kGp - 0x7824, f(0.375f));   //   heading < 0
    wr32(kGp - 0x7820, f(60.0f));    // P1's height
    wr32(kGp - 0x781C, f(0.625f));   // cosine, heading >= 0
    wr32(kGp - 0x7818, f(0.75f));    //   heading < 0
    std::memset(ram(kTargets), 0, 0x180 * 10);
    wr32(kOrigin + 0, f(100.0f));
    wr32(kOrigin + 8, f(-200.0f));
  }
  static void targets(const std::vector<Target>& t) {
    for (u32 k = 0; k < t.size(); ++k) {
      const u32 r = kTargets + 0x180 * k;
      wr32(r + 0x170, t[k].active ? 0x80000000u : 0);
      wr32(r + 0, f(100.0f + t[k].dx));
      wr32(r + 8, f(-200.0f + t[k].dz));
    }
  }
  static harness::Setup setup(i16 heading, i16 counter, float sine, float cosine) {
    harness::script(kSine, {.v0 = 0, .f0 = f(sine), .writes = {}});
    harness::script(kCosine, {.v0 = 0, .f0 = f(cosine), .writes = {}});
    return {.init = from_marked(kSp, kGp,
                                [heading, counter](EeContext& c) {
                                  c.vu0.vf[0][3] = f(1.0f);  // VF0 = (0, 0, 0, 1)
                                  c.fcr31 = 0;
                                  wr16(kPlayer + 0x1A, static_cast<u16>(heading));
                                  wr16(kState + 2, static_cast<u16>(counter));
                                  c.gpr[a0].lo = kPlayer;
                                  c.gpr[a1].lo = kTargets;
                                  c.gpr[a2].lo = kOrigin;
                                })};
  }
  static std::array<u32, 4> point(u32 at) { return {rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12)}; }
};

TEST_F(Aim, TheNearestTargetInRangeSetsTheLineLength) {
  targets({{false, 1, 1},       // inactive, however near
           {true, 50, 120},     // off the line by 50: at 130
           {true, 200, 0},      // off by 200: out of the band
           {true, -300, 400},   // off by -300 (a negative d passes): at 500, not nearer
           {true, 30, 40},      // at 50: the nearest
           {true, 110, 0}});    // off by exactly 110: out
  const harness::Setup s = setup(-16, static_cast<i16>(0x8013), 0.0f, 1.0f);
  const harness::Outcome o = harness::checked_run(kAim, s);
  std::vector<u32> want;
  for (u32 k = 0; k < 5; ++k) want.insert(want.end(), {kSine, kCosine});
  want.insert(want.end(), {kSine, kCosine, kLine});
  ASSERT_EQ(call_targets(o), want);
  // theta = heading x unit for both calls of each active target.
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(o.calls[i].f12, f(-8.0f)) << i;
  // The end point's angles: the negative heading's scales.
  EXPECT_EQ(o.calls[10].f12, f(-16.0f * 0.375f));
  EXPECT_EQ(o.calls[11].f12, f(-16.0f * 0.75f));
  // P0 and P1 (x1 = o.x + 0 x 50, z1 = 200 - 1 x 50), and their screen points.
  EXPECT_EQ(point(kFrame), (std::array<u32, 4>{f(100.0f), f(50.0f), f(200.0f), f(1.0f)}));
  EXPECT_EQ(point(kFrame + 0x10), (std::array<u32, 4>{f(100.0f), f(60.0f), f(150.0f), f(1.0f)}));
  EXPECT_EQ(point(kFrame + 0x20), (std::array<u32, 4>{1600, 800, 3200, 16}));
  EXPECT_EQ(point(kFrame + 0x30), (std::array<u32, 4>{1600, 960, 2400, 16}));
  const harness::StubCall& line = o.calls[12];
  EXPECT_EQ((std::array<u64, 4>{line.a[0], line.a[1], line.a[2], line.a[3]}),
            (std::array<u64, 4>{kFrame + 0x20, kFrame + 0x30, sx(0xF3000080), 0}))
      << "counter 0x13: 4 x 0x13 has bit 6, so 127 - 76";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kAim, kAim, kAim + 0x360, s).own, 26 + 293 + 73 + 61);
}

TEST_F(Aim, ACosineOfZeroGivesTheLargestSlopeAndSetsTheDivideFlags) {
  // t = 0.5 / 0 = +max; d = (dx - max x dz) / sqrt(max): with dz = 0 a tiny
  // d, with dz > 0 the most negative: both in the band.
  targets({{true, 400, 0}, {true, 30, 40}, {true, 3, 4}});
  const harness::Setup s = setup(16, 0x0E, 0.5f, 0.0f);
  const harness::Outcome o = harness::checked_run(kAim, s);
  EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0x30000u);
  // The nearest is at 5; the end point: x1 = 100 + 0.5 x 5, z1 = 200 - 0 x 5.
  EXPECT_EQ(point(kFrame + 0x10), (std::array<u32, 4>{f(102.5f), f(60.0f), f(200.0f), f(1.0f)}));
  EXPECT_EQ(o.calls[6].f12, f(16.0f * 0.25f)) << "the positive heading's scales";
  EXPECT_EQ(o.calls[7].f12, f(16.0f * 0.625f));
  ASSERT_EQ(o.calls.size(), 9u);
  EXPECT_EQ(o.calls[8].target, kLine);
  EXPECT_EQ(o.calls[8].a[2], sx(0xF8000080)) << "counter 0x0E: 0x38 without bit 6";
}

TEST_F(Aim, TheLineIsSkippedWhenAPointLeavesTheScreenOrItsDepth) {
  // No target: the range stays 1000, so P1 = (ox + 1000 sine, h1, -oz - 1000 cosine).
  // The charges up to the failing test of P0's x, y (at most 0), y (0x10000 and
  // over) and z; P1's tests cost 13 more.
  constexpr u32 kOffX0 = 197, kOffY0 = kOffX0 + 2, kOverY0 = kOffY0 + 2, kOffZ0 = kOverY0 + 4;
  const struct {
    const char* what;
    float ox, oz;
    bool drawn;
    u32 own;
    float h0 = 50, h1 = 60, sine = 0, cosine = 0;
  } cases[] = {
      {"drawn", 100.0f, -200.0f, true, 26 + 70 + 71 + 60},
      {"x = 0", 0.0f, -200.0f, false, kOffX0},
      {"x = 0xFFFF", 4095.9375f, -200.0f, true, 26 + 70 + 71 + 60},
      {"x = 0x10000", 4096.0f, -200.0f, false, kOffX0},
      {"z above 0xFFFFF", 100.0f, -65536.0f, false, kOffZ0},
      {"z = 0xFFFFF", 100.0f, -65535.9375f, true, 26 + 70 + 71 + 60},
      // Screen words with the top bit set: each fails its own test.
      {"x below 0", -100.0f, -200.0f, false, kOffX0},
      {"y = 0", 100.0f, -200.0f, false, kOffY0, 0},
      {"y below 0", 100.0f, -200.0f, false, kOffY0, -10},
      {"y = 0x10000", 100.0f, -200.0f, false, kOverY0, 4096},
      {"y = 0xFFFF", 100.0f, -200.0f, true, 26 + 70 + 71 + 60, 4095.9375f},
      {"z = 0", 100.0f, 0.0f, false, kOffZ0},
      {"z below 0", 100.0f, 100.0f, false, kOffZ0},
      // P0 on screen, P1 alone off.
      {"P1's x below 0", 100.0f, -200.0f, false, kOffX0 + 13, 50, 60, -0.25f},
      {"P1's x = 0", 250.0f, -200.0f, false, kOffX0 + 13, 50, 60, -0.25f},
      {"P1's y = 0", 100.0f, -200.0f, false, kOffY0 + 13, 50, 0},
      {"P1's y below 0", 100.0f, -200.0f, false, kOffY0 + 13, 50, -10},
      {"P1's y = 0x10000", 100.0f, -200.0f, false, kOverY0 + 13, 50, 4096},
      {"P1's y = 0xFFFF", 100.0f, -200.0f, true, 26 + 70 + 71 + 60, 50, 4095.9375f},
      {"P1's z below 0", 100.0f, -200.0f, false, kOffZ0 + 13, 50, 60, 0, 0.5f},
      {"P1's z = 0", 100.0f, -200.0f, false, kOffZ0 + 13, 50, 60, 0, 0.2f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    wr32(kOrigin + 0, f(k.ox));
    wr32(kOrigin + 8, f(k.oz));
    wr32(kGp - 0x782C, f(k.h0));
    wr32(kGp - 0x7820, f(k.h1));
    const harness::Setup s = setup(16, 0, k.sine, k.cosine);
    const harness::Outcome o = harness::checked_run(kAim, s);
    const std::vector<u32> drawn = {kSine, kCosine, kLine}, skipped = {kSine, kCosine};
    ASSERT_EQ(call_targets(o), k.drawn ? drawn : skipped);
    const float x1 = k.ox + 1000 * k.sine, z1 = -k.oz - 1000 * k.cosine;
    const auto q = [](float v) { return static_cast<u32>(static_cast<i32>(16 * v)); };
    EXPECT_EQ(point(kFrame), (std::array<u32, 4>{f(k.ox), f(k.h0), f(-k.oz), f(1.0f)}));
    EXPECT_EQ(point(kFrame + 0x10), (std::array<u32, 4>{f(x1), f(k.h1), f(z1), f(1.0f)}));
    EXPECT_EQ(point(kFrame + 0x20), (std::array<u32, 4>{q(k.ox), q(k.h0), q(-k.oz), 16}));
    EXPECT_EQ(point(kFrame + 0x30), (std::array<u32, 4>{q(x1), q(k.h1), q(z1), 16}));
    if (k.drawn) {
      const harness::StubCall& line = o.calls[2];
      EXPECT_EQ((std::array<u64, 4>{line.a[0], line.a[1], line.a[2], line.a[3]}),
                (std::array<u64, 4>{kFrame + 0x20, kFrame + 0x30, sx(0xC0000080), 0}));
    }
    EXPECT_EQ(harness::own_cycles(kAim, kAim, kAim + 0x360, s).own, k.own);
  }
}

}  // namespace
