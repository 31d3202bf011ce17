// The wave and orbit effect tasks of unit 0x3A0000 and their creators (with
// the harness probes): scenarios of successive runs on one task record. The
// game's cosine 0x407640 and sine 0x407728, the hold routine 0x3A9698 and
// the random float 0x3A94B0 are scripted recording stubs; the game's
// constants in the gp area are fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/effect_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kWave = 0x3A1298, kWaveEnd = 0x3A1378;
constexpr u32 kCos = 0x407640;
constexpr u32 kState = 0x18, kWaveValue = 0x78, kPhase = 0x140, kStep = 0x144;
constexpr u32 kWrap = kGp - 0x7F38;
constexpr float kWrapValue = 6.0f;

// What the wave task is described to write.
Spans wave_writes() {
  return {{kTask + kFlags, 4}, {kTask + kState, 2}, {kTask + 0x60, 4},  {kTask + 0x6C, 4},
          {kTask + 0x78, 4},   {kTask + 0xB0, 4},   {kTask + 0xB6, 2},  {kTask + kPhase, 4}};
}

class Waves : public UnitTest<0x3A0000, 0x3A8000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
    wrf(kWrap, kWrapValue);
  }
};

// ---- 0x3A1298 ------------------------------------------------------------------------------------------

TEST_F(Waves, WaveFirstRunSetsItsFieldsOnly) {
  TaskRuns t;
  t.set32(kFlags, 0x10);
  t.setf(kWaveValue, 9.0f);
  t.setf(kPhase, 1.0f);
  t.setf(kStep, 0.5f);
  t.set16(0xB6, 7);
  const harness::Outcome o = t.run(kWave, wave_writes());
  EXPECT_EQ(t.get16(kState), 1u);
  EXPECT_EQ(t.get32(kFlags), 0x14u);
  EXPECT_EQ(t.get32(0x60), 1u);
  EXPECT_EQ(t.get32(0xB0), 0x400u);
  EXPECT_EQ(t.get32(0x6C), 10u);
  EXPECT_EQ(t.get32(kWaveValue), 0u);
  EXPECT_EQ(t.get16(0xB6), 0u);
  EXPECT_EQ(t.getf(kPhase), 1.0f);  // no step on the first run
  EXPECT_TRUE(o.calls.empty());
  // 0x3A1298-0x3A12AC 6, the first run 13, the return 4.
  EXPECT_EQ(o.cycles, 6u + 13 + 4);
}

// Later runs: +0x78 from the cosine of the phase on every run; the phase
// steps unless held and wraps past gp-0x7F38 either way.
TEST_F(Waves, WaveFollowsTheCosineAndWrapsItsPhase) {
  const struct {
    const char* what;
    Hold hold;
    float phase, step, cosine, value, after;
    u64 cycles;
  } cases[] = {
      // 6, 2 fill and the call 5, 9, 3, 2, 2, the step 4, the wrap 5, 4
      {"a step", Hold::none, 1.0f, 0.5f, 0.5f, 0.75f, 1.5f, 6 + 5 + 9 + 3 + 2 + 2 + 4 + 5 + 4},
      {"past the wrap", Hold::none, 5.75f, 0.5f, -1.0f, 0.0f, 0.25f, 6 + 5 + 9 + 3 + 2 + 2 + 4 + 5 + 2 + 4},
      {"at the wrap stays", Hold::none, 5.5f, 0.5f, 1.0f, 1.0f, 6.0f, 6 + 5 + 9 + 3 + 2 + 2 + 4 + 5 + 4},
      {"held: no step", Hold::word1, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 6 + 5 + 9 + 5 + 4},
      {"held by the routine", Hold::routine, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 6 + 5 + 9 + 3 + 2 + 2 + 5 + 4},
      {"held still wraps", Hold::word2, 7.0f, 0.5f, 0.0f, 0.5f, 1.0f, 6 + 5 + 9 + 3 + 5 + 2 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    set_hold(k.hold);
    harness::script(kCos, {.v0 = 0, .f0 = bits(k.cosine), .writes = {}});
    TaskRuns t;
    t.set16(kState, 1);
    t.setf(kPhase, k.phase);
    t.setf(kStep, k.step);
    const harness::Outcome o = t.run(kWave, wave_writes());
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kCos);
    EXPECT_EQ(o.calls[0].f12, bits(k.phase));
    EXPECT_EQ(t.getf(kWaveValue), k.value);
    EXPECT_EQ(t.getf(kPhase), k.after);
    EXPECT_EQ(t.get16(kState), 1u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(Waves, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kWave, kWaveEnd}});
  ASSERT_EQ(mine.size() - 1, 3u);
  EXPECT_EQ(mine[1], 78u);
  const harness::Setup s = task_sweep({}, wave_writes(), 0x20);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
