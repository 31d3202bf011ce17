// The emitter tasks of unit 0x3A0000 (with the harness probes): each a
// scenario of successive runs on one emitter record, creating children
// through the real task pool of unit 0x344000 (fixture in task_pool.h) and
// the kind descriptors of unit 0x340000; the hold routine 0x3A9698, the
// key-track lookup 0x3A9488 and the random source 0x40FBD0 are scripted
// recording stubs. Emission tables, descriptors and key tracks are game
// data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/task_pool.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kTimed = 0x3A0A90, kBatch = 0x3A0CE8, kBatchEnd = 0x3A1068, kEvery32 = 0x3A1068, kEnd = 0x3A1298;
constexpr u32 kTrackLookup = 0x3A9488, kRandom = 0x40FBD0, kPlainPath = 0x3A08D8, kSizeCounter = 0x3A04B8;
constexpr u32 kDescriptor6 = 0x8BF350 + 8 * 6;  // 0x343F20(6)
constexpr u32 kDescriptor7 = 0x8BF350 + 8 * 7;
constexpr u32 kKind7 = 0x3A1510, kKind7End = 0x3A16C0;
constexpr u32 kSet = 0x220000, kTrack = 0x230000;
constexpr u32 kRowsMode4 = 0x5194E0, kRowsOther = 0x5195A0, kRowBytes = 32;
constexpr u32 kMode = kGp - 0x743A;
constexpr u32 kBatchRows = 0x519660;
// The game's constants in the gp area, as fixtures.
constexpr float kBatchSize = 2.0f, kBatchFactor = 0.5f, kLaterSize = 3.0f, kLaterFactor = 0.25f;
constexpr float kEvery32Grown = 5.0f;
constexpr u32 kPointsA = 0x436A30, kPointsB = 0x436AC0, kPointBytes = 48;  // by the parameter +0x1A
constexpr u32 kParameter = 0x1A;
constexpr u32 kState = 0x18, kTicks = 0x1C;

// What a run may write: the emitter's state and ticks, the pool's links and
// counts, and each of the `n` records' header and fields.
Spans emitter_writes(u32 n) { return Spans{{kTask + kState, 2}, {kTask + kTicks, 4}} + pool_writes(n); }

u32 child(u32 i) { return pool_record(i); }

// What a child keeps of a track whose three halfwords have bit 15 set
// (top_bit_track below).
void expect_top_bit_track(u32 c) {
  EXPECT_EQ(rd16(c + 0x34), 0x8007u);
  EXPECT_EQ(rd16(c + 0x3C), 0x9111u);
  EXPECT_EQ(rd16(c + 0x40), 0xA222u);
}

// Every key-track lookup of a run after the first `skip` asks for `variant`.
void expect_lookups_of(const harness::Outcome& o, u64 variant, u32 skip = 0) {
  u32 seen = 0;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kTrackLookup && seen++ >= skip) {
      EXPECT_EQ(k.a[1], variant);
    }
}

struct Fixture {
  u32 records = 8;           // in the free list
  i64 free_count = -1;       // the pool's free count (the records' number unless given)
  u16 variants = 20;         // the descriptor's track count
  u32 set = kSet;            // 0: the kind is not loaded
  u32 random = 37;           // 0x40FBD0's value
  std::vector<i32> periods = {1, 1, 1, 1, 1, 1};
  u32 track_word = 7;        // the key count and the halfword after it
  u16 track_34 = 0x1111, track_36 = 0x2222;  // the track's halfwords +0x34 and +0x36
};

// The track's three halfwords with bit 15 set (0x8007 keys).
void top_bit_track(Fixture& f) {
  f.track_word = 0x00018007;
  f.track_34 = 0x9111;
  f.track_36 = 0xA222;
}

// Rows i at (i, 2i, -3i) + the table's base 100 or 200, with the fixture's periods.
void place_rows(u32 table, float base, const std::vector<i32>& periods) {
  for (u32 i = 0; i < 6; ++i) {
    const u32 row = table + kRowBytes * i;
    wrf(row, base + static_cast<float>(i));
    wrf(row + 4, base + 2.0f * static_cast<float>(i));
    wrf(row + 8, base - 3.0f * static_cast<float>(i));
    wr32(row + 0x10, static_cast<u32>(periods[i]));
  }
}

// The pool, the descriptor, the track and the tables; in every mode's init.
void place(const Fixture& f) {
  task_pool::build(kGp, kPoolRecords, f.records, kPoolMark, f.free_count);
  for (const u32 d : {kDescriptor6, kDescriptor7}) {
    wr32(d, f.set);
    wr16(d + 4, f.variants);
  }
  for (u32 i = 0; i < 5; ++i) wrf(kGp - 0x7F24 + 4 * i, 50.0f + static_cast<float>(i));  // gp-0x7F24 .. -0x7F14
  wr32(kTrack, f.track_word);
  wr16(kTrack + 0x34, f.track_34);
  wr16(kTrack + 0x36, f.track_36);
  place_rows(kRowsMode4, 100.0f, f.periods);
  place_rows(kRowsOther, 200.0f, f.periods);
  for (u32 i = 0; i < 3; ++i) {
    const u32 row = kBatchRows + kRowBytes * i;
    for (u32 j = 0; j < 3; ++j) wrf(row + 4 * j, 10.0f * static_cast<float>(i + 1) + static_cast<float>(j));
    wrf(row + 0x10, 0.5f + static_cast<float>(i));
  }
  wrf(kGp - 0x7F4C, kBatchFactor);
  wrf(kGp - 0x7F48, kBatchSize);
  wrf(kGp - 0x7F44, kLaterSize);
  wrf(kGp - 0x7F40, kLaterFactor);
  wrf(kGp - 0x7F3C, kEvery32Grown);
  // Row i of table t (0 or 1): every float 100 t + 10 i + its index, the
  // bytes 0x40 t + 4 i + 1 .. + 4.
  for (u32 t = 0; t < 2; ++t)
    for (u32 i = 0; i < 3; ++i) {
      const u32 row = (t ? kPointsB : kPointsA) + kPointBytes * i;
      for (u32 j : {0u, 1u, 2u, 4u, 5u, 6u, 9u, 10u})
        wrf(row + 4 * j, 100.0f * static_cast<float>(t) + 10.0f * static_cast<float>(i) + static_cast<float>(j));
      for (u32 b = 0; b < 4; ++b) ram(row + 0x20)[b] = static_cast<u8>(0x40 * t + 4 * i + b + 1);
    }
  harness::script(kTrackLookup, {.v0 = kTrack, .f0 = 0, .writes = {}});
  harness::script(kRandom, {.v0 = f.random, .f0 = 0, .writes = {}});
}

// A run outside the scenarios: the fixture laid, the emitter in state 1
// with no ticks.
void start_in_state_one(EeContext& c, const Fixture& f) {
  place(f);
  std::memset(ram(kTask), 0, kTaskBytes);
  wr16(kTask + kState, 1);
  c.gpr[sp].lo = kSp;
  c.gpr[gp].lo = kGp;
  c.gpr[a0].lo = kTask;
}

// One run of a scenario: the hold, then the tick count after the run and
// the children made (one random value each).
struct TimedRun {
  Hold hold;
  u32 ticks, children;
};

class Emitters : public UnitTest<0x3A0000, 0x340000, 0x344000, 0x3A8000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
    wr16(kMode, 4);
  }
  // One run of the emitter with the fixture laid anew in each mode.
  static harness::Outcome run(TaskRuns& t, u32 routine, const Fixture& f) {
    return t.run(routine, emitter_writes(f.records), [f](EeContext&) { place(f); },
                 {{ram(kPoolRecords), f.records * task_pool::kRecordBytes}});
  }
  // Runs `routine` once for each of `runs`; `each` sees the children's number.
  static void timed_runs(TaskRuns& t, u32 routine, const Fixture& f, const std::vector<TimedRun>& runs,
                         const std::function<void(u32)>& each = {}) {
    for (const TimedRun& r : runs) {
      SCOPED_TRACE(r.ticks);
      set_hold(r.hold);
      const harness::Outcome o = run(t, routine, f);
      EXPECT_EQ(t.get32(kTicks), r.ticks);
      EXPECT_EQ(calls_to(o, kRandom), r.children);
      if (each) each(r.children);
    }
  }
  static TaskRuns emitter(i16 state, i32 ticks) {
    TaskRuns t;
    t.set16(kState, static_cast<u16>(state));
    t.set32(kTicks, static_cast<u32>(ticks));
    return t;
  }
};

// ---- 0x3A0A90 --------------------------------------------------------------------------------------------

// The first run only moves to state 1; states other than 0 and 1 are idle.
// The tick counts either way.
TEST_F(Emitters, TimedPointsStatesOtherThanOneDoNotEmit) {
  const struct {
    i16 state, after;
    u64 cycles;  // 15, 3, 2, 2, the tick 3, the state test 3, then 3 (state 0) or 2, the return 13
  } cases[] = {{0, 1, 44}, {2, 2, 43}, {-1, -1, 43}, {0x7FFF, 0x7FFF, 43}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    const Fixture f;
    TaskRuns t = emitter(k.state, 41);
    const harness::Outcome o = run(t, kTimed, f);
    EXPECT_EQ(static_cast<i16>(t.get16(kState)), k.after);
    EXPECT_EQ(t.get32(kTicks), 42u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(calls_to(o, kHoldRoutine), 1u);
    EXPECT_EQ(calls_to(o, kRandom), 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Period 1: every row emits on a run that is not held; mode 4 takes the
// first table and strength 6.0, other modes the second and 25.0.
TEST_F(Emitters, TimedPointsPeriodOneEmitsEveryRow) {
  const struct {
    u16 mode;
    float base, strength;
  } modes[] = {{4, 100.0f, 6.0f}, {0, 200.0f, 25.0f}, {5, 200.0f, 25.0f}, {0x104, 200.0f, 25.0f}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    wr16(kMode, m.mode);
    const Fixture f;
    TaskRuns t = emitter(1, 0);
    const harness::Outcome o = run(t, kTimed, f);
    EXPECT_EQ(calls_to(o, kHoldRoutine), 2u);  // the tick's test and state 1's
    EXPECT_EQ(calls_to(o, kRandom), 6u);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), 6u);
    for (u32 i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const u32 c = child(i);
      EXPECT_EQ(rd32(c + 0x08), kPlainPath);
      EXPECT_EQ(rd32(c + 0x14), 4u);  // cleared by the pool, then bit 2
      EXPECT_EQ(rd16(c + 0x3A), 6u);
      EXPECT_EQ(rd16(c + 0x38), 15u);  // 37 mod 20, capped at 15
      EXPECT_EQ(rd16(c + 0x34), 7u);
      EXPECT_EQ(rd16(c + 0x36), 0u);
      EXPECT_EQ(rd16(c + 0x3C), 0x1111u);
      EXPECT_EQ(rd16(c + 0x40), 0x2222u);
      EXPECT_EQ(rd32(c + 0x30), kTrack + 0x38);
      EXPECT_EQ(rdf(c + 0x20), m.base + static_cast<float>(i));
      EXPECT_EQ(rdf(c + 0x24), m.base + 2.0f * static_cast<float>(i));
      EXPECT_EQ(rdf(c + 0x28), m.base - 3.0f * static_cast<float>(i));
      EXPECT_EQ(rd16(c + 0xB6), 100u);
      EXPECT_EQ(ram(c)[0x70], 0xA0u);
      EXPECT_EQ(ram(c)[0x71], 0xA0u);
      EXPECT_EQ(ram(c)[0x72], 0xAAu);
      EXPECT_EQ(rdf(c + 0x68), 450.0f);
      EXPECT_EQ(rd32(c + 0xB0), 0x400u);
      EXPECT_EQ(rdf(c + 0x140), m.strength);
      EXPECT_EQ(rd32(c + 0x60), 0u);
      for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rdf(c + 0x50 + 4 * j), 4.0f);
      // The lookup is asked for the set and the stored variant.
      EXPECT_EQ(rdf(c + 0x8C), 1.0f);  // a default of 0x345780 left alone
    }
    for (const harness::StubCall& k : o.calls)
      if (k.target == kTrackLookup) {
        EXPECT_EQ(k.a[0], kSet);
        EXPECT_EQ(k.a[1], 15u);
      }
  }
}

// The variant is the random value mod the track count, capped at 15.
TEST_F(Emitters, TimedPointsVariantIsCapped) {
  const struct {
    u32 random;
    u16 variants, want;
  } cases[] = {{37, 20, 15}, {45, 20, 5}, {15, 16, 15}, {16, 17, 15}, {0x7FFFFFFF, 1000, 15}, {3, 1, 0},
               // The count is unsigned: 36869 mod 0x9000 is 5 (mod -0x7000 it would be 8197, capped).
               {36869, 0x9000, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.random);
    Fixture f;
    f.random = k.random;
    f.variants = k.variants;
    f.periods = {1, 9, 9, 9, 9, 9};
    TaskRuns t = emitter(1, 8);
    run(t, kTimed, f);
    EXPECT_EQ(rd16(child(0) + 0x38), k.want);
  }
}

// Periods 1 to 6 over six runs, one held run in between: a row emits when
// the tick count is a multiple of its period; held runs neither count nor emit.
TEST_F(Emitters, TimedPointsEmitByPeriodAndPauseWhileHeld) {
  Fixture f;
  f.periods = {1, 2, 3, 4, 5, 6};
  TaskRuns t = emitter(1, 0);
  timed_runs(t, kTimed, f,
             {{Hold::none, 1, 1}, {Hold::none, 2, 2}, {Hold::word1, 2, 0}, {Hold::routine, 2, 0}, {Hold::none, 3, 2},
              {Hold::none, 4, 3}, {Hold::word2, 4, 0}, {Hold::none, 5, 2}, {Hold::none, 6, 4}});
}

// An exhausted pool skips every child; the loop still makes its six passes.
TEST_F(Emitters, TimedPointsExhaustedPoolSkipsEveryChild) {
  const struct {
    u32 records;
    i64 free_count;
    u32 children;
  } cases[] = {{8, 0, 0}, {2, -1, 2}, {0, -1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.records);
    Fixture f;
    f.records = k.records;
    f.free_count = k.free_count;
    TaskRuns t = emitter(1, 0);
    const harness::Outcome o = run(t, kTimed, f);
    EXPECT_EQ(calls_to(o, kRandom), k.children);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), k.children);
    const auto& p = harness::probes();
    EXPECT_EQ(std::count(p.begin(), p.end(), 0x3A0C98u), 6) << "the loop's six passes";
  }
  // Own charges with no child: up to the loop 15, 3, 2, 2, the tick 3, 3, 2,
  // 6, 3, 2, 2, 2 (the call), 3, 5, 3, 6; each pass the guard 5, 3, 2 (the
  // call), 2, 4; then the return 13.
  Fixture f;
  f.free_count = 0;
  const u64 own = harness::own_cycles(kTimed, kTimed, kBatch,
                                      {.init = [f](EeContext& c) { start_in_state_one(c, f); },
                                       .writes = emitter_writes(8)})
                      .own;
  EXPECT_EQ(own, 15u + 3 + 2 + 2 + 3 + 3 + 2 + 6 + 3 + 2 + 2 + 2 + 3 + 5 + 3 + 6 + 6 * (5 + 3 + 2 + 2 + 4) + 13);
}

// A period of 0 reaches the divide guard: the break is reported and the
// remainder is the dividend, so the row emits only at tick 0.
TEST_F(Emitters, TimedPointsPeriodZeroReportsTheGuard) {
  const struct {
    i32 start;
    u32 children;
  } cases[] = {{-1, 6}, {0, 0}, {6, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    Fixture f;
    f.periods = {0, 7, 7, 7, 7, 7};
    TaskRuns t = emitter(1, k.start);
    harness::Outcome o;
    std::vector<std::string> lines;
    {
      testsupport::StderrCapture cap;
      o = run(t, kTimed, f);
      lines = cap.lines();
    }
    EXPECT_EQ(calls_to(o, kRandom), k.children);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("[ee] break at 0x003A0BB0 (ra ", 0), 0u) << lines.back();
  }
}

// A variant count of 0 reaches the second guard: the remainder is the draw
// (37), capped at 15.
TEST_F(Emitters, TimedPointsVariantCountZeroReportsTheGuard) {
  Fixture f;
  f.variants = 0;
  f.periods = {1, 9, 9, 9, 9, 9};
  TaskRuns t = emitter(1, 7);
  harness::Outcome o;
  std::vector<std::string> lines;
  {
    testsupport::StderrCapture cap;
    o = run(t, kTimed, f);
    lines = cap.lines();
  }
  EXPECT_EQ(calls_to(o, kRandom), 1u);
  EXPECT_EQ(rd16(child(0) + 0x38), 15u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("[ee] break at 0x003A0BF8 (ra ", 0), 0u) << lines.back();
}

// The track's halfwords with bit 15 set go to the child as they are.
TEST_F(Emitters, TimedPointsTrackHalfwordsWithBit15) {
  Fixture f;
  f.periods = {1, 9, 9, 9, 9, 9};
  top_bit_track(f);
  TaskRuns t = emitter(1, 7);
  const harness::Outcome o = run(t, kTimed, f);
  ASSERT_EQ(calls_to(o, kRandom), 1u);
  expect_top_bit_track(child(0));
  EXPECT_EQ(rd16(child(0) + 0x36), 0u);
  EXPECT_EQ(rd32(child(0) + 0x30), kTrack + 0x38);
}

// The tick count is signed: -7 leaves -1 for a period of 3 and 0 for 7
// (unsigned, 0 for 3 and 4 for 7).
TEST_F(Emitters, TimedPointsNegativeTicksTakeTheSignedRemainder) {
  Fixture f;
  f.periods = {3, 7, 9, 9, 9, 9};
  TaskRuns t = emitter(1, -8);
  const harness::Outcome o = run(t, kTimed, f);
  EXPECT_EQ(t.get32(kTicks), static_cast<u32>(-7));
  ASSERT_EQ(calls_to(o, kRandom), 1u);
  EXPECT_EQ(rdf(child(0) + 0x20), 101.0f) << "row 1";
  EXPECT_EQ(rdf(child(0) + 0x28), 97.0f);
}

// The kind not loaded (its descriptor's word 0): nothing is made.
TEST_F(Emitters, TimedPointsNeedTheKindLoaded) {
  Fixture f;
  f.set = 0;
  TaskRuns t = emitter(1, 0);
  const harness::Outcome o = run(t, kTimed, f);
  EXPECT_EQ(calls_to(o, kRandom), 0u);
  EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
  EXPECT_EQ(t.get32(kTicks), 1u);
}

// ---- 0x3A0CE8 --------------------------------------------------------------------------------------------

// A child of 0x3A04B8 on row `row` of 0x519660, starting at key `start`.
void expect_batch_child(u32 c, u32 row, u32 start, float size, float factor) {
  EXPECT_EQ(rd32(c + 0x08), kSizeCounter);
  EXPECT_EQ(rd32(c + 0x14), 4u);
  EXPECT_EQ(rd16(c + 0x3A), 6u);
  EXPECT_EQ(rd16(c + 0x38), 17u);  // 37 mod 20, not capped here
  EXPECT_EQ(rd16(c + 0x36), start);
  EXPECT_EQ(rd32(c + 0x30), kTrack + 0x38 + 20 * start);
  EXPECT_EQ(rd16(c + 0x3C), 0x1111u);
  EXPECT_EQ(rd16(c + 0x40), 0x2222u);
  for (u32 j = 0; j < 3; ++j)
    EXPECT_EQ(rdf(c + 0x20 + 4 * j), 10.0f * static_cast<float>(row + 1) + static_cast<float>(j));
  EXPECT_EQ(rdf(c + 0x94), 0.5f + static_cast<float>(row));
  EXPECT_EQ(rd32(c + 0x60), 1u);
  EXPECT_EQ(rdf(c + 0x50), size);
  EXPECT_EQ(rd32(c + 0xB0), 0x400u);
  EXPECT_EQ(rdf(c + 0x68), 400.0f * factor);  // the pool's default 400.0 scaled
  EXPECT_EQ(rd16(c + 0xB6), 0u);
}

// The first run spreads children along the first track: n = its word / 34
// for each of the three rows, starting at keys 0, 34, ...; the descriptor's
// word 0 is not tested here.
TEST_F(Emitters, BatchFirstRunSpreadsChildrenAlongTheTrack) {
  const struct {
    u32 word, per_row;
  } cases[] = {{100, 2}, {33, 0}, {34, 1}, {67, 1}, {0xFFFFFF9Cu, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.word);
    Fixture f;
    f.track_word = k.word;
    TaskRuns t = emitter(0, 5);
    const harness::Outcome o = run(t, kBatch, f);
    EXPECT_EQ(t.get16(kState), 1u);
    EXPECT_EQ(t.get32(kTicks), 6u);
    EXPECT_EQ(calls_to(o, kRandom), 3 * k.per_row);
    ASSERT_GE(calls_to(o, kTrackLookup), 1u);
    const harness::StubCall& first = o.calls[1];
    EXPECT_EQ(first.target, kTrackLookup);
    EXPECT_EQ(first.a[0], kSet);
    EXPECT_EQ(first.a[1], 0u);
    for (u32 row = 0; row < 3; ++row)
      for (u32 n = 0; n < k.per_row; ++n) {
        SCOPED_TRACE(row * 10 + n);
        expect_batch_child(child(row * k.per_row + n), row, 34 * n, kBatchSize, kBatchFactor);
      }
  }
  // The kind not loaded: the batch still looks its first track up.
  Fixture f;
  f.set = 0;
  f.track_word = 34;
  TaskRuns t = emitter(0, 0);
  EXPECT_EQ(calls_to(run(t, kBatch, f), kRandom), 3u);
}

// In state 1 three children start at key 0 when the tick count is a
// multiple of 34; held runs neither count nor emit.
TEST_F(Emitters, BatchThenThreeEveryThirtyFourTicks) {
  Fixture f;
  f.records = 12;
  TaskRuns t = emitter(1, 32);
  u32 made = 0;
  timed_runs(t, kBatch, f,
             {{Hold::none, 33, 0}, {Hold::word1, 33, 0}, {Hold::none, 34, 3}, {Hold::none, 35, 0},
              {Hold::routine, 35, 0}, {Hold::word2, 35, 0}, {Hold::none, 36, 0}},
             [&made](u32 children) {
               for (u32 row = 0; row < children; ++row)
                 expect_batch_child(child(made + row), row, 0, kLaterSize, kLaterFactor);
               made += children;
             });
  // The kind not loaded: nothing at tick 68 (the run not held).
  f.set = 0;
  t.set32(kTicks, 67);
  EXPECT_EQ(calls_to(run(t, kBatch, f), kRandom), 0u);
  EXPECT_EQ(t.get32(kTicks), 68u);
}

// The tick count is signed: -34 is a multiple of 34 (unsigned it would
// leave 18), -33 is not.
TEST_F(Emitters, BatchNegativeTicksTakeTheSignedRemainder) {
  for (const i32 start : {-35, -34}) {
    SCOPED_TRACE(start);
    const Fixture f;
    TaskRuns t = emitter(1, start);
    const harness::Outcome o = run(t, kBatch, f);
    EXPECT_EQ(t.get32(kTicks), static_cast<u32>(start + 1));
    const u32 made = start == -35 ? 3 : 0;
    EXPECT_EQ(calls_to(o, kRandom), made);
    for (u32 row = 0; row < made; ++row) expect_batch_child(child(row), row, 0, kLaterSize, kLaterFactor);
  }
}

// States other than 0 and 1 make nothing; the tick counts all the same.
TEST_F(Emitters, BatchOtherStatesAreIdle) {
  for (const i16 state : {i16{2}, i16{-1}, i16{-32768}}) {
    SCOPED_TRACE(state);
    const Fixture f;
    TaskRuns t = emitter(state, 33);
    const harness::Outcome o = run(t, kBatch, f);
    EXPECT_EQ(static_cast<i16>(t.get16(kState)), state);
    EXPECT_EQ(t.get32(kTicks), 34u);
    EXPECT_EQ(calls_to(o, kRandom), 0u);
    EXPECT_EQ(calls_to(o, kTrackLookup), 0u);
  }
}

// The variant count is unsigned: 0x8005 mod 0xF000 is 0x8005 (mod -0x1000 it
// would be 5), stored and handed to the lookup zero-extended.
TEST_F(Emitters, BatchVariantCountAndVariantAreUnsigned) {
  Fixture f;
  f.track_word = 34;
  f.variants = 0xF000;
  f.random = 0x8005;
  TaskRuns t = emitter(0, 0);
  const harness::Outcome o = run(t, kBatch, f);
  ASSERT_EQ(calls_to(o, kRandom), 3u);
  for (u32 row = 0; row < 3; ++row) EXPECT_EQ(rd16(child(row) + 0x38), 0x8005u) << row;
  EXPECT_EQ(calls_to(o, kTrackLookup), 4u);
  expect_lookups_of(o, 0x8005, 1);  // the first asks for the batch's own track
  // In state 1 too, and the track's halfwords with bit 15 set.
  top_bit_track(f);
  TaskRuns later = emitter(1, 33);
  const harness::Outcome l = run(later, kBatch, f);
  ASSERT_EQ(calls_to(l, kRandom), 3u);
  for (u32 row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rd16(child(row) + 0x38), 0x8005u);
    expect_top_bit_track(child(row));
  }
  expect_lookups_of(l, 0x8005);
}

// An exhausted pool: both loops of the batch, its later loop and the loop
// of 0x3A1068 run their full counts.
TEST_F(Emitters, ExhaustedPoolKeepsTheLoopCounts) {
  const struct {
    u32 routine;
    i16 state;
    i32 ticks;
    u32 label;
    long passes;
  } cases[] = {{kBatch, 0, 0, 0x3A0E88, 6},
               {kBatch, 0, 0, 0x3A0E98, 3},
               {kBatch, 1, 33, 0x3A101C, 3},
               {kEvery32, 1, 31, 0x3A1250, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    Fixture f;
    f.track_word = 100;
    f.free_count = 0;
    TaskRuns t = emitter(k.state, k.ticks);
    const harness::Outcome o = run(t, k.routine, f);
    EXPECT_EQ(calls_to(o, kRandom), 0u);
    const auto& p = harness::probes();
    EXPECT_EQ(std::count(p.begin(), p.end(), k.label), k.passes);
  }
  // Own charges of state 1 with no child: 16, 3, 2, 2, the tick 3, 4, then
  // 3, 3, 2 (the call), 2, the tick test 6, 4, 3, 9; each pass 2 (the call),
  // 2, 4; the return 14.
  Fixture f;
  f.free_count = 0;
  const u64 own = harness::own_cycles(kBatch, kBatch, kBatchEnd,
                                      {.init =
                                           [f](EeContext& c) {
                                             start_in_state_one(c, f);
                                             wr32(kTask + kTicks, 33);
                                           },
                                       .writes = emitter_writes(8)})
                      .own;
  EXPECT_EQ(own, 16u + 3 + 2 + 2 + 3 + 4 + 3 + 3 + 2 + 2 + 6 + 4 + 3 + 9 + 3 * (2 + 2 + 4) + 14);
}

// ---- 0x3A1068 --------------------------------------------------------------------------------------------

// A child of 0x3A04B8 from row `i` of table `t`.
void expect_point_child(u32 c, u32 t, u32 i) {
  const auto v = [t, i](u32 j) {
    return 100.0f * static_cast<float>(t) + 10.0f * static_cast<float>(i) + static_cast<float>(j);
  };
  EXPECT_EQ(rd32(c + 0x08), kSizeCounter);
  EXPECT_EQ(rd32(c + 0x14), 4u);
  EXPECT_EQ(rd16(c + 0x3A), 6u);
  EXPECT_EQ(rd16(c + 0x38), 17u);
  EXPECT_EQ(rd16(c + 0x36), 0u);
  EXPECT_EQ(rd32(c + 0x30), kTrack + 0x38);
  EXPECT_EQ(rdf(c + 0x94), kEvery32Grown);
  EXPECT_EQ(rd32(c + 0x60), 0u);
  for (u32 j = 0; j < 3; ++j) {
    EXPECT_EQ(rdf(c + 0x20 + 4 * j), v(j));
    EXPECT_EQ(rdf(c + 0x50 + 4 * j), v(4 + j));
  }
  for (u32 b = 0; b < 4; ++b) EXPECT_EQ(ram(c + 0x70)[b], 0x40 * t + 4 * i + b + 1) << b;
  EXPECT_EQ(rdf(c + 0x64), v(9));
  EXPECT_EQ(rd16(c + 0xB6), 200u);
  EXPECT_EQ(rdf(c + 0x68), v(10));
  EXPECT_EQ(rd32(c + 0xB0), 0x400u);
}

TEST_F(Emitters, EveryThirtyTwoTicksFirstRunOnlyMovesToStateOne) {
  const Fixture f;
  TaskRuns t = emitter(0, 31);
  const harness::Outcome o = run(t, kEvery32, f);
  EXPECT_EQ(t.get16(kState), 1u);
  EXPECT_EQ(t.get32(kTicks), 32u);
  EXPECT_EQ(calls_to(o, kRandom), 0u);
  EXPECT_EQ(calls_to(o, kHoldRoutine), 1u);
  // 0x3A1068-0x3A109C 14, 3, 2, 2, the tick 3, 4, 2, 3, the return 12.
  EXPECT_EQ(o.cycles, 14u + 3 + 2 + 2 + 3 + 4 + 2 + 3 + 12);
}

// Three children when the tick count's low five bits are 0, from the table
// the parameter chooses (any non-zero halfword the second).
TEST_F(Emitters, EveryThirtyTwoTicksFromTheChosenTable) {
  const struct {
    u16 parameter;
    u32 table;
  } cases[] = {{0, 0}, {1, 1}, {0xFFFF, 1}, {0x8000, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.parameter);
    Fixture f;
    TaskRuns t = emitter(1, 31);
    t.set16(kParameter, k.parameter);
    timed_runs(t, kEvery32, f, {{Hold::none, 32, 3}}, [&k](u32) {
      for (u32 i = 0; i < 3; ++i) expect_point_child(child(i), k.table, i);
    });
  }
  Fixture f;
  TaskRuns t = emitter(1, 62);
  timed_runs(t, kEvery32, f,
             {{Hold::none, 63, 0}, {Hold::word2, 63, 0}, {Hold::routine, 63, 0}, {Hold::none, 64, 3},
              {Hold::none, 65, 0}, {Hold::word1, 65, 0}, {Hold::none, 66, 0}});
  // The kind not loaded: nothing at tick 96.
  f.set = 0;
  t.set32(kTicks, 95);
  EXPECT_EQ(calls_to(run(t, kEvery32, f), kRandom), 0u);
}

// States other than 0 and 1 make nothing; the tick counts all the same.
TEST_F(Emitters, EveryThirtyTwoTicksOtherStatesAreIdle) {
  for (const i16 state : {i16{2}, i16{-1}, i16{-32768}}) {
    SCOPED_TRACE(state);
    const Fixture f;
    TaskRuns t = emitter(state, 31);
    const harness::Outcome o = run(t, kEvery32, f);
    EXPECT_EQ(static_cast<i16>(t.get16(kState)), state);
    EXPECT_EQ(t.get32(kTicks), 32u);
    EXPECT_EQ(calls_to(o, kRandom), 0u);
  }
}

// The variant count is unsigned (0x8005 mod 0xF000), the variant handed on
// zero-extended.
TEST_F(Emitters, EveryThirtyTwoTicksVariantCountAndVariantAreUnsigned) {
  Fixture f;
  f.variants = 0xF000;
  f.random = 0x8005;
  TaskRuns t = emitter(1, 31);
  const harness::Outcome o = run(t, kEvery32, f);
  ASSERT_EQ(calls_to(o, kRandom), 3u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd16(child(i) + 0x38), 0x8005u) << i;
  expect_lookups_of(o, 0x8005);
}

// ---- 0x3A1510 --------------------------------------------------------------------------------------------

// One child of kind 8 from kind 7's descriptor every 32 ticks.
TEST_F(Emitters, KindSevenEveryThirtyTwoTicks) {
  Fixture f;
  TaskRuns t = emitter(1, 30);
  u32 made = 0;
  timed_runs(t, kKind7, f,
             {{Hold::none, 31, 0}, {Hold::none, 32, 1}, {Hold::none, 33, 0}, {Hold::word1, 33, 0},
              {Hold::routine, 33, 0}, {Hold::word2, 33, 0}},
             [&made](u32 children) {
               if (children == 0) return;
               const u32 c = child(made++);
               EXPECT_EQ(rd32(c + 0x08), kSizeCounter);
               EXPECT_EQ(rd32(c + 0x14), 4u);
               EXPECT_EQ(rd16(c + 0x3A), 8u);
               EXPECT_EQ(rd16(c + 0x38), 17u);  // 37 mod 20, not capped
               EXPECT_EQ(rd16(c + 0x34), 7u);
               EXPECT_EQ(rd16(c + 0x36), 0u);
               EXPECT_EQ(rd32(c + 0x30), kTrack + 0x38);
               EXPECT_EQ(rd32(c + 0x60), 0u);
               EXPECT_EQ(rdf(c + 0x20), 50.0f);
               EXPECT_EQ(rdf(c + 0x24), 51.0f);
               EXPECT_EQ(rdf(c + 0x28), 52.0f);
               EXPECT_EQ(rd16(c + 0xB6), 400u);
               EXPECT_EQ(rdf(c + 0x50), 20.0f);
               EXPECT_EQ(rdf(c + 0x54), 53.0f);
               EXPECT_EQ(rdf(c + 0x58), 54.0f);
               EXPECT_EQ(rdf(c + 0x68), 140.0f);
               EXPECT_EQ(rdf(c + 0x64), 128.0f);
               EXPECT_EQ(rd32(c + 0xB0), 0x400u);
             });
  EXPECT_EQ(made, 1u);
}

// The variant count is unsigned (0x8005 mod 0xF000), the variant handed on
// zero-extended; the track's halfwords with bit 15 go to the child as they are.
TEST_F(Emitters, KindSevenVariantCountAndVariantAreUnsigned) {
  Fixture f;
  f.variants = 0xF000;
  f.random = 0x8005;
  top_bit_track(f);
  TaskRuns t = emitter(1, 31);
  const harness::Outcome o = run(t, kKind7, f);
  ASSERT_EQ(calls_to(o, kRandom), 1u);
  EXPECT_EQ(rd16(child(0) + 0x38), 0x8005u);
  expect_top_bit_track(child(0));
  ASSERT_EQ(calls_to(o, kTrackLookup), 1u);
  expect_lookups_of(o, 0x8005);
}

// States 0 and other than 1; the kind not loaded; the pool exhausted.
TEST_F(Emitters, KindSevenCases) {
  const struct {
    const char* what;
    i16 state;
    u32 set;
    i64 free_count;
    i16 after;
    u64 cycles;
  } cases[] = {
      // 0x3A1510-0x3A152C 8, 3, 2, 2, the tick 3, 4, 2, 3, the return 6
      {"first run", 0, kSet, -1, 1, 8 + 3 + 2 + 2 + 3 + 4 + 2 + 3 + 6},
      {"idle", 2, kSet, -1, 2, 8 + 3 + 2 + 2 + 3 + 4 + 2 + 6},
      // in state 1: 4, 5, 3, 2, 2, the tick test 4, 2 and 0x343F20's 5, the
      // kind test 3, then the return 6
      {"kind not loaded", 1, 0, -1, 1, 8 + 3 + 2 + 2 + 3 + 4 + 5 + 3 + 2 + 2 + 4 + 2 + 5 + 3 + 6},
      // the fill 3 with the call, 0x345780 with no record 20, the child test 2
      {"pool exhausted", 1, kSet, 0, 1, 8 + 3 + 2 + 2 + 3 + 4 + 5 + 3 + 2 + 2 + 4 + 2 + 5 + 3 + 3 + 20 + 2 + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.set = k.set;
    f.free_count = k.free_count;
    TaskRuns t = emitter(k.state, 31);
    const harness::Outcome o = run(t, kKind7, f);
    EXPECT_EQ(static_cast<i16>(t.get16(kState)), k.after);
    EXPECT_EQ(t.get32(kTicks), 32u);
    EXPECT_EQ(calls_to(o, kRandom), 0u);
    EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// With the pool held 0x345780 refuses before its free count is read, so v1
// still holds the kind word from the descriptor, sign-extended, at the return.
TEST_F(Emitters, KindSevenWithThePoolHeldLeavesTheKindWordInV1) {
  Fixture f;
  f.set = 0x80220000;  // bit 31 set: a word load widens it
  TaskRuns t = emitter(1, 31);
  const harness::Outcome o = t.run(
      kKind7, emitter_writes(f.records),
      [f](EeContext&) {
        place(f);
        wr16(kGp + task_pool::kHold, 1);
      },
      {{ram(kPoolRecords), f.records * task_pool::kRecordBytes}});
  EXPECT_EQ(static_cast<i16>(t.get16(kState)), 1);
  EXPECT_EQ(t.get32(kTicks), 32u);
  EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0xFFFFFFFF80220000ull);
  // as the exhausted pool, with 0x345780 refusing at the hold 17
  EXPECT_EQ(o.cycles, 8u + 3 + 2 + 2 + 3 + 4 + 5 + 3 + 2 + 2 + 4 + 2 + 5 + 3 + 3 + 17 + 2 + 6);
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(Emitters, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1, and the guards' breaks, are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kTimed, kEnd}, {kKind7, kKind7End}});
  ASSERT_EQ(mine.size() - 1, 8u + 15u + 8u + 7u);
  EXPECT_EQ(mine[1], 47u);
  const Fixture f;
  const harness::Setup s{.init =
                             [f](EeContext& c) {
                               start_in_state_one(c, f);
                               c.gpr[s0].lo = kTask;
                               c.gpr[s1].lo = harness::sweep_address() < kEvery32 ? kRowsMode4 : kPointsA;
                               c.gpr[s2].lo = 0;
                               // 0x3A0A90's routine, 0x3A0CE8's count, 0x3A1068's descriptor
                               const u32 at = harness::sweep_address();
                               c.gpr[s3].lo = at < kBatch ? kPlainPath : at < kEvery32 ? 1 : kDescriptor6;
                               c.gpr[s4].lo = at < kEvery32 ? kDescriptor6 : 0;
                               c.gpr[s5].lo = 0;
                               c.gpr[s6].lo = child(7);
                               c.gpr[s7].lo = kSizeCounter;
                               c.gpr[fp].lo = 100;
                               // What the call before each return point gives.
                               switch (harness::sweep_address()) {
                                 case 0x3A0B50:
                                 case 0x3A0D78:
                                 case 0x3A0F38:
                                 case 0x3A1134: c.gpr[v0].lo = kDescriptor6; break;
                                 case 0x3A15C4: c.gpr[v0].lo = kDescriptor7; break;
                                 case 0x3A0BEC:
                                 case 0x3A0DE4:
                                 case 0x3A0F90:
                                 case 0x3A11A4:
                                 case 0x3A1600: c.gpr[v0].lo = 37; break;
                                 case 0x3A0C24:
                                 case 0x3A0D8C:
                                 case 0x3A0E08:
                                 case 0x3A0FB4:
                                 case 0x3A11C8:
                                 case 0x3A1624: c.gpr[v0].lo = kTrack; break;
                                 default: c.gpr[v0].lo = child(7);
                               }
                               if (at >= kKind7) {  // the descriptor, then the routine or the child
                                 c.gpr[s1].lo = kDescriptor7;
                                 c.gpr[s2].lo = at < 0x3A15DC ? kSizeCounter : child(7);
                               }
                             },
                         .memory = {{ram(kTask), kTaskBytes}},
                         .max_dispatches = 1000,
                         .writes = emitter_writes(8),
                         .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
