// The trailing re-aim of joints 18-20 of unit 0x34C000 (with the harness
// probes). Every callee is a recording stub: the matrix and vector routines
// of unit 0x398000 leave their outputs untouched (the frame starts zeroed),
// so the integer arithmetic shows in the arguments of the later calls;
// 0x39C0E0 and 0x39BD68 answer scripted angles and lengths, 0x3A9698 the
// status bit. The trail parameters and tables are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/0034c000/trail_fixture.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

using namespace trail_fixture;

i32 t256(i32 x) { return (x < 0 ? x + 255 : x) >> 8; }
i32 t4096(i32 x) { return (x < 0 ? x + 4095 : x) >> 12; }

harness::Setup trail_run(const Trail& t) {
  harness::script(kStatusBit, {.v0 = t.status});
  harness::script(kAngle, {.v0 = t.angle});
  harness::script(kRoot, {.v0 = 777});
  harness::script(kUnitVector, {.writes = {{ram(kFrame + 0x60), words(t.u)}}});
  harness::script(kApply, {.writes = {{ram(kFrame + 0xB0), words(t.b)}}});
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [t](EeContext& c) {
                                place(t);
                                c.gpr[a0].lo = kFigure;
                                c.gpr[a1].lo = t.joint;
                              }),
          .memory = {{ram(kPoints), 0x100}, {ram(kStarted), 0x20}},
          .writes = {{point(t.joint), 12}, {started(t.joint), 2}}};
}

class TrailTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// The whole path, checked through what reaches the later calls.
TEST_F(TrailTest, TheJointTurnsTowardItsSmoothedPoint) {
  const struct {
    const char* what;
    Trail t;
  } cases[] = {
      {"n = 4, y above the pivot: clamped", {.n = 4, .pos = {1000, 500, -3000}}},
      {"n = 1: no lag", {.n = 1, .pos = {1000, 500, -3000}}},
      {"y below 0 kept", {.n = 3, .pos = {-700, -900, 50}}},
      // Negative weights, length and vectors: the products, the truncating shifts and the
      // sign-extended halfwords all see the sign bit.
      {"negative weights and vectors",
       {.n = -3, .k1 = -80, .k2 = -48, .k3 = -700, .length = -3000, .pos = {-5000, -300, 7000},
        .base = {-0x0100, 0x0200, -0x7FFF}, .u = {-2000, 3000, -4095}, .b = {-6000, -1234, 9000},
        .angle = 0x1A34}},
      {"positive weights, negative group vector",
       {.n = 5, .k1 = 200, .k2 = 30, .k3 = 300, .length = 0x7000, .pos = {3000, -4000, -9000},
        .base = {0x7FFF, -0x8000, 1}, .u = {4095, -100, 0}, .b = {-1, 2, -4097}}},
      // A negative length by a positive k3: a negative group weight, whose
      // products with b truncate toward zero.
      {"a negative group weight", {.n = 2, .k3 = 512, .length = -3000, .b = {5000, 7001, 3333}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Trail& t = k.t;
    const harness::Outcome o = harness::checked_run(kTrail, trail_run(t));
    // The smoothed point: (q + (n - 1) T) / n, truncated; the table keeps it unclamped.
    i32 q[3];
    for (u32 i = 0; i < 3; ++i) {
      q[i] = (t.pos[i] + (t.n - 1) * t.before[i]) / t.n;
      EXPECT_EQ(static_cast<i32>(rd32(point(t.joint) + 4 * i)), q[i]) << i;
    }
    if (q[1] >= 0) q[1] = 0;
    for (u32 i = 0; i < 3; ++i) q[i] -= t.pivot[i];
    i32 w[3];
    for (u32 i = 0; i < 3; ++i) w[i] = t256(q[i] * t.k2 + t.k1 * t.u[i]);
    w[0] += (256 - t.k2 - t.k1) * 16;
    const i32 s0 = t256(t.length * t.k3), s2 = 4096 - s0;
    for (u32 i = 0; i < 3; ++i) w[i] = t4096(s0 * t.b[i]) + t4096(s2 * w[i]);
    std::vector<harness::StubCall> angles, roots, rotations, products, mts;
    for (const auto& call : o.calls) {
      if (call.target == kMt) mts.push_back(call);
      if (call.target == kAngle) angles.push_back(call);
      if (call.target == kRoot) roots.push_back(call);
      if (call.target == kRotation) rotations.push_back(call);
      if (call.target == kProduct) products.push_back(call);
    }
    ASSERT_EQ(angles.size(), 2u);
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_EQ(rotations.size(), 2u);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(angles[0].a[0], sx(static_cast<u32>(-w[2])));
    EXPECT_EQ(angles[0].a[1], sx(static_cast<u32>(w[0])));
    EXPECT_EQ(roots[0].a[0], sx(static_cast<u32>(w[0] * w[0] + w[2] * w[2])));
    EXPECT_EQ(angles[1].a[0], sx(static_cast<u32>(w[1])));
    EXPECT_EQ(angles[1].a[1], 777u);
    // R0 from the base triple, R1 from the two angles' low 12 bits, then R0 x R1.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rotations[0].a[i], sx(static_cast<u32>(t.base[i]))) << i;
    EXPECT_EQ(rotations[0].a[3], kFrame + 0x70);
    EXPECT_EQ(rotations[1].a[0], 0u);
    // The low 12 bits of the angle, sign-extended from bit 11.
    const u64 turned = sx(static_cast<u32>(static_cast<i32>(static_cast<u32>(t.angle) << 20) >> 16));
    EXPECT_EQ(turned, t.angle == 0x1234 ? 0x2340u : sx(0xFFFFA340u));
    EXPECT_EQ(rotations[1].a[1], turned);
    EXPECT_EQ(rotations[1].a[2], turned);
    EXPECT_EQ(products[0].a[0], entry(17) + 0x24);
    EXPECT_EQ(products[1].a[0], kFrame + 0x70);
    EXPECT_EQ(products[1].a[1], kFrame + 0x90);
    EXPECT_EQ(products[1].a[2], entry(t.joint) + 4);
    // Mt of R1 (parent x R0) into the frame's bottom.
    ASSERT_EQ(mts.size(), 1u);
    EXPECT_EQ(mts[0].a[0], kFrame + 0x90);
    EXPECT_EQ(mts[0].a[1], kFrame);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(TrailTest, EarlyWaysOut) {
  const struct {
    const char* what;
    Trail t;
    std::vector<u32> calls;
    bool marks;  // the started flag set by this call
    u64 cycles;
  } cases[] = {
      {"no parameters", {.params = false, .bits = 1}, {}, false, 41},
      {"a negative figure number", {.start = 0, .figure = -1}, {}, false, 41},
      {"hold, joint 18", {.joint = 18, .bits = 1}, {kRotation}, false, 60},
      {"hold, joint 19", {.joint = 19, .bits = 0x8001}, {kRotation}, false, 60},
      {"the first word", {.word1 = 9}, {}, false, 0},
      {"the second word", {.word2 = 0x80000000}, {}, false, 0},
      {"the status bit", {.status = 1}, {kStatusBit}, false, 0},
      {"the first call", {.start = 0}, {kStatusBit, kRotation}, true, 90},
      {"the first call, angles of both signs", {.start = 0, .base = {-0x0100, 0x0200, -0x8000}}, {kStatusBit, kRotation},
       true, 90},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kTrail, trail_run(k.t));
    EXPECT_EQ(u12_unit::targets(o.calls), k.calls);
    EXPECT_EQ(rd16(started(k.t.joint)), k.marks ? 1u : static_cast<u16>(k.t.start));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(static_cast<i32>(rd32(point(k.t.joint) + 4 * i)), k.t.before[i]);
    if (!o.calls.empty() && o.calls.back().target == kRotation) {
      const bool hold = k.t.bits & 1;
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(o.calls.back().a[i], hold ? 0u : sx(static_cast<u32>(k.t.base[i]))) << i;
      EXPECT_EQ(o.calls.back().a[3], entry(k.t.joint) + 4);
    }
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// A smoothed y of exactly 0 is clamped too: the store of 0 is charged, as for y above 0.
TEST_F(TrailTest, ASmoothedYOfZeroIsClamped) {
  auto cycles = [](i32 y) {
    Trail t;
    t.n = 1;
    t.pos[1] = y;
    const harness::Outcome o = harness::checked_run(kTrail, trail_run(t));
    EXPECT_EQ(static_cast<i32>(rd32(point(t.joint) + 4)), y);
    return o.cycles;
  };
  const u64 above = cycles(1);
  EXPECT_EQ(cycles(0), above);
  EXPECT_EQ(cycles(-1), above - 1);
}

// Joint 20 takes the normal path with the hold bit set.
TEST_F(TrailTest, TheHoldBitLeavesJointTwentyTrailing) {
  const harness::Outcome o = harness::checked_run(kTrail, trail_run({.joint = 20, .bits = 1}));
  EXPECT_EQ(o.calls.size(), 17u);
  EXPECT_NE(rd32(point(20)), static_cast<u32>(-40));
}

TEST_F(TrailTest, ASmoothingDivisorOfZeroBreaks) {
  Trail t;
  t.n = 0;
  testsupport::StderrCapture err;
  harness::checked_run(kTrail, trail_run(t));
  EXPECT_NE(err.text().find("[ee] break at 0x0034C76C"), std::string::npos);
}

TEST_F(TrailTest, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kTrail, kTrailEnd}});
  EXPECT_EQ(mine.size() - 1, 24u);
  harness::Setup s = trail_run({});
  s.init = harness::chained(s.init, [](EeContext& c) {
             wr64(kSp + 0x170, 0x1000);  // ra's slot
             wr32(kSp + 0xC4, kSp + 0x50);
             // The roles the registers have at each entry: f, j' and S early, T, h and n later.
             const u32 at = harness::sweep_address();
             const bool weighed = at >= 0x34C92C;
             u12_unit::set_registers(c, {{s0, kFigure}, {s1, 20}, {s2, at <= 0x34C674 ? kF : point(20)},
                                         {s3, weighed ? 100 : kParams}, {s4, weighed ? 3996 : kBase},
                                         {s5, kFigure + 80 * 20}, {s6, entry(17)}, {s7, at < 0x34C910 ? 2 : kGroup},
                                         {fp, at <= 0x34C650 ? started(20) : 4}, {t6, 64}, {t7, 96}, {t8, 3},
                                         {t9, 2}});
           }).init;
  s.frame = 0x180;
  s.max_dispatches = 1000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(TrailTest, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
