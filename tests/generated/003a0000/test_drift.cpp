// The drifting effect tasks 0x3A35C8 and 0x3A3928 of unit 0x3A0000 (with the
// harness probes): scenarios of successive runs on one task record. The
// task pool's end 0x3465C8 runs real; the random sources 0x3A94B0 and
// 0x40FBD0 and the hold routine are scripted recording stubs; the game's
// sine and cosine are a stand-in answering with the host's. The game's
// constants in the gp area are fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/003a0000/host_trig.h"
#include "tests/support/capture_stderr.h"

HOST_TRIG_UNIT_00404000

namespace {

using namespace effect_test;
using host_trig::kCos, host_trig::kSin;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kCurve = 0x3A35C8, kSteady = 0x3A3928, kEnd = 0x3A3C08, kRand = 0x40FBD0;
constexpr u32 kState = 0x18;
// Record offsets of the effect fields (b + X).
constexpr u32 kX = 0x20, kDuration = 0x34, kRuns = 0x36, kKind = 0x3A, kFrame = 0x3E, kFade = 0x74,
              kPitch = 0x90, kYaw = 0x94, kVx = 0xA0, kVy = 0xA4, kVz = 0xA8, kFadeStep = 0x100,
              kFrameStep = 0x104, kFrameValue = 0x108, kLow = 0x140, kHigh = 0x144, kPhase = 0x148;
constexpr float kCurveJitter = 0.375f, kPhaseSpan = 2.5f, kCurveGain = 0.25f, kSteadyJitter = 0.25f;

class Drift : public UnitTest<0x3A0000, 0x344000, 0x3A8000, 0x404000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
    wrf(kGp - 0x7E80, kCurveJitter);
    wrf(kGp - 0x7E7C, kPhaseSpan);
    wrf(kGp - 0x7E78, kCurveGain);
    wrf(kGp - 0x7E74, kSteadyJitter);
  }
  static void randoms(float rnd, u32 rand) {
    harness::script(kRandomFloat, {.v0 = 0, .f0 = bits(rnd), .writes = {}});
    harness::script(kRand, {.v0 = rand, .f0 = 0, .writes = {}});
  }
};

// A task at (10, 20, 30) with pitch and yaw -0.125, fade 2.0, frame 3, kind `kind`.
TaskRuns fresh(u16 kind) {
  TaskRuns t;
  t.setf(kX, 10.0f);
  t.setf(kX + 4, 20.0f);
  t.setf(kX + 8, 30.0f);
  t.setf(kPitch, -0.125f);
  t.setf(kYaw, -0.125f);
  t.setf(kFade, 2.0f);
  t.set16(kFrame, 3);
  t.set16(kKind, kind);
  return t;
}

// The start values both tasks set for duration `dur`.
void expect_start(const TaskRuns& t, u32 dur, float fade) {
  EXPECT_EQ(t.get16(kState), 1u);
  EXPECT_EQ(t.get16(kRuns), 0u);
  EXPECT_EQ(t.get16(kDuration), dur);
  EXPECT_EQ(t.getf(kFadeStep), -(fade / static_cast<float>(dur)));
  EXPECT_EQ(t.get32(0xB0), 0x80u);
  EXPECT_EQ(t.get16(0xB6), 10u);
  EXPECT_EQ(t.getf(kFrameStep), 10.0f / static_cast<float>(dur));
  EXPECT_EQ(t.get32(0x60), 1u);
  EXPECT_EQ(t.get32(0x78), 0u);
  EXPECT_EQ(t.getf(kFrameValue), 3.0f);
  EXPECT_EQ(t.get32(0x10C), 0u);
}

// ---- 0x3A35C8 ----------------------------------------------------------------------------------------------

// The first run: the angles jittered by ((2 rnd - 1) C 2) / 3, the limits
// rnd x 512 and rnd x 512 + 1664, the phase 0, the duration (rand & 31) + 10
// and the start values (kind 4 halving the fade).
TEST_F(Drift, CurveFirstRunSetsItsStart) {
  const struct {
    u16 kind;
    u32 rand, dur;
    float fade;
    u64 cycles;  // 13, 2, 19, 11, 4, 7, 9, the kind-4 halving 3, 11, 23
  } cases[] = {{0, 32, 10, 2.0f, 13 + 2 + 19 + 11 + 4 + 7 + 9 + 11 + 23},
               {4, 0x5F, 41, 1.0f, 13 + 2 + 19 + 11 + 4 + 7 + 9 + 3 + 11 + 23}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    randoms(0.75f, k.rand);
    TaskRuns t = fresh(k.kind);
    const u64 own = t.own(kCurve, kSteady, own_writes());
    const harness::Outcome o = t.run(kCurve, own_writes());
    EXPECT_EQ(t.getf(kPitch), -0.125f + 0.125f);  // (0.5 x 0.375 x 2) / 3
    EXPECT_EQ(t.getf(kYaw), 0.0f);
    EXPECT_EQ(t.getf(kLow), 384.0f);
    EXPECT_EQ(t.getf(kHigh), 2048.0f);
    EXPECT_EQ(t.getf(kPhase), 0.0f);
    expect_start(t, k.dur, k.fade);
    EXPECT_EQ(t.getf(kX), 10.0f);  // no move on the first run
    EXPECT_EQ(t.get16(kFrame), 3u);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kRandomFloat, kRandomFloat, kRandomFloat, kRandomFloat, kRand}));
    EXPECT_EQ(own, k.cycles);
  }
}

// Later runs: the phase steps by gp-0x7E7C / dur (2.5 / 10) before the cosine; the
// speed (hi - lo) ((c + 1) gain + 0.5) + lo sets the velocity from pitch
// and yaw; the position moves by a 32nd of it; at the cosine's -1 the
// speed is the mid-point whatever the gain. The task ends on the run its
// runs reach the duration: with rand & 31 = 0 after 10 unheld runs.
TEST_F(Drift, CurveLivesTenUnheldRuns) {
  randoms(0.75f, 32);
  TaskRuns t = fresh(0);
  t.run(kCurve, own_writes());
  t.setf(kPhase, 0.0f);
  for (u32 run = 1; run <= 10; ++run) {
    SCOPED_TRACE(run);
    const float z = t.getf(kX + 8);
    const float phase = t.getf(kPhase) + kPhaseSpan / 10.0f;
    const harness::Outcome o = t.run(kCurve, own_writes());
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[1].target, kCos);
    EXPECT_EQ(o.calls[1].f12, bits(phase));  // the first update already one step on
    EXPECT_EQ(t.getf(kPhase), phase);
    const float speed = (2048.0f - 384.0f) * ((std::cos(phase) + 1.0f) * kCurveGain + 0.5f) + 384.0f;
    EXPECT_NEAR(t.getf(kVz), speed, 0.01f);  // pitch and yaw 0: all of it along z
    EXPECT_EQ(t.getf(kVx), 0.0f);
    EXPECT_EQ(t.getf(kVy), 0.0f);
    EXPECT_NEAR(t.getf(kX + 8), z + t.getf(kVz) * 0.03125f, 1e-3f);  // the console's sum truncates
    EXPECT_EQ(t.get16(kRuns), run);
    EXPECT_EQ(t.get16(kFrame), 3 + run);
    EXPECT_EQ(t.get32(kFlags) & kEnded, run == 10 ? kEnded : 0u);
  }
  // At the cosine's -1 the mid-point of the limits.
  TaskRuns mid = fresh(0);
  mid.run(kCurve, own_writes());
  wrf(kGp - 0x7E7C, 0.0f);
  mid.setf(kPhase, 3.14159274f);
  mid.run(kCurve, own_writes());
  EXPECT_EQ(mid.getf(kVz), (384.0f + 2048.0f) / 2);
  EXPECT_EQ(mid.getf(kX + 8), 30.0f + 38.0f);
}

// Counts with their top bit set: the phase steps by the duration as a
// positive number, the end test compares the runs and the duration unsigned.
TEST_F(Drift, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u32 routine;
    u16 runs, duration;
    bool ends;
  } cases[] = {{"curve, 0x8001 of 0x8000", kCurve, 0x8000, 0x8000, true},
               {"curve, 6 of 0x8000", kCurve, 5, 0x8000, false},
               {"steady, 0x8001 of 0x9000", kSteady, 0x8000, 0x9000, false},
               {"steady, 0x9000 of 0x8001", kSteady, 0x8FFF, 0x8001, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    randoms(0.75f, 0);
    TaskRuns t = fresh(0);
    t.run(k.routine, own_writes());
    t.setf(kPhase, 0.0f);
    t.set16(kRuns, k.runs);
    t.set16(kDuration, k.duration);
    const harness::Outcome o = t.run(k.routine, own_writes());
    EXPECT_EQ(t.get16(kRuns), k.runs + 1u);
    EXPECT_EQ(t.get16(kDuration), k.duration);
    EXPECT_EQ(t.get32(kFlags) & kEnded, k.ends ? kEnded : 0u);
    if (!k.ends) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    }
    if (k.routine == kCurve) {
      EXPECT_EQ(t.getf(kPhase), kPhaseSpan / 32768.0f);
      ASSERT_GE(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[1].f12, bits(kPhaseSpan / 32768.0f));
    }
  }
}

// Held runs neither move, fade nor count, but rewrite the frame number;
// every part of the hold condition in turn.
TEST_F(Drift, HeldRunsOnlyRewriteTheFrameNumber) {
  const struct {
    u32 routine;
    Hold hold;
    u64 cycles;
  } cases[] = {{kCurve, Hold::word1, 13 + 3 + 18 + 2},    {kCurve, Hold::word2, 13 + 3 + 3 + 18 + 2},
               {kCurve, Hold::routine, 13 + 3 + 3 + 2 + 2 + 18 + 2}, {kSteady, Hold::word1, 10 + 3 + 15 + 2},
               {kSteady, Hold::word2, 10 + 3 + 2 + 15 + 2},         {kSteady, Hold::routine, 10 + 3 + 2 + 2 + 2 + 15 + 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.routine == kCurve ? "curve" : "steady");
    SCOPED_TRACE(static_cast<int>(k.hold));
    randoms(0.75f, 0);
    TaskRuns t = fresh(0);
    t.run(k.routine, own_writes());
    set_hold(k.hold);
    t.setf(kFrameValue, 7.75f);
    t.set16(kFrame, 99);
    const TaskRuns before = t;
    const u64 own = t.own(k.routine, kEnd, own_writes());
    const harness::Outcome o = t.run(k.routine, own_writes());
    EXPECT_EQ(t.get16(kFrame), 7u);
    for (const u32 off : {kX, kX + 4, kX + 8, kFade, kRuns, kPhase, kFrameValue})
      EXPECT_EQ(t.get32(off), before.get32(off)) << std::hex << off;
    EXPECT_EQ(calls_to(o, kCos) + calls_to(o, kSin), 0u);
    EXPECT_EQ(calls_to(o, kHoldRoutine), k.hold == Hold::routine ? 1u : 0u);
    EXPECT_EQ(own, k.cycles);
    set_hold(Hold::none);
  }
}

// ---- 0x3A3928 ----------------------------------------------------------------------------------------------

// The first run: the position by (rand & 255) - 127 on each axis, the
// angles by (2 rnd - 1) C, the velocity from 0x3A3518 at rnd x 159, an
// eighth of it added, the duration (rand & 31) + 20; the frame number
// rewritten, no end.
TEST_F(Drift, SteadyFirstRunRandomisesItsStart) {
  const struct {
    u32 rand;
    float nudge;
    u32 dur;
  } cases[] = {{0, -127.0f, 20}, {0xFF, 128.0f, 51}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.rand);
    randoms(0.75f, k.rand);
    TaskRuns t = fresh(0);
    t.set16(kFrame, 3);
    const u64 own = t.own(kSteady, kEnd, own_writes());
    const harness::Outcome o = t.run(kSteady, own_writes());
    EXPECT_EQ(t.getf(kPitch), 0.0f);  // -0.125 + 0.5 x 0.25
    EXPECT_EQ(t.getf(kYaw), 0.0f);
    // Pitch and yaw 0 at 0.75 x 159: all of it along z.
    EXPECT_EQ(t.getf(kVz), 119.25f);
    EXPECT_EQ(t.getf(kVx), 0.0f);
    EXPECT_EQ(t.getf(kVy), 0.0f);
    EXPECT_EQ(t.getf(kX), 10.0f + k.nudge);
    EXPECT_EQ(t.getf(kX + 4), 20.0f + k.nudge);
    EXPECT_EQ(t.getf(kX + 8), 30.0f + k.nudge + 119.25f * 0.125f);
    expect_start(t, k.dur, 2.0f);
    EXPECT_EQ(t.get16(kFrame), 3u);
    EXPECT_EQ(t.get32(kFlags) & kEnded, 0u);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kRand, kRand, kRand, kRandomFloat, kRandomFloat, kRandomFloat, kSin,
                                                 kCos, kSin, kCos, kRand}));
    EXPECT_EQ(o.calls[6].f12, bits(0.0f));
    // 10, 2, 11, 8, 8, 7, 7, 5, 18, 9, 11, 24; 0x3A3518's own in its test.
    EXPECT_EQ(own, 10u + 2 + 11 + 8 + 8 + 7 + 7 + 5 + 18 + 9 + 11 + 24);
  }
}

// Later runs move by the whole velocity; with rand & 31 = 0 the task lives
// 20 unheld runs, held runs not counting.
TEST_F(Drift, SteadyLivesTwentyUnheldRuns) {
  randoms(0.75f, 0);
  TaskRuns t = fresh(0);
  t.run(kSteady, own_writes());
  u32 unheld = 0;
  for (u32 run = 1; unheld < 20; ++run) {
    SCOPED_TRACE(run);
    const bool held = run % 3 == 0;
    set_hold(held ? Hold::word2 : Hold::none);
    const float z = t.getf(kX + 8);
    const u64 own = t.own(kSteady, kEnd, own_writes());
    t.run(kSteady, own_writes());
    unheld += held ? 0 : 1;
    EXPECT_EQ(t.getf(kX + 8), held ? z : z + 119.25f);
    EXPECT_EQ(t.get16(kRuns), unheld);
    EXPECT_EQ(t.get32(kFlags) & kEnded, unheld == 20 && !held ? kEnded : 0u);
    if (!held) {
      EXPECT_EQ(own, 10u + 3 + 2 + 2 + 2 + 27 + 15 + 2);
    }
  }
}

TEST_F(Drift, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kCurve, kEnd}});
  ASSERT_EQ(mine.size() - 1, 13u + 11u);
  EXPECT_EQ(mine[1], 244u);
  randoms(0.75f, 0);
  harness::Setup s = task_sweep([](EeContext& c) { c.gpr[s1].lo = 10; }, own_writes(), 0x60);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
