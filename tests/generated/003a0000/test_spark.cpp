// The falling spark task 0x3A3FC0 (with the harness probes): its head in
// unit 0x3A0000 runs on into its tail at the start of unit 0x3A4000 (entry
// 1, or entry 2 by its branch). Scenarios of runs on one task record, with
// the task pool's end 0x3465C8 real; the hold routine is a scripted
// recording stub. The fade constant at gp-0x7E58 is game data: a fixture.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/effects.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;
using T = kit::UnitInfo<0x3A4000>;

constexpr u32 kSpark = 0x3A3FC0, kTail = 0x3A4000, kSparkEnd = 0x3A4128;
constexpr u32 kState = 0x18;
// Record offsets of the effect fields (b + X).
constexpr u32 kX = 0x20, kY = 0x24, kZ = 0x28, kDuration = 0x34, kRuns = 0x36, kKind = 0x3A, kFade = 0x74,
              kGrow = 0x78, kVy = 0xA4;
constexpr u32 kShown = 8, kFrame = 0x30;
constexpr float kFadeGain = 0.5f;  // gp-0x7E58

class Spark : public UnitTest<0x3A0000, 0x3A4000, 0x344000, 0x3A8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
    wrf(kGp - 0x7E58, kFadeGain);
  }
  static u64 own(TaskRuns& t) { return t.own(kSpark, kSparkEnd, own_writes()); }
};

// A new spark at (1, 2, 3) with stale values in the fields its first run sets.
TaskRuns fresh() {
  TaskRuns t;
  t.set32(kFlags, 0x10000000);
  t.setf(kX, 1.0f);
  t.setf(kY, 2.0f);
  t.setf(kZ, 3.0f);
  t.set16(kKind, 9);
  t.set16(kDuration, 5);
  t.set16(kRuns, 7);
  t.set16(0xB6, 7);
  t.setf(kGrow, 6.0f);
  t.setf(kVy, 4.0f);
  t.setf(kFade, 9.0f);
  return t;
}

// The first run's start values (held, so nothing moves); each part of the
// hold condition in turn, the hold routine asked only when both words are 0.
TEST_F(Spark, FirstRunSetsItsStartValues) {
  const struct {
    Hold hold;
    std::vector<u32> calls;
    u64 cycles;  // 8 to the state branch, 8 + 18 the start values, 3, 3, 2, 2 the hold tests, 5 + 5 the end
  } cases[] = {{Hold::word1, {}, 8 + 8 + 18 + 3 + 5 + 5},
               {Hold::word2, {}, 8 + 8 + 18 + 3 + 3 + 5 + 5},
               {Hold::routine, {kHoldRoutine}, 8 + 8 + 18 + 3 + 3 + 2 + 2 + 5 + 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.hold));
    set_hold(k.hold);
    TaskRuns t = fresh();
    EXPECT_EQ(own(t), k.cycles);
    const harness::Outcome o = t.run(kSpark, own_writes());
    expect_fields(kTask, {{kFlags, 0x10000000 | kShown},
                          {kState, 1, true},
                          {kKind, 1, true},
                          {0xB0, 0x400},
                          {0x60, 1},
                          {0x6C, 50},
                          {kDuration, 32, true},
                          {0xB6, 0, true},
                          {kRuns, 0, true},
                          {kGrow, 0},
                          {kVy, 0}});
    EXPECT_EQ(t.getf(0x64), 140.0f);
    EXPECT_EQ(t.getf(kFade), 0.25f);
    EXPECT_EQ(t.getf(kY), 2.0f);
    EXPECT_EQ(call_targets(o), k.calls);
  }
}

// Its first update happens on its first run; then 32 unheld runs in all,
// held ones between them changing nothing: y falls by 0.75, 1.5, 2.25, ...,
// b+0x58 rises by 1/32 and b+0x54 falls by gp-0x7E58 / 32 a run, and the
// task ends on the 32nd unheld run. Later runs keep what the first one set.
TEST_F(Spark, FallsThirtyTwoUnheldRuns) {
  TaskRuns t = fresh();
  u32 unheld = 0;
  float y = 2.0f;
  for (u32 run = 0; unheld < 32; ++run) {
    SCOPED_TRACE(run);
    const Hold hold = run % 4 == 3 ? static_cast<Hold>(1 + run / 4 % 3) : Hold::none;
    set_hold(hold);
    if (run == 1) t.setf(0x64, 7.0f);
    const harness::Outcome o = t.run(kSpark, own_writes());
    if (hold == Hold::none) {
      ++unheld;
      y -= 0.75f * static_cast<float>(unheld);
    }
    EXPECT_EQ(t.getf(kVy), -0.75f * static_cast<float>(unheld));
    EXPECT_EQ(t.getf(kY), y);
    EXPECT_EQ(t.getf(kGrow), static_cast<float>(unheld) / 32.0f);
    EXPECT_EQ(t.getf(kFade), 0.25f - kFadeGain / 32.0f * static_cast<float>(unheld));
    EXPECT_EQ(t.get16(kRuns), unheld);
    EXPECT_EQ(t.getf(kX), 1.0f);
    EXPECT_EQ(t.getf(kZ), 3.0f);
    EXPECT_EQ(t.get16(kState), 1u);
    EXPECT_EQ(t.get16(kDuration), 32u);
    EXPECT_EQ(t.getf(0x64), run == 0 ? 140.0f : 7.0f);
    EXPECT_EQ(t.get32(kFlags) & kEnded, unheld == 32 && hold == Hold::none ? kEnded : 0u);
    EXPECT_EQ(calls_to(o, kHoldRoutine), hold == Hold::none || hold == Hold::routine ? 1u : 0u);
  }
  EXPECT_EQ(y, 2.0f - 0.75f * 32 * 33 / 2);
}

// A started spark takes its steps from the duration as it finds it, compares
// the halfwords unsigned, and ends even on a held run once its runs have
// reached the duration; any state but 0 counts as started.
TEST_F(Spark, StepsAndEndFromTheDurationItFinds) {
  const struct {
    const char* what;
    u16 state, dur, runs;
    Hold hold;
    u16 runs_after;
    bool ends;
    float grow, fade;  // b+0x58 and b+0x54 after the run, from 0 and 1.0
    u64 cycles;        // the state branch 8, the hold tests, the update 25, the end test 5, the return 5 or J 6
  } cases[] = {
      {"four, one left", 1, 4, 3, Hold::none, 4, true, 0.25f, 1.0f - kFadeGain / 4, 8 + 3 + 3 + 2 + 2 + 25 + 5 + 6},
      {"four, two left", 1, 4, 2, Hold::none, 3, false, 0.25f, 1.0f - kFadeGain / 4, 8 + 3 + 3 + 2 + 2 + 25 + 5 + 5},
      {"state -1", 0xFFFF, 16, 0, Hold::none, 1, false, 0.0625f, 1.0f - kFadeGain / 16,
       8 + 3 + 3 + 2 + 2 + 25 + 5 + 5},
      {"held past its end", 1, 2, 5, Hold::word1, 5, true, 0.0f, 1.0f, 8 + 3 + 5 + 6},
      {"held, runs left", 1, 2, 1, Hold::routine, 1, false, 0.0f, 1.0f, 8 + 3 + 3 + 2 + 2 + 5 + 5},
      {"unsigned", 1, 0x8000, 0x7FFF, Hold::word2, 0x7FFF, false, 0.0f, 1.0f, 8 + 3 + 3 + 5 + 5},
      {"a long one's last run", 1, 0x8000, 0x7FFF, Hold::none, 0x8000, true, 1.0f / 32768, 1.0f - kFadeGain / 32768,
       8 + 3 + 3 + 2 + 2 + 25 + 5 + 6},
      {"runs past 0x7FFF, held", 1, 0x8001, 0x8000, Hold::word1, 0x8000, false, 0.0f, 1.0f, 8 + 3 + 5 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    set_hold(k.hold);
    TaskRuns t;
    t.set16(kState, k.state);
    t.set16(kDuration, k.dur);
    t.set16(kRuns, k.runs);
    t.setf(kFade, 1.0f);
    t.setf(kY, 10.0f);
    EXPECT_EQ(own(t), k.cycles);
    t.run(kSpark, own_writes());
    EXPECT_EQ(t.get16(kState), k.state);
    EXPECT_EQ(t.get16(kRuns), k.runs_after);
    EXPECT_EQ(t.get32(kFlags), k.ends ? kEnded : 0u);
    EXPECT_EQ(t.getf(kGrow), k.grow);
    EXPECT_EQ(t.getf(kFade), k.fade);
    EXPECT_EQ(t.getf(kY), k.hold == Hold::none ? 9.25f : 10.0f);
    EXPECT_EQ(t.get32(0x60), 0u);  // no start values
  }
}

// Entry 284 of unit 0x3A0000 and entries 1-3 of unit 0x3A4000, each at the
// spark's depth with its frame made.
TEST_F(Spark, TheEntrySweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> head = harness::entries_in<L>({{kSpark, kTail}});
  ASSERT_EQ(head.size() - 1, 1u);
  EXPECT_EQ(head[1], 284u);
  const std::vector<u32> tail = u19_effects::spark_entries();
  EXPECT_EQ(tail, (std::vector<u32>{0, 1, 2, 3}));
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        wr16(kTask + kDuration, 32);
        c.gpr[s1].lo = kTask + 0x20;
        c.gpr[v0].lo = 1;
      },
      own_writes(), kFrame);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(head, s)));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<T>(tail, s)));
}

}  // namespace
