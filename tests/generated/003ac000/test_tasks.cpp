// The step task bodies of unit 0x3AC000 (with the harness probes), run as
// the task runner runs them: a0 = the record, one run after the other on the
// same record and the same depth words gp-0x69C0 and gp-0x6398. The step
// gate 0x3AA5E8 is a scripted recording stub (unit 0x3A8000 left out); the
// apply calls 0x3BB4E8, 0x3CF850 and 0x3CFAD8, the task end 0x3465C8 and the
// player routine 0x3A6440 are recording stubs. The records and the depth
// words are fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3AC000>;

constexpr u32 kCountdown = 0x3AC558, kFade = 0x3AC5D0, kHold = 0x3AC7C0, kSlide = 0x3AC8B0, kExpire = 0x3AC978;
constexpr u32 kTasksEnd = 0x3AC9D8;
constexpr u32 kGate = 0x3AA5E8, kApply = 0x3BB4E8, kColumn = 0x3CF850, kCaption = 0x3CFAD8, kPlayer = 0x3A6440;
constexpr u32 kFirst = 0x18, kParam = 0x1A, kSteps = 0x1C, kArg1 = 0x20, kArg2 = 0x24;
constexpr u32 kChannel = 0x3A, kLevel = 0x64, kRate = 0x68, kAt = 0x74, kStep = 0x78;
constexpr u32 kDepth = kGp - 0x69C0, kSaved = kGp - 0x6398;
constexpr u32 kOwned = 0x000FFF00;
constexpr u32 kChannels = 0x43FD10;
constexpr u32 kFull = 0x43000000;                   // 128.0
constexpr u32 kFrame40 = kSp - 0x40, kFrame30 = kSp - 0x30;  // sp + 0 of the fade's and the hold's frames

// What each body may write: the fields it is described to keep and the
// two depth words of the fade and the hold.
Spans body_writes(u32 body) {
  const Spans steps = {{kTask + kSteps, 4}};
  const Spans first = {{kTask + kFirst, 2}};
  const Spans depth = {{kTask + kChannel, 2}, {kDepth, 4}, {kSaved, 4}};
  if (body == kFade) return steps + first + depth + Spans{{kTask + kLevel, 8}};
  if (body == kHold) return steps + first + depth;
  if (body == kSlide) return steps + first + Spans{{kTask + kAt, 8}};
  return steps;
}

// Every body's writes, for the sweep.
Spans all_writes() {
  Spans s;
  for (u32 b : {kCountdown, kFade, kHold, kSlide, kExpire}) s = s + body_writes(b);
  return s;
}

// The depth words as the runs leave them, carried from run to run.
struct Depth {
  u32 depth = 0x1234ABCD, saved = 0x5A5A0F0F;
};

void gate(u64 v0) { harness::script(kGate, {.v0 = v0, .f0 = 0, .writes = {}}); }

// One run of `body` on `t` with the depth words `d` (both kept).
harness::Outcome step(TaskRuns& t, u32 body, Depth& d) {
  const Depth in = d;
  const harness::Outcome o = t.run(
      body, body_writes(body),
      [in](EeContext&) {
        wr32(kDepth, in.depth);
        wr32(kSaved, in.saved);
      },
      {{ram(kDepth), 4}, {ram(kSaved), 4}});
  d.depth = rd32(kDepth);
  d.saved = rd32(kSaved);
  return o;
}

class Tasks : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    gate(0);
  }
};

// The call to 0x3BB4E8 of a fade or hold run: the channel record, sp, 1 and
// the level as an integer, also in the halfword at sp + 0.
void expect_apply(const harness::Outcome& o, u32 k, i32 v, u32 frame) {
  ASSERT_GE(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kApply);
  EXPECT_EQ(o.calls[0].a[0], kChannels + 72 * k);
  EXPECT_EQ(o.calls[0].a[1], frame);
  EXPECT_EQ(o.calls[0].a[2], 1u);
  EXPECT_EQ(o.calls[0].a[3], sx(static_cast<u32>(v)));
  EXPECT_EQ(rd16(frame), static_cast<u16>(v));
}

// ---- 0x3AC558 countdown ------------------------------------------------------------------------------

TEST_F(Tasks, TheCountdownEndsOnceItsStepsGoNegative) {
  // +28 = 0: 0 - 1 is negative, the first run ends the task (a jump).
  {
    TaskRuns t;
    t.set32(kSteps, 0);
    t.set16(kParam, 1);
    Depth d;
    const harness::Outcome o = step(t, kCountdown, d);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGate, kEndTask}));
    EXPECT_EQ(o.calls[1].a[0], kTask);
    EXPECT_EQ(t.get32(kSteps), 0xFFFFFFFFu);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "a jump: the runner's return";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, a0, v0, v1, ra}));
    EXPECT_EQ(o.cycles, 5u + 2 + 3 + 5);
  }
  // +28 = 1: the first run goes on at 0x3A6440, the second ends.
  {
    TaskRuns t;
    t.set32(kSteps, 1);
    t.set16(kParam, 0);
    Depth d;
    harness::Outcome o = step(t, kCountdown, d);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGate, kPlayer}));
    EXPECT_EQ(o.calls[1].a[0], 0x879640u);
    EXPECT_EQ(t.get32(kSteps), 0u);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 5u + 2 + 3 + 11);
    o = step(t, kCountdown, d);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGate, kEndTask}));
    EXPECT_EQ(t.get32(kSteps), 0xFFFFFFFFu);
  }
}

TEST_F(Tasks, TheCountdownPicksThePlayerByBit0AndWaitsOnTheGate) {
  const struct {
    u16 param;
    u32 record;
  } cases[] = {{0, 0x879640}, {1, 0x884EE0}, {2, 0x879640}, {0x8001, 0x884EE0}, {0xFFFE, 0x879640}, {0xFFFF, 0x884EE0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.param);
    TaskRuns t;
    t.set32(kSteps, 0x7FFFFFFF);
    t.set16(kParam, k.param);
    Depth d;
    const harness::Outcome o = step(t, kCountdown, d);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGate, kPlayer}));
    EXPECT_EQ(o.calls[1].a[0], k.record);
    EXPECT_EQ(t.get32(kSteps), 0x7FFFFFFEu);
  }
  // The 32-bit step wraps: 0x80000000 - 1 is not negative.
  {
    TaskRuns t;
    t.set32(kSteps, 0x80000000u);
    Depth d;
    const harness::Outcome o = step(t, kCountdown, d);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kGate, kPlayer}));
    EXPECT_EQ(t.get32(kSteps), 0x7FFFFFFFu);
  }
  gate(1);
  TaskRuns t;
  t.set32(kSteps, 0);
  Depth d;
  const harness::Outcome o = step(t, kCountdown, d);
  EXPECT_EQ(call_targets(o), std::vector<u32>{kGate});
  EXPECT_EQ(t.get32(kSteps), 0u) << "no step while the gate is shut";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 5u + 2 + 4);
}

// ---- 0x3AC5D0 fade -----------------------------------------------------------------------------------

struct FadeRun {
  i32 applied;      // the integer handed to 0x3BB4E8
  u32 level_after;  // +100 after the run
  bool ends;
};

// Runs a fade of mode m over n steps from `level` and checks each run.
void fade_walk(u16 m, u32 n, u32 level, u32 k, u32 rate, const std::vector<FadeRun>& runs) {
  TaskRuns t;
  t.set16(kParam, m);
  t.set32(kSteps, n);
  t.set32(kLevel, level);
  t.set32(kRate, 0x7F7F7F7F);
  t.set16(kChannel, 0x5555);
  t.set32(kAt, 0x11111111);
  Depth d;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const harness::Outcome o = step(t, kFade, d);
    expect_apply(o, k, runs[i].applied, kFrame40);
    EXPECT_EQ(t.get32(kLevel), runs[i].level_after);
    EXPECT_EQ(t.get32(kRate), rate);
    EXPECT_EQ(t.get16(kChannel), k);
    EXPECT_EQ(t.get16(kFirst), 1u) << "the set-up runs once";
    EXPECT_EQ(t.get32(kAt), 0x11111111u);
    EXPECT_EQ(d.saved, 0x1234ABCDu) << "the depth value found at the set-up";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, ra}));
    if (runs[i].ends) {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kApply, kGate, kEndTask}));
      EXPECT_EQ(o.calls[2].a[0], kTask);
      EXPECT_EQ(d.depth, 0x1234ABCDu) << "given back at the end";
      EXPECT_EQ(t.get32(kSteps), 0u);
    } else {
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kApply, kGate}));
      EXPECT_EQ(d.depth, kOwned) << "owned while it runs";
      EXPECT_EQ(t.get32(kSteps), static_cast<u32>(n == 0 ? 1 : n) - 1 - static_cast<u32>(i));
    }
  }
}

TEST_F(Tasks, TheFadeInMode1Over4StepsAppliesAQuarterEachRun) {
  fade_walk(1, 4, 0xDEADBEEF, 9, bits(32.0f),
            {{0, bits(32.0f), false}, {32, bits(64.0f), false}, {64, bits(96.0f), false}, {96, kFull, true}});
}

TEST_F(Tasks, TheFadeWithNoStepsTakesOne) {
  fade_walk(1, 0, 0, 9, kFull, {{0, kFull, true}});
}

TEST_F(Tasks, TheFadeModesPickStartChannelAndRate) {
  // Mode 0 down from 128.0 over 3: the rate -(128/3) rounded; the smaller
  // operand keeps one guard bit (the exact 85.3333321 would truncate to
  // 0x42AAAAAA), and the last sum cancels to +0.
  fade_walk(0, 3, 0xDEADBEEF, 9, 0xC22AAAAB, {{128, 0x42AAAAAB, false}, {85, 0x422AAAAB, false}, {42, 0, true}});
  // Mode 2 down from the level as it stands, channel 10.
  fade_walk(2, 4, bits(100.0f), 10, bits(-25.0f),
            {{100, bits(75.0f), false}, {75, bits(50.0f), false}, {50, bits(25.0f), false}, {25, 0, true}});
  // Mode 3 up from 0, channel 10; over 5 the truncating sums end just below 128.0.
  fade_walk(3, 5, bits(7.0f), 10, 0x41CCCCCD,
            {{0, 0x41CCCCCD, false}, {25, 0x424CCCCD, false}, {51, 0x42999999, false}, {76, 0x42CCCCCC, false},
             {102, 0x42FFFFFF, true}});
}

TEST_F(Tasks, TheFadeCharges) {
  // The first run of mode 1 over 4: 8, +28 test 3, chain 3 + 2, the case 11,
  // the set-up tail 5, the apply and the gate 16 + 2 + 2, the step 6 + 3 + 4,
  // the return 5.
  TaskRuns t;
  t.set16(kParam, 1);
  t.set32(kSteps, 4);
  Depth d;
  EXPECT_EQ(step(t, kFade, d).cycles, 8u + 3 + 5 + 11 + 5 + 20 + 13 + 5);
  EXPECT_EQ(step(t, kFade, d).cycles, 8u + 20 + 13 + 5);
  t.set32(kSteps, 1);
  EXPECT_EQ(step(t, kFade, d).cycles, 8u + 20 + 13 + 4 + 5) << "the end";
  // Mode 0 with +28 = 0: +28 test 3 + 2, chain 3, the case 12.
  TaskRuns z;
  z.set32(kSteps, 0);
  EXPECT_EQ(step(z, kFade, d).cycles, 8u + 5 + 3 + 12 + 5 + 20 + 13 + 4 + 5);
  // Mode 2: chain 3 + 2 + 2, the case 10; mode 3: chain 9, the case 11.
  TaskRuns m2, m3;
  m2.set16(kParam, 2);
  m2.set32(kSteps, 2);
  m2.set32(kLevel, bits(100.0f));
  EXPECT_EQ(step(m2, kFade, d).cycles, 8u + 3 + 7 + 10 + 5 + 20 + 13 + 5);
  m3.set16(kParam, 3);
  m3.set32(kSteps, 2);
  EXPECT_EQ(step(m3, kFade, d).cycles, 8u + 3 + 9 + 11 + 5 + 20 + 13 + 5);
}

// A set-up fade (+24 = 1) one step from its clamps.
TEST_F(Tasks, TheFadeClampsAt128AndAt0) {
  const struct {
    const char* what;
    u32 level, rate, after;
    u64 clamp_cycles;
  } cases[] = {
      {"past 128.0", bits(120.0f), bits(16.0f), kFull, 1},
      {"at 128.0", bits(112.0f), bits(16.0f), kFull, 0},
      {"just past 128.0", 0x42FFFFFF, 0x3D000000, kFull, 1},
      {"below 0", bits(8.0f), bits(-16.0f), 0, 1},
      {"at 0", bits(16.0f), bits(-16.0f), 0, 0},
      {"just below 0", 0x3F800000, 0xBF800001, 0, 1},
      {"between", bits(100.0f), bits(20.0f), bits(120.0f), 0},
      {"a truncated sum", 0x3F800000, 0x33C00000, 0x3F800000, 0},
      {"a zero rate", bits(-3.0f), 0, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TaskRuns t;
    t.set16(kFirst, 1);
    t.set16(kParam, 0x7777);  // the set-up does not run: any mode
    t.set16(kChannel, 9);
    t.set32(kSteps, 3);
    t.set32(kLevel, k.level);
    t.set32(kRate, k.rate);
    Depth d;
    d.saved = 0xCAFE0000;
    const harness::Outcome o = step(t, kFade, d);
    EXPECT_EQ(t.get32(kLevel), k.after);
    EXPECT_EQ(t.get32(kRate), k.rate);
    EXPECT_EQ(t.get32(kSteps), 2u);
    EXPECT_EQ(t.get16(kFirst), 1u);
    EXPECT_EQ(d.saved, 0xCAFE0000u);
    EXPECT_EQ(d.depth, kOwned);
    EXPECT_EQ(o.cycles, 8u + 20 + 13 + 5 + k.clamp_cycles);
  }
}

// The level handed on is truncated and saturated; a negative one stays
// signed. The channel halfword is read unsigned.
TEST_F(Tasks, TheFadeAppliesTheLevelAsASaturatedInteger) {
  const struct {
    u32 level;
    i32 applied;
    u16 channel;
  } cases[] = {{bits(42.99f), 42, 10},
               {bits(0.5f), 0, 9},
               {bits(-1.5f), -1, 10},
               {0x7F000000, 0x7FFFFFFF, 0x8001},
               {0xFF000000, INT32_MIN, 0xFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.level);
    TaskRuns t;
    t.set16(kFirst, 1);
    t.set16(kChannel, k.channel);
    t.set32(kSteps, 3);
    t.set32(kLevel, k.level);
    Depth d;
    gate(1);
    const harness::Outcome o = step(t, kFade, d);
    expect_apply(o, k.channel, k.applied, kFrame40);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kApply, kGate}));
    EXPECT_EQ(t.get32(kLevel), k.level) << "no step while the gate is shut";
    EXPECT_EQ(t.get32(kSteps), 3u);
    EXPECT_EQ(d.depth, kOwned);
    EXPECT_EQ(o.cycles, 8u + 20 + 5);
  }
}

TEST_F(Tasks, TheFadeOfAnotherModeEndsAtOnce) {
  for (u16 m : {4, 5, 0x7FFF, 0x8000, 0xFFFF}) {
    SCOPED_TRACE(m);
    TaskRuns t;
    t.set16(kParam, m);
    t.set32(kSteps, 0);
    t.set32(kLevel, 0x44444444);
    t.set32(kRate, 0x55555555);
    t.set16(kChannel, 0x6666);
    Depth d;
    const harness::Outcome o = step(t, kFade, d);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kEndTask});
    EXPECT_EQ(o.calls[0].a[0], kTask);
    EXPECT_EQ(t.get32(kSteps), 1u) << "+28 of 0 counts as 1 before the mode";
    EXPECT_EQ(t.get16(kFirst), 0u);
    EXPECT_EQ(t.get32(kLevel), 0x44444444u);
    EXPECT_EQ(t.get32(kRate), 0x55555555u);
    EXPECT_EQ(t.get16(kChannel), 0x6666u);
    EXPECT_EQ(d.depth, 0x1234ABCDu);
    EXPECT_EQ(d.saved, 0x5A5A0F0Fu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 8u + 5 + 9 + 2 + 2 + 5);
  }
}

// ---- 0x3AC7C0 hold -----------------------------------------------------------------------------------

TEST_F(Tasks, TheHoldAppliesItsLevelUntilItsStepsRunOut) {
  const struct {
    u16 m;
    u32 k;
    u64 setup;
  } cases[] = {{0, 9, 8}, {1, 9, 8}, {2, 10, 9}, {3, 10, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m);
    TaskRuns t;
    t.set16(kParam, c.m);
    t.set32(kSteps, 2);
    t.set32(kLevel, bits(77.9f));
    t.set32(kRate, 0x3F800000);
    Depth d;
    harness::Outcome o = step(t, kHold, d);
    expect_apply(o, c.k, 77, kFrame30);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kApply, kGate}));
    EXPECT_EQ(t.get16(kChannel), c.k);
    EXPECT_EQ(t.get16(kFirst), 1u);
    EXPECT_EQ(t.get32(kSteps), 1u);
    EXPECT_EQ(t.get32(kLevel), bits(77.9f)) << "no level change";
    EXPECT_EQ(d.depth, kOwned);
    EXPECT_EQ(d.saved, 0x1234ABCDu);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, ra}));
    EXPECT_EQ(o.cycles, 7u + c.setup + 5 + 20 + 3 + 4);
    o = step(t, kHold, d);
    expect_apply(o, c.k, 77, kFrame30);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kApply, kGate, kEndTask}));
    EXPECT_EQ(o.calls[2].a[0], kTask);
    EXPECT_EQ(t.get32(kSteps), 0u);
    EXPECT_EQ(t.get32(kLevel), bits(77.9f));
    EXPECT_EQ(d.depth, 0x1234ABCDu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 7u + 20 + 3 + 9);
  }
}

TEST_F(Tasks, TheHoldWaitsOnTheGateAndEndsAtOnceOutside0To3) {
  {
    gate(1);
    TaskRuns t;
    t.set16(kParam, 2);
    t.set32(kSteps, 1);
    t.set32(kLevel, bits(5.0f));
    Depth d;
    const harness::Outcome o = step(t, kHold, d);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kApply, kGate}));
    EXPECT_EQ(t.get32(kSteps), 1u);
    EXPECT_EQ(d.depth, kOwned);
    EXPECT_EQ(o.cycles, 7u + 9 + 5 + 20 + 4);
    gate(0);
  }
  const struct {
    u16 m;
    u64 cycles;
  } cases[] = {{4, 7 + 7 + 8}, {0x7FFF, 7 + 7 + 8}, {0xFFFF, 7 + 3 + 8}, {0x8000, 7 + 3 + 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.m);
    TaskRuns t;
    t.set16(kParam, k.m);
    t.set32(kSteps, 0);
    t.set16(kChannel, 0x6666);
    Depth d;
    const harness::Outcome o = step(t, kHold, d);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kEndTask});
    EXPECT_EQ(o.calls[0].a[0], kTask);
    EXPECT_EQ(t.get16(kFirst), 0u);
    EXPECT_EQ(t.get16(kChannel), 0x6666u);
    EXPECT_EQ(t.get32(kSteps), 0u);
    EXPECT_EQ(d.depth, 0x1234ABCDu);
    EXPECT_EQ(d.saved, 0x5A5A0F0Fu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A second fade or hold started while one runs saves 0x000FFF00, and that
// is what the first one gives back at its end.
TEST_F(Tasks, ANestedStartSavesTheOwnedDepthValue) {
  TaskRuns fade, hold;
  fade.set16(kParam, 1);
  fade.set32(kSteps, 3);
  hold.set16(kParam, 0);
  hold.set32(kSteps, 3);
  Depth d;
  step(fade, kFade, d);
  EXPECT_EQ(d.depth, kOwned);
  EXPECT_EQ(d.saved, 0x1234ABCDu);
  step(hold, kHold, d);
  EXPECT_EQ(d.depth, kOwned);
  EXPECT_EQ(d.saved, kOwned);
  step(fade, kFade, d);
  EXPECT_EQ(d.depth, kOwned) << "restored only at the end";
  step(fade, kFade, d);
  EXPECT_EQ(fade.get32(kSteps), 0u);
  EXPECT_EQ(d.depth, kOwned) << "the fade ends with the value the hold saved";
  step(hold, kHold, d);
  step(hold, kHold, d);
  EXPECT_EQ(hold.get32(kSteps), 0u);
  EXPECT_EQ(d.depth, kOwned);
}

// ---- 0x3AC8B0 slide ----------------------------------------------------------------------------------

void slide_walk(u16 target, u32 n, u32 rate, const std::vector<i32>& columns, const std::vector<u32>& after) {
  TaskRuns t;
  t.set16(kParam, target);
  t.set32(kSteps, n);
  t.set32(kArg1, 0x80000010);
  t.set32(kArg2, 0x00C0FFEE);
  t.set32(kLevel, 0x13131313);
  Depth d;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(i);
    const harness::Outcome o = step(t, kSlide, d);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kColumn, kGate}));
    EXPECT_EQ(o.calls[0].a[0], sx(0x80000010));
    EXPECT_EQ(o.calls[0].a[1], 0x00C0FFEEu);
    EXPECT_EQ(o.calls[0].a[2], sx(static_cast<u32>(columns[i])));
    EXPECT_EQ(t.get32(kAt), after[i]);
    EXPECT_EQ(t.get32(kStep), rate);
    EXPECT_EQ(t.get16(kFirst), 1u);
    EXPECT_EQ(t.get32(kSteps), i < n ? n - 1 - static_cast<u32>(i) : 0u);
    EXPECT_EQ(t.get32(kLevel), 0x13131313u);
    EXPECT_EQ(d.depth, 0x1234ABCDu);
    EXPECT_EQ(d.saved, 0x5A5A0F0Fu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, a0, a1, a2, ra}));
    const u64 first = i == 0 ? 15 : 0;
    EXPECT_EQ(o.cycles, 8u + first + 7 + 2 + 2 + 3 + (i < n ? 7 : 0) + 5);
  }
}

TEST_F(Tasks, TheSlideMovesFrom640AndThenStays) {
  slide_walk(0, 4, bits(160.0f), {640, 480, 320, 160, 0, 0},
             {bits(480.0f), bits(320.0f), bits(160.0f), 0, 0, 0});
}

TEST_F(Tasks, TheSlideTakesASignedTargetAndTruncatesItsColumns) {
  // To -64 over 2: (640 + 64) / 2.
  slide_walk(0xFFC0, 2, bits(352.0f), {640, 288, -64}, {bits(288.0f), bits(-64.0f), bits(-64.0f)});
  // To 0 over 3: 640/3 rounded; the differences keep the divisor's guard
  // bit, so the column ends a little above 0 and is applied as 0.
  slide_walk(0, 3, 0x43555555, {640, 426, 213, 0}, {0x43D55556, 0x43555557, 0x38000000, 0x38000000});
}

// +28 = 0: the rate is the division by zero's largest magnitude (with the
// flags it sets), and the column never moves.
TEST_F(Tasks, TheSlideOverNoStepsStaysAt640) {
  slide_walk(100, 0, 0x7FFFFFFF, {640, 640}, {bits(640.0f), bits(640.0f)});
  TaskRuns t;
  t.set16(kParam, 0xFFFF);
  t.set32(kSteps, 0);
  Depth d;
  const harness::Outcome o = step(t, kSlide, d);
  EXPECT_EQ(t.get32(kStep), 0x7FFFFFFFu);
  EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0x30000u);
}

TEST_F(Tasks, TheSlideWaitsOnTheGate) {
  gate(1);
  TaskRuns t;
  t.set16(kParam, 100);
  t.set32(kSteps, 3);
  Depth d;
  const harness::Outcome o = step(t, kSlide, d);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kColumn, kGate}));
  EXPECT_EQ(o.calls[0].a[2], 640u);
  EXPECT_EQ(t.get32(kAt), bits(640.0f));
  EXPECT_EQ(t.get32(kStep), bits(180.0f));
  EXPECT_EQ(t.get32(kSteps), 3u);
  EXPECT_EQ(o.cycles, 8u + 15 + 7 + 2 + 2 + 5);
}

// ---- 0x3AC978 call-and-expire ------------------------------------------------------------------------

TEST_F(Tasks, TheCallAndExpireCallsOnEveryRunUntilItsStepsRunOut) {
  TaskRuns t;
  t.set16(kParam, 0xFFFE);
  t.set32(kSteps, 2);
  Depth d;
  harness::Outcome o = step(t, kExpire, d);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCaption, kGate}));
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFFE)) << "the parameter signed";
  EXPECT_EQ(o.calls[0].a[1], 133u);
  EXPECT_EQ(o.calls[0].a[2], 192u);
  EXPECT_EQ(t.get32(kSteps), 1u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, a0, a1, a2, ra}));
  EXPECT_EQ(o.cycles, 8u + 2 + 2 + 3 + 4);
  o = step(t, kExpire, d);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCaption, kGate, kEndTask}));
  EXPECT_EQ(o.calls[2].a[0], kTask);
  EXPECT_EQ(t.get32(kSteps), 0u);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "a jump: the runner's return";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 8u + 2 + 2 + 3 + 5);

  const struct {
    u32 steps;
    u64 gate;
    u32 after;
    bool ends;
  } cases[] = {{0, 0, 0xFFFFFFFF, true}, {0x80000000, 0, 0x7FFFFFFF, false}, {1, 1, 1, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.steps);
    gate(k.gate);
    TaskRuns u;
    u.set16(kParam, 7);
    u.set32(kSteps, k.steps);
    const harness::Outcome p = step(u, kExpire, d);
    EXPECT_EQ(p.calls[0].a[0], 7u);
    EXPECT_EQ(calls_to(p, kEndTask), k.ends ? 1u : 0u);
    EXPECT_EQ(u.get32(kSteps), k.after);
  }
}

// ---- the frames ----------------------------------------------------------------------------------------

// The saved registers lie in each body's frame where it is described.
TEST_F(Tasks, TheFramesHoldTheSavedRegistersWhereDescribed) {
  const struct {
    u32 body, frame;
    i32 s0_at, s1_at, ra_at;  // -1: not saved
  } cases[] = {{kCountdown, 0x20, 0, -1, 0x10},
               {kFade, 0x40, 0x10, 0x20, 0x30},
               {kHold, 0x30, 0x10, -1, 0x20},
               {kSlide, 0x30, 0, 0x10, 0x20},
               {kExpire, 0x20, 0, -1, 0x10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    std::memset(ram(kSp - 0x40), 0, 0x40);
    TaskRuns t;
    t.set32(kSteps, 3);
    t.set16(kFirst, 1);
    Depth d;
    const harness::Outcome o = step(t, k.body, d);
    const u32 base = kSp - k.frame;
    EXPECT_EQ(rd64(base + static_cast<u32>(k.s0_at)), harness::register_mark(s0));
    if (k.s1_at >= 0) {
      EXPECT_EQ(rd64(base + static_cast<u32>(k.s1_at)), harness::register_mark(s1));
    }
    EXPECT_EQ(rd64(base + static_cast<u32>(k.ra_at)), 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- every entry ---------------------------------------------------------------------------------------

TEST_F(Tasks, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kCountdown, kTasksEnd}});
  ASSERT_EQ(mine.size() - 1, 18u);
  EXPECT_EQ(mine[1], 49u);
  EXPECT_EQ(mine[18], 66u);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        wr32(kTask + kSteps, 2);
        c.gpr[s1].lo = kFull;
        for (u32 off = 0; off < 0x40; off += 8) wr64(kSp + off, 0x1000);
      },
      all_writes(), 0x40);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
