// The mode-dependent effect spawners of unit 0x3A0000 (with the harness
// probes), creating tasks through the real task pool of unit 0x344000 and
// the kind descriptors of unit 0x340000; the key-track lookup 0x3A9488 is a
// scripted recording stub. Descriptors and key tracks are game data:
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/task_pool.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kKindSeven = 0x3A2298, kCountToLimit = 0x3A23E0, kOneCounting = 0x3A2470, kModeSets = 0x3A25C0;
constexpr u32 kModeSetsEnd = 0x3A2758, kSwitchTable = 0x519770, kChainBuilder = 0x3A1C78;
constexpr u32 kTrackLookup = 0x3A9488, kSizeCounter = 0x3A04B8;
constexpr u32 kDescriptor7 = 0x8BF350 + 8 * 7, kSet = 0x220000, kTrack = 0x230000;
constexpr u32 kMode = kGp - 0x743A, kScale = kGp - 0x7E88;
constexpr u32 kPosition = 0x250000;

struct Case {
  u16 mode = 20;
  u32 set = kSet;
  u16 tracks = 3;
  u32 records = 4;
  u16 track_34 = 0x1234, track_36 = 3;  // the key track's halfwords +0x34 and +0x36
};

class Spawners : public UnitTest<0x3A0000, 0x340000, 0x344000, 0x3A8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(const Case& k) {
    return {.init = unit_test::from_marked(kSp, kGp,
                                           [k](EeContext& c) {
                                             c.gpr[a0].lo = kPosition;
                                             task_pool::build(kGp, kPoolRecords, k.records, kPoolMark);
                                             wr16(kMode, k.mode);
                                             wr32(kDescriptor7, k.set);
                                             wr16(kDescriptor7 + 4, k.tracks);
                                             wr16(kTrack, 5);
                                             wr16(kTrack + 0x34, k.track_34);
                                             wr16(kTrack + 0x36, k.track_36);
                                             wrf(kScale, 0.75f);
                                             for (u32 j = 0; j < 3; ++j)
                                               wrf(kPosition + 4 * j, 10.0f * static_cast<float>(j + 1));
                                             harness::script(kTrackLookup, {.v0 = kTrack, .f0 = 0, .writes = {}});
                                           }),
            .memory = {{ram(kPoolRecords), 4 * task_pool::kRecordBytes}},
            .writes = pool_writes(k.records)};
  }
};

// ---- 0x3A2298 ------------------------------------------------------------------------------------------

// Mode 20: one task of 0x3A04B8 per key track of kind 7, at the position.
TEST_F(Spawners, KindSevenMakesATaskPerTrackInModeTwenty) {
  const Case k;
  const harness::Outcome o = harness::checked_run(kKindSeven, setup(k));
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const u32 r = pool_record(i);
    EXPECT_EQ(rd32(r + 0x08), kSizeCounter);
    EXPECT_EQ(rd32(r + 0x14), 1u);
    expect_fields(r, {{0x30, kTrack + 0x38},
                      {0x34, 5, true},
                      {0x36, 0, true},
                      {0x38, i, true},
                      {0x3A, 3 + 8, true},
                      {0x3C, 0x1234, true},
                      {0x40, 3, true},
                      {0x60, 1},
                      {0xB0, 0x80},
                      {0xB6, 30, true}});
    for (u32 j = 0; j < 3; ++j) {
      EXPECT_EQ(rdf(r + 0x20 + 4 * j), 10.0f * static_cast<float>(j + 1));
      EXPECT_EQ(rdf(r + 0x50 + 4 * j), 0.75f);
    }
    EXPECT_EQ(rdf(r + 0x64), 180.0f);
    EXPECT_EQ(rdf(r + 0x68), 75.0f);
  }
  ASSERT_EQ(calls_to(o, kTrackLookup), 3u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(o.calls[i].a[0], kSet);
    EXPECT_EQ(o.calls[i].a[1], i);
  }
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at, sp,
                                               gp, ra}));
}

// The cases that make nothing, and the charges: 51 a pass with a task, 10
// without, around 0x345780's own (94 a task, 20 a refusal).
TEST_F(Spawners, KindSevenCasesAndCharges) {
  const struct {
    const char* what;
    Case k;
    u32 made;
    u64 cycles;
  } cases[] = {
      // 0x3A2298-0x3A22C4 12, the return 9
      {"another mode", {.mode = 19}, 0, 12 + 9},
      {"mode 0x114", {.mode = 0x114}, 0, 12 + 9},
      // 12, the call 2 and 0x343F20's 5, 3, then 9
      {"kind not loaded", {.set = 0}, 0, 12 + 2 + 5 + 3 + 9},
      {"no tracks", {.tracks = 0}, 0, 12 + 2 + 5 + 3 + 3 + 9},
      // 12, 2 + 5, 3, 3, 2 before the loop
      {"three tasks", {}, 3, 12 + 2 + 5 + 3 + 3 + 2 + 3 * (51 + 94) + 9},
      {"the pool exhausted", {.records = 0}, 0, 12 + 2 + 5 + 3 + 3 + 2 + 3 * (10 + 20) + 9},
      {"one record", {.records = 1}, 1, 12 + 2 + 5 + 3 + 3 + 2 + (51 + 94) + 2 * (10 + 20) + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const harness::Outcome o = harness::checked_run(kKindSeven, setup(c.k));
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), c.made);
    EXPECT_EQ(calls_to(o, kTrackLookup), c.made);
    EXPECT_EQ(o.cycles, c.cycles);
    const auto& p = harness::probes();
    EXPECT_EQ(std::count(p.begin(), p.end(), 0x3A23A4u), c.cycles > 40 ? c.k.tracks : 0);
  }
}

// The track count is an unsigned halfword (0x8002 passes, not one), and the
// track's halfwords with bit 15 go to each task as they are.
TEST_F(Spawners, KindSevenTrackCountAndHalfwordsAreUnsigned) {
  const Case k{.tracks = 0x8002, .track_34 = 0x9234, .track_36 = 0x8005};
  harness::Setup s = setup(k);
  s.max_dispatches = 1000000;  // two calls a pass at depth 192
  const harness::Outcome o = harness::checked_run(kKindSeven, s);
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    expect_fields(pool_record(i), {{0x38, i, true}, {0x3A, 0x800D, true}, {0x3C, 0x9234, true}, {0x40, 0x8005, true}});
  }
  const auto& p = harness::probes();
  EXPECT_EQ(std::count(p.begin(), p.end(), 0x3A23A4u), 0x8002);
  EXPECT_EQ(o.cycles, 12u + 2 + 5 + 3 + 3 + 2 + 4 * (51 + 94) + (0x8002 - 4) * (10 + 20) + 9);
}

// ---- 0x3A23E0 ------------------------------------------------------------------------------------------

// Each unheld run counts b+0x1E; the run on which the count reaches the
// limit (halfword +2 of kind record b+0x1A) ends the task through 0x3465C8.
TEST_F(Spawners, CountToLimitEndsAtTheKindRecordsLimit) {
  const struct {
    const char* what;
    u16 limit, start;
    std::vector<Hold> runs;
    std::vector<u16> counts;
    u32 ends_on;  // the run that ends it, or runs.size()
  } cases[] = {
      {"limit 1", 1, 0, {Hold::none}, {1}, 0},
      {"limit 3", 3, 0, {Hold::none, Hold::word1, Hold::none, Hold::routine, Hold::none}, {1, 1, 2, 2, 3}, 4},
      {"limit 0", 0, 0, {Hold::none}, {1}, 0},
      {"a wrapping count", 2, 0xFFFF, {Hold::none, Hold::none}, {0, 1}, 2},
      {"held for ever", 1, 0, {Hold::word2, Hold::word1, Hold::routine}, {0, 0, 0}, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    wr16(0x8BF3A0 + 24 * 9 + 2, k.limit);
    TaskRuns t;
    t.set16(0x3A, 9);
    t.set16(0x3E, k.start);
    for (u32 r = 0; r < k.runs.size(); ++r) {
      SCOPED_TRACE(r);
      set_hold(k.runs[r]);
      const harness::Outcome o = t.run(kCountToLimit, {{kTask + kFlags, 4}, {kTask + 0x3E, 2}});
      EXPECT_EQ(t.get16(0x3E), k.counts[r]);
      const bool ended = r >= k.ends_on;
      EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, ended);
      // 0x3A23E0-0x3A23FC 8, 3, 2, 2, the call 2 and 0x343F08's 6, the count 8,
      // then the return 5 or the end 5 and 0x3465C8's 5; held by the first word 8 + 5.
      if (k.runs[r] == Hold::none) {
        EXPECT_EQ(o.cycles, r == k.ends_on ? 41u : 36u);
      } else if (k.runs[r] == Hold::word1) {
        EXPECT_EQ(o.cycles, 13u);
      }
      if (ended) break;
    }
  }
}

// The kind b+0x1A and its limit are unsigned halfwords: kind 0x8009's record
// lies above the table's start (the one 32,759 records below would let the
// count go on), and a count of 0x8005 reaches a limit of 0x8005.
TEST_F(Spawners, CountToLimitKindAndLimitAreUnsigned) {
  wr16(0x8BF3A0 + 24 * 0x8009 + 2, 0x8005);
  wr16(0x8BF3A0 - 24 * 0x7FF7 + 2, 0x9000);
  for (const u16 start : {u16{0x8003}, u16{0x8004}}) {
    SCOPED_TRACE(start);
    TaskRuns t;
    t.set16(0x3A, 0x8009);
    t.set16(0x3E, start);
    set_hold(Hold::none);
    const harness::Outcome o = t.run(kCountToLimit, {{kTask + kFlags, 4}, {kTask + 0x3E, 2}});
    const bool ends = start == 0x8004;
    EXPECT_EQ(t.get16(0x3E), start + 1u);
    EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, ends);
    EXPECT_EQ(o.cycles, ends ? 41u : 36u);
  }
}

// ---- 0x3A2470 ------------------------------------------------------------------------------------------

// One task of 0x3A23E0 at the position; mode 13 adds the three bytes 135
// and 255.0 for the 240.0 of other modes.
TEST_F(Spawners, OneCountingTaskAtThePosition) {
  const struct {
    u16 mode;
    bool bytes;
    float size;
    u64 cycles;  // 36, 0x345780's 94, 2, 15, the mode's bytes 4, 8, the return 16
  } cases[] = {{13, true, 255.0f, 36 + 94 + 2 + 15 + 4 + 8 + 16}, {12, false, 240.0f, 36 + 94 + 2 + 15 + 8 + 16},
               {14, false, 240.0f, 36 + 94 + 2 + 15 + 8 + 16}, {0x10D, false, 240.0f, 36 + 94 + 2 + 15 + 8 + 16}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const harness::Outcome o = harness::checked_run(kOneCounting, setup({.mode = k.mode}));
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 1u);
    const u32 r = pool_record(0);
    EXPECT_EQ(rd32(r + 0x08), kCountToLimit);
    expect_fields(r, {{0x14, 8}, {0x3A, 6, true}, {0x3E, 0, true}, {0x60, 0}, {0x6C, 100}, {0xB0, 0x400},
                      {0xB6, 12, true}, {0x78, 0}});
    for (u32 j = 0; j < 3; ++j) {
      EXPECT_EQ(rdf(r + 0x20 + 4 * j), 10.0f * static_cast<float>(j + 1));
      EXPECT_EQ(ram(r + 0x70)[j], k.bytes ? 135u : 0x80u) << j;  // 0x80: the pool's default
    }
    EXPECT_EQ(rdf(r + 0x64), k.size);
    EXPECT_EQ(rdf(r + 0x68), 592.0f);
    EXPECT_EQ(rdf(r + 0x74), 1.5f);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
  }
  // An exhausted pool: nothing, 36, 20, 2 and the return 16.
  const harness::Outcome o = harness::checked_run(kOneCounting, setup({.records = 0}));
  EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
  EXPECT_EQ(o.cycles, 36u + 20 + 2 + 16);
}

// ---- 0x3A25C0 ------------------------------------------------------------------------------------------

// The switch table is game data: each test maps the modes to the cases it
// runs. Every slot here points at the case for the mode's routine below.
void place_switch_table(u32 all) {
  for (u32 i = 0; i < 17; ++i) wr32(kSwitchTable + 4 * i, all);
}

// With its counter positive the task runs the case its mode's table slot
// names and then starts the chain builder, ending in state 2.
TEST_F(Spawners, ModeSetsRunTheTableCaseThenTheTail) {
  const struct {
    u32 body;
    std::vector<u32> routines;  // the tasks taken, in order
    i32 parameter;              // +0x1A of the first task, or -1
  } cases[] = {
      {0x3A2678, {0x3A0A90, kChainBuilder}, -1},
      {0x3A268C, {0x3A0CE8, kChainBuilder}, -1},
      {0x3A26A0, {0x3A1510, kChainBuilder}, -1},  // 0x3A1378 makes nothing in mode 4
      {0x3A26BC, {0x3A1068, kChainBuilder}, 0},
      {0x3A26DC, {0x3A1068, kChainBuilder}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    harness::Setup s = setup({.mode = 4});
    s.init = [base = s.init, body = k.body](EeContext& c) {
      base(c);
      place_switch_table(body);
      std::memset(ram(kTask), 0, kTaskBytes);
      wr16(kTask + 0x18, 1);
      c.gpr[a0].lo = kTask;
    };
    s.writes = s.writes + Spans{{kTask + 0x18, 2}, {kTask + 0x1C, 4}};
    set_hold(Hold::none);
    harness::checked_run(kModeSets, s);
    EXPECT_EQ(rd16(kTask + 0x18), 2u);
    EXPECT_EQ(rd32(kTask + 0x1C), 1u);
    for (u32 i = 0; i < k.routines.size(); ++i) EXPECT_EQ(rd32(pool_record(i) + 0x08), k.routines[i]) << i;
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), k.routines.size());
    if (k.parameter >= 0) {
      EXPECT_EQ(rd16(pool_record(0) + 0x1A), static_cast<u32>(k.parameter));
    }
  }
}

// The states and the modes outside the table: below 4 or above 20 only the
// tail runs; a counter still 0 keeps state 1.
TEST_F(Spawners, ModeSetsStatesAndModesOutsideTheTable) {
  const struct {
    const char* what;
    u16 mode;
    i16 state;
    i32 counter;
    Hold hold;
    i16 after;
    u32 tasks;
  } cases[] = {
      {"mode 3 only the tail", 3, 1, 5, Hold::none, 2, 1},
      {"mode 21 only the tail", 21, 1, 5, Hold::none, 2, 1},
      {"the first run counts and goes on", 21, 0, 0, Hold::none, 2, 1},
      {"a counter still 0 waits", 21, 1, 0, Hold::word1, 1, 0},
      {"a negative counter waits", 21, 0, -5, Hold::none, 1, 0},
      {"state 2 does nothing", 21, 2, 5, Hold::none, 2, 0},
      {"state 4 does nothing", 21, 4, 5, Hold::none, 4, 0},
      {"a negative state does nothing", 21, -1, 5, Hold::none, -1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = setup({.mode = k.mode});
    s.init = [base = s.init, k](EeContext& c) {
      base(c);
      place_switch_table(0x3A2678);
      std::memset(ram(kTask), 0, kTaskBytes);
      wr16(kTask + 0x18, static_cast<u16>(k.state));
      wr32(kTask + 0x1C, static_cast<u32>(k.counter));
      c.gpr[a0].lo = kTask;
    };
    s.writes = s.writes + Spans{{kTask + 0x18, 2}, {kTask + 0x1C, 4}};
    set_hold(k.hold);
    const harness::Outcome o = harness::checked_run(kModeSets, s);
    EXPECT_EQ(static_cast<i16>(rd16(kTask + 0x18)), k.after);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), k.tasks);
    if (k.tasks == 1) {
      EXPECT_EQ(rd32(pool_record(0) + 0x08), kChainBuilder);
    }
    if (k.mode == 21 && k.state == 1 && k.counter == 5) {
      // 6, 3, 2, 2, the tick 3, 3, 2, 3, 5, the tail's call 3 and 0x3464F8's
      // 31, 2, the return 4.
      EXPECT_EQ(o.cycles, 6u + 3 + 2 + 2 + 3 + 3 + 2 + 3 + 5 + 3 + 31 + 2 + 4);
    }
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(Spawners, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kKindSeven, kModeSetsEnd}});
  ASSERT_EQ(mine.size() - 1, 5u + 3u + 3u + 16u);
  EXPECT_EQ(mine[1], 154u);
  harness::Setup s = setup({});
  s.init = [base = s.init](EeContext& c) {
    base(c);
    const u32 at = harness::sweep_address();
    c.gpr[s0].lo = at < kCountToLimit ? kDescriptor7 : at < kOneCounting ? kTask : at < kModeSets ? kPosition : kTask;
    place_switch_table(0x3A2704);
    const bool task_routine = (at >= kCountToLimit && at < kOneCounting) || at >= kModeSets;
    c.gpr[a0].lo = task_routine ? kTask : kPosition;
    c.gpr[s1].lo = 0;
    c.gpr[s2].lo = kPosition;
    c.gpr[s3].lo = pool_record(3);
    c.gpr[v0].lo = harness::sweep_address() == 0x3A22D0 ? kDescriptor7 : harness::sweep_address() == 0x3A2320 ? kTrack : pool_record(3);
  };
  s.writes = s.writes + Spans{{kTask + kFlags, 4}, {kTask + 0x18, 2}, {kTask + 0x1C, 4}, {kTask + 0x3E, 2}};
  s.max_dispatches = 1000;
  s.frame = 0xC0;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
