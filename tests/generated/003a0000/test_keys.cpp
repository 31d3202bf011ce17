// The key-track task routines of unit 0x3A0000 (with the harness probes):
// each a scenario of successive runs on one task record, with the task
// pool's end routine 0x3465C8 and the kind table's 0x343F08 real, and the
// hold routine 0x3A9698, the field sample 0x3D3D08 and the random float
// 0x3A94B0 as scripted recording stubs. Key tracks and kind records are game
// data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kSizeCounter = 0x3A04B8, kSizeGrowth = 0x3A05F8, kPathDrift = 0x3A06F0, kPathPlain = 0x3A08D8;
constexpr u32 kEnd = 0x3A0A90;
constexpr u32 kField = 0x3D3D08, kKindRecords = 0x8BF3A0;
constexpr u32 kKeys = 0x210000, kKeyBytes = 0x14;
constexpr u32 kFieldVector = kSp - 0x60 + 0x10;  // the path routines' frame

// Task fields (from the record's start).
constexpr u32 kState = 0x18, kPos = 0x20, kKey = 0x30, kCount = 0x34, kIndex = 0x36, kKind = 0x3A;
constexpr u32 kCounting = 0x3C, kCounter = 0x3E, kScale = 0x50, kTail = 0x74, kSized = 0x80, kOne = 0x8C;
constexpr u32 kGrown = 0x94, kGrowth = 0xA4, kPrev = 0x100, kDrift = 0x140;

// What the routines are described to write: the fields above and the flag
// word that 0x3465C8 sets.
Spans task_writes() {
  return {{kTask + kFlags, 4},  {kTask + kState, 2},  {kTask + kPos, 12},  {kTask + kKey, 4},
          {kTask + kIndex, 2},  {kTask + kCounter, 2}, {kTask + kTail, 8},  {kTask + kSized, 16},
          {kTask + kGrown, 4},  {kTask + kPrev, 12},  {kTask + kDrift, 4}};
}

struct Key {
  float v[5];
};

void place_keys(const std::vector<Key>& keys) {
  for (u32 i = 0; i < keys.size(); ++i)
    for (u32 j = 0; j < 5; ++j) wrf(kKeys + kKeyBytes * i + 4 * j, keys[i].v[j]);
}

// A task on the track at kKeys with `count` keys and the given factors.
TaskRuns task(u16 count, float s0, float s1, float s2) {
  TaskRuns t;
  t.set32(kKey, kKeys);
  t.set16(kCount, count);
  t.setf(kScale, s0);
  t.setf(kScale + 4, s1);
  t.setf(kScale + 8, s2);
  return t;
}

class Keys : public UnitTest<0x3A0000, 0x340000, 0x344000, 0x3A8000, 0x3D0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
  }
};

const std::vector<Key> kThree = {{{1.0f, 2.0f, 3.0f, 0.25f, 2.0f}},
                                 {{5.0f, -6.0f, 7.0f, 0.5f, 3.0f}},
                                 {{-8.0f, 9.0f, 0.75f, 0.125f, 4.0f}}};

// ---- 0x3A04B8 ------------------------------------------------------------------------------------------

// Keys 0, 1, 2 on the first three runs, the task ending on the third.
TEST_F(Keys, SizeTaskAppliesEachKeyAndEndsOnTheLast) {
  place_keys(kThree);
  TaskRuns t = task(3, 0.5f, 2.0f, -4.0f);
  for (u32 run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const harness::Outcome o = t.run(kSizeCounter, task_writes());
    const Key& k = kThree[run];
    EXPECT_EQ(t.getf(kSized), k.v[0] * 0.5f);
    EXPECT_EQ(t.getf(kSized + 4), k.v[1] * 2.0f);
    EXPECT_EQ(t.getf(kSized + 8), k.v[2] * -4.0f);
    EXPECT_EQ(t.getf(kOne), 1.0f);
    EXPECT_EQ(t.getf(kTail), k.v[3]);
    EXPECT_EQ(t.getf(kTail + 4), k.v[4]);
    EXPECT_EQ(t.get32(kKey), kKeys + kKeyBytes * (run + 1));
    EXPECT_EQ(t.get16(kIndex), run + 1);
    EXPECT_EQ(calls_to(o, kHoldRoutine), 1u);
    const bool last = run == 2;
    EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, last);
    // 0x3A04B8-0x3A052C 30, the second word 3, the call 2 and its test 2, the
    // counter's test 3, the step 5, the end test 5; the return 7, or the end
    // 7 and 0x3465C8's 5.
    EXPECT_EQ(o.cycles, last ? 62u : 57u);
    if (!last) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    }
  }
}

// Held by each part in turn: key 0 on every run, no step, no count, no end;
// 0x3A9698 only asked when both words are 0.
TEST_F(Keys, SizeTaskHeldAppliesKeyZeroForEver) {
  place_keys(kThree);
  wr16(kKindRecords + 24 * 2 + 2, 5);
  const struct {
    Hold hold;
    u32 asked;
    u64 cycles;
  } cases[] = {{Hold::word1, 0, 42}, {Hold::word2, 0, 45}, {Hold::routine, 1, 49}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.hold));
    set_hold(k.hold);
    TaskRuns t = task(1, 1.0f, 1.0f, 1.0f);
    t.set16(kCounting, 1);
    t.set16(kKind, 2);
    t.set16(kCounter, 2);
    for (u32 run = 0; run < 4; ++run) {
      const harness::Outcome o = t.run(kSizeCounter, task_writes());
      EXPECT_EQ(t.getf(kSized), 1.0f);
      EXPECT_EQ(t.getf(kTail + 4), 2.0f);
      EXPECT_EQ(t.get32(kKey), kKeys);
      EXPECT_EQ(t.get16(kIndex), 0u);
      EXPECT_EQ(t.get16(kCounter), 2u);
      EXPECT_EQ(t.get32(kFlags) & kEnded, 0u);
      EXPECT_EQ(calls_to(o, kHoldRoutine), k.asked);
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// The counter at +0x3E against the limit of the kind record (halfword +2)
// and key[4], copied to +0x78 first.
TEST_F(Keys, SizeTaskCounterStopsBelowTheKindLimit) {
  const struct {
    const char* what;
    u16 counting, limit, start;
    float key4;
    u16 want;
    u64 cycles;
  } cases[] = {
      {"counts", 1, 5, 2, 0.5f, 3, 77},
      {"reaching the limit stays below it", 1, 5, 4, 0.5f, 4, 77},
      {"a limit of 1 keeps it at 0", 1, 1, 0, 0.5f, 0, 77},
      {"a limit of 0 makes it 0xFFFF", 1, 0, 0, 0.5f, 0xFFFF, 77},
      {"a wrapped count stays 0xFFFF", 1, 0, 0xFFFF, 0.5f, 0xFFFF, 77},
      {"key[4] of 1.0 does not count", 1, 5, 2, 1.0f, 2, 69},
      {"key[4] above 1.0 does not count", 1, 5, 2, 3.0f, 2, 69},
      {"no counting flag", 0, 5, 2, 0.5f, 2, 57},
      {"a counting flag of 0x8000 counts", 0x8000, 5, 2, 0.5f, 3, 77},
      {"a limit with bit 15 set is unsigned", 1, 0x8005, 0x8002, 0.5f, 0x8003, 77},
      {"bit 15 set, reaching the limit stays below it", 1, 0x8005, 0x8004, 0.5f, 0x8004, 77},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    place_keys({{{1.0f, 1.0f, 1.0f, 0.0f, k.key4}}, {{1.0f, 1.0f, 1.0f, 0.0f, k.key4}}});
    wr16(kKindRecords + 24 * 3 + 2, k.limit);
    TaskRuns t = task(2, 1.0f, 1.0f, 1.0f);
    t.set16(kCounting, k.counting);
    t.set16(kKind, 3);
    t.set16(kCounter, k.start);
    const harness::Outcome o = t.run(kSizeCounter, task_writes());
    EXPECT_EQ(t.get16(kCounter), k.want);
    EXPECT_EQ(t.get16(kIndex), 1u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // Kind 0x8003 is unsigned: its record lies above the table's start, not
  // 32,765 records below it (whose limit 3 would hold the counter at 2).
  {
    place_keys({{{1.0f, 1.0f, 1.0f, 0.0f, 0.5f}}, {{1.0f, 1.0f, 1.0f, 0.0f, 0.5f}}});
    wr16(kKindRecords + 24 * 0x8003 + 2, 5);
    wr16(kKindRecords - 24 * 0x7FFD + 2, 3);
    TaskRuns t = task(2, 1.0f, 1.0f, 1.0f);
    t.set16(kCounting, 1);
    t.set16(kKind, 0x8003);
    t.set16(kCounter, 2);
    const harness::Outcome o = t.run(kSizeCounter, task_writes());
    EXPECT_EQ(t.get16(kCounter), 3u);
    EXPECT_EQ(o.cycles, 77u);
  }
  // Limit 1 over runs: reset to 0 each time it reaches 1.
  place_keys(std::vector<Key>(4, {{1.0f, 1.0f, 1.0f, 0.0f, 0.5f}}));
  wr16(kKindRecords + 24 * 3 + 2, 1);
  TaskRuns t = task(4, 1.0f, 1.0f, 1.0f);
  t.set16(kCounting, 1);
  t.set16(kKind, 3);
  for (u32 run = 0; run < 3; ++run) {
    t.run(kSizeCounter, task_writes());
    EXPECT_EQ(t.get16(kCounter), 0u) << run;
  }
}

// ---- 0x3A05F8 ------------------------------------------------------------------------------------------

TEST_F(Keys, GrowthTaskGrowsOnEveryRunHeldOrNot) {
  place_keys(kThree);
  TaskRuns t = task(2, 1.0f, -1.0f, 2.0f);
  t.setf(kGrown, 1.0f);
  t.setf(kGrowth, 0.25f);
  const struct {
    Hold hold;
    u16 index;
    bool ended;
    u64 cycles;  // 0x3A05F8-0x3A0678 33, 3, 2, 2, the step 5, the end test 5, the return 6 / the end 6 + 5
  } runs[] = {{Hold::none, 1, false, 56}, {Hold::routine, 1, false, 51}, {Hold::none, 2, true, 61}};
  float grown = 1.0f;
  for (u32 r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    set_hold(runs[r].hold);
    const u16 before = t.get16(kIndex);
    const harness::Outcome o = t.run(kSizeGrowth, task_writes());
    grown += 0.25f;
    EXPECT_EQ(t.getf(kGrown), grown);
    EXPECT_EQ(t.getf(kSized), kThree[before].v[0]);
    EXPECT_EQ(t.getf(kSized + 4), -kThree[before].v[1]);
    EXPECT_EQ(t.getf(kSized + 8), 2.0f * kThree[before].v[2]);
    EXPECT_EQ(t.getf(kOne), 1.0f);
    EXPECT_EQ(t.getf(kTail), kThree[before].v[3]);
    EXPECT_EQ(t.get16(kIndex), runs[r].index);
    EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, runs[r].ended);
    EXPECT_EQ(t.get16(kCounter), 0u);  // no counter here
    EXPECT_EQ(o.cycles, runs[r].cycles);
  }
}

// An index and a count with bit 15 set, compared as the unsigned halfwords
// they are: the step to 0x8002 ends a track of 0x8002 keys, not one of 0x8003.
TEST_F(Keys, SizeTaskIndexAndCountAreUnsigned) {
  place_keys(kThree);
  for (const u16 count : {u16{0x8002}, u16{0x8003}}) {
    SCOPED_TRACE(count);
    TaskRuns t = task(count, 1.0f, 1.0f, 1.0f);
    t.set16(kIndex, 0x8001);
    const harness::Outcome o = t.run(kSizeCounter, task_writes());
    const bool last = count == 0x8002;
    EXPECT_EQ(t.get16(kIndex), 0x8002u);
    EXPECT_EQ(t.get32(kKey), kKeys + kKeyBytes);
    EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, last);
    EXPECT_EQ(o.cycles, last ? 62u : 57u);
  }
}

// Held by either word: no question to 0x3A9698, no step, the growth all the same.
TEST_F(Keys, GrowthTaskHeldByEitherWordGrowsWithoutAStep) {
  place_keys(kThree);
  const struct {
    Hold hold;
    u64 cycles;  // 33; the second word 3; the end test 5, the return 6
  } cases[] = {{Hold::word1, 44}, {Hold::word2, 47}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.hold));
    set_hold(k.hold);
    TaskRuns t = task(2, 1.0f, -1.0f, 2.0f);
    t.setf(kGrown, 1.0f);
    t.setf(kGrowth, 0.25f);
    const harness::Outcome o = t.run(kSizeGrowth, task_writes());
    EXPECT_EQ(t.getf(kGrown), 1.25f);
    EXPECT_EQ(t.getf(kSized + 4), -kThree[0].v[1]);
    EXPECT_EQ(t.get16(kIndex), 0u);
    EXPECT_EQ(t.get32(kKey), kKeys);
    EXPECT_EQ(t.get32(kFlags) & kEnded, 0u);
    EXPECT_EQ(calls_to(o, kHoldRoutine), 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3A06F0 and 0x3A08D8 -----------------------------------------------------------------------------

const std::vector<Key> kPath = {{{1.0f, 2.0f, 4.0f, 0.5f, 0.75f}},
                                {{3.0f, 5.0f, 8.0f, 1.5f, 1.75f}},
                                {{3.0f, 5.0f, 8.0f, 2.5f, 2.75f}}};

// The field vector (1, -2, 0.5) and the random float f.
void script_drift(float f) {
  std::vector<u8> v(16, 0);
  const float field[3] = {1.0f, -2.0f, 0.5f};
  std::memcpy(v.data(), field, 12);
  harness::script(kField, {.writes = {{ram(kFieldVector), v}}});
  harness::script(kRandomFloat, {.f0 = bits(f), .writes = {}});
}

struct PathRun {
  Hold hold;
  float x, y, z;
  u16 index;
  bool ended;
  u64 cycles;
};

// Runs `routine` over `runs` from the position (10, 20, 30), factors
// (1, 2, 0.5), +0x94 = 1.0 growing by 0.5 and drift strength `strength`.
void path_scenario(u32 routine, float strength, bool grows, const std::vector<PathRun>& runs) {
  place_keys(kPath);
  script_drift(0.5f);
  TaskRuns t = task(2, 1.0f, 2.0f, 0.5f);
  t.setf(kPos, 10.0f);
  t.setf(kPos + 4, 20.0f);
  t.setf(kPos + 8, 30.0f);
  t.setf(kGrown, 1.0f);
  t.setf(kGrowth, 0.5f);
  t.setf(kDrift, strength);
  float grown = 1.0f;
  for (u32 r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(r);
    const PathRun& w = runs[r];
    set_hold(w.hold);
    const u16 before = t.get16(kIndex);
    const harness::Outcome o = t.run(routine, task_writes());
    const Key& k = kPath[before];
    EXPECT_EQ(t.get16(kState), 1u);
    EXPECT_EQ(t.getf(kPos), w.x);
    EXPECT_EQ(t.getf(kPos + 4), w.y);
    EXPECT_EQ(t.getf(kPos + 8), w.z);
    EXPECT_EQ(t.getf(kPrev), k.v[0]);
    EXPECT_EQ(t.getf(kPrev + 4), k.v[1] * 2.0f);
    EXPECT_EQ(t.getf(kPrev + 8), k.v[2] * 0.5f);
    EXPECT_EQ(t.getf(kTail), k.v[3]);
    EXPECT_EQ(t.getf(kTail + 4), k.v[4]);
    if (grows) grown += 0.5f;
    EXPECT_EQ(t.getf(kGrown), grown);
    EXPECT_EQ(t.get16(kIndex), w.index);
    EXPECT_EQ(t.get32(kKey), kKeys + kKeyBytes * w.index);
    EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, w.ended);
    const bool held = w.hold != Hold::none;
    EXPECT_EQ(calls_to(o, kField), held ? 0u : 1u);
    EXPECT_EQ(calls_to(o, kRandomFloat), held ? 0u : 1u);
    if (!held) {
      // The field vector goes to the frame.
      EXPECT_EQ(o.calls[1].a[0], sx(kFieldVector));
    }
    EXPECT_EQ(o.cycles, w.cycles);
  }
}

// 0x3A06F0: the first run sets the drift strength to 12.0 and moves by the
// field only; k = (f / 2 + 1/2) x 12 = 9 for f = 0.5. Held runs test the end
// and call 0x3465C8 when no key remains.
TEST_F(Keys, DriftPathTaskFollowsTheKeysAndEndsOnlyWhenHeld) {
  path_scenario(kPathDrift, 3.0f, true,
                {
                    // 22, the first run 11, 35, 3, 2, 2, 6, 2, 25, the return 6
                    {Hold::none, 19.0f, 2.0f, 34.5f, 1, false, 114},
                    // held with a key left: key 1 still followed, (2, 6, 2); 22, 35, the
                    // end test 5, the return 6
                    {Hold::word1, 21.0f, 8.0f, 36.5f, 1, false, 68},
                    // key 1 again: no move from the key, then the drift (9, -18, 4.5)
                    {Hold::none, 30.0f, -10.0f, 41.0f, 2, false, 103},
                    // past the keys it only ends when held
                    {Hold::none, 39.0f, -28.0f, 45.5f, 3, false, 103},
                });
  // Index 3 of 2 keys, held: ended through 0x3465C8 (22, 35, 3, 5, 2, 5, 6).
  place_keys(kPath);
  set_hold(Hold::word2);
  TaskRuns t = task(2, 1.0f, 2.0f, 0.5f);
  t.set16(kState, 1);
  t.set16(kIndex, 2);
  t.set32(kKey, kKeys + 2 * kKeyBytes);
  t.setf(kPrev, 3.0f);
  t.setf(kPrev + 4, 10.0f);
  t.setf(kPrev + 8, 4.0f);
  const harness::Outcome o = t.run(kPathDrift, task_writes());
  EXPECT_NE(t.get32(kFlags) & kEnded, 0u);
  EXPECT_EQ(t.get16(kIndex), 2u);
  EXPECT_EQ(o.cycles, 78u);
}

// 0x3A08D8: the creator's drift strength kept (4.0: k = f x 4 = 2), no
// growth of +0x94.
TEST_F(Keys, PlainPathTaskKeepsItsDriftStrength) {
  path_scenario(kPathPlain, 4.0f, false,
                {
                    // 22, the first run 8, 31, 3, 2, 2, 6, 2, 21, the return 6
                    {Hold::none, 12.0f, 16.0f, 31.0f, 1, false, 103},
                    {Hold::routine, 14.0f, 22.0f, 33.0f, 1, false, 22 + 31 + 3 + 2 + 2 + 5 + 6},
                    {Hold::none, 16.0f, 18.0f, 34.0f, 2, false, 95},
                    {Hold::routine, 16.0f, 18.0f, 34.0f, 2, true, 22 + 31 + 3 + 2 + 2 + 5 + 2 + 5 + 6},
                });
}

// Held by either word, as by the routine but without asking it.
TEST_F(Keys, PlainPathTaskHeldByEitherWord) {
  path_scenario(kPathPlain, 4.0f, false,
                {
                    {Hold::none, 12.0f, 16.0f, 31.0f, 1, false, 103},
                    {Hold::word1, 14.0f, 22.0f, 33.0f, 1, false, 22 + 31 + 5 + 6},
                    {Hold::none, 16.0f, 18.0f, 34.0f, 2, false, 95},
                    {Hold::word2, 16.0f, 18.0f, 34.0f, 2, true, 22 + 31 + 3 + 5 + 2 + 5 + 6},
                });
}

TEST_F(Keys, PathTasksFirstRunSetsTheStateAndOnlyTheDriftTaskItsStrength) {
  // A state of 0x8001 is not the first run: nothing remembered, the strength kept.
  for (const u16 state : {u16{0}, u16{0x8001}})
    for (const u32 routine : {kPathDrift, kPathPlain}) {
      SCOPED_TRACE(testing::Message() << routine << " state " << state);
      place_keys(kPath);
      script_drift(0.0f);
      TaskRuns t = task(2, 1.0f, 1.0f, 1.0f);
      t.set16(kState, state);
      t.setf(kDrift, 4.0f);
      t.setf(kPrev, 0.5f);
      t.run(routine, task_writes());
      const bool first = state == 0, drifts = routine == kPathDrift;
      EXPECT_EQ(t.get16(kState), first ? 1u : 0x8001u);
      const float strength = first && drifts ? 12.0f : 4.0f;
      EXPECT_EQ(t.getf(kDrift), strength);
      // The key less the previous run's (none on the first run), then with
      // f = 0 the drift task still moves by half its strength, the plain one
      // not at all.
      const float k = drifts ? strength / 2.0f : 0.0f;
      EXPECT_EQ(t.getf(kPos), (first ? 0.0f : 0.5f) + k);
      EXPECT_EQ(t.getf(kPos + 4), (first ? 0.0f : 2.0f) - 2.0f * k);
    }
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(Keys, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kSizeCounter, kEnd}});
  ASSERT_EQ(mine.size() - 1, 16u);
  EXPECT_EQ(mine[1], 31u);
  place_keys(kPath);
  wr16(kKindRecords + 2, 3);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        wr32(kTask + kKey, kKeys);
        wr16(kTask + kCount, 2);
        c.gpr[s1].lo = kKeys;
        c.gpr[s2].lo = kKindRecords;
        c.gpr[v0].lo = kKindRecords;
      },
      task_writes(), 0x60);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
