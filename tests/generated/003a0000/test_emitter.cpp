// The side-attached emitter task 0x3A3C08 of unit 0x3A0000 (with the harness
// probes): scenarios of runs on one task record, with the task pool of unit
// 0x344000 real (and the spark it starts, across units 0x3A0000 and
// 0x3A4000). The random sources, the hold routine, the side's object
// 0x3B87B0, the transform 0x34A7A8 and 0x3531F0 are scripted recording
// stubs; the game's sine is a stand-in answering with the host's. Side
// records, flag words, the object's sub-objects, the vector at 0x5197C0 and
// the game's constants are game data: fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/003a0000/host_trig.h"
#include "tests/support/capture_stderr.h"

HOST_TRIG_UNIT_00404000

namespace {

using namespace effect_test;
using host_trig::kSin;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kEmitter = 0x3A3C08, kEmitterEnd = 0x3A3FC0, kSpark = 0x3A3FC0, kOther = 0x3A4128;
constexpr u32 kRand = 0x40FBD0, kObject = 0x3B87B0, kTransform = 0x34A7A8, kPlace = 0x3531F0;
constexpr u32 kSides[] = {0x879640, 0x884EE0};
constexpr u32 kWords[] = {kGp - 0x6400, kGp - 0x63FC};
constexpr u32 kP = 0x270000, kSubObjects = 0x270400, kVector = 0x5197C0;
constexpr u32 kState = 0x18, kIndex = 0x1A, kShown = 8;
constexpr float kStartFade = 3.0f, kRange = 4.0f, kStep = 0.25f, kGain = 2.0f, kOffset = 5.0f, kGain58 = 0.5f;
constexpr u32 kFrame = 0x60;

// Element e of side s: its position row (e + 0.5, e + 1.5, e + 2.5) + 100 s.
float element_x(u32 side, u32 e) { return static_cast<float>(e) + 0.5f + 100.0f * static_cast<float>(side); }
u32 element_row(u32 side, u32 e) { return kSides[side] + 0xDB0 + 192 * e + 0x30; }

struct World {
  u32 words[2] = {0, 0};
  i16 states[2] = {0, 0};
  u32 rand = 1;
  float rnd = 0.0f;
  u32 object = 0;                 // 0x3B87B0's answer
  std::vector<u32> sub_words;     // +0x1C of each sub-object
  u32 records = 4;
  i16 object_number = 0x30;       // side 0's +0x22 (side 1's is 0x31)
  bool count_minus_one = false;   // the object's +4 at -1, not the sub-objects' number
};

void place_world(const World& w) {
  task_pool::build(kGp, kPoolRecords, w.records, kPoolMark);
  for (u32 s = 0; s < 2; ++s) {
    wr32(kWords[s], w.words[s]);
    wr16(kSides[s] + 0x2A, static_cast<u16>(w.states[s]));
    wr16(kSides[s] + 0x22, s == 0 ? static_cast<u16>(w.object_number) : 0x31);
    for (const u32 e : {0u, 45u, 70u, 88u, 97u, 99u})
      for (u32 k = 0; k < 3; ++k) wrf(element_row(s, e) + 4 * k, element_x(s, e) + static_cast<float>(k));
  }
  wr32(kP + 4, w.count_minus_one ? 0xFFFFFFFFu : static_cast<u32>(w.sub_words.size()));
  for (u32 j = 0; j < w.sub_words.size(); ++j) {
    wr32(kP + 0x194 + 4 * j, kSubObjects + 0x40 * j);
    wr32(kSubObjects + 0x40 * j + 0x1C, w.sub_words[j]);
  }
  for (u32 k = 0; k < 4; ++k) wr32(kVector + 4 * k, 0x11110000 + k);
  wrf(kGp - 0x7E70, kStartFade);
  wrf(kGp - 0x7E6C, kRange);
  wrf(kGp - 0x7E68, kStep);
  wrf(kGp - 0x7E64, kGain);
  wrf(kGp - 0x7E60, kOffset);
  wrf(kGp - 0x7E5C, kGain58);
  harness::script(kRandomFloat, {.v0 = 0, .f0 = bits(w.rnd), .writes = {}});
  harness::script(kRand, {.v0 = w.rand, .f0 = 0, .writes = {}});
  harness::script(kObject, {.v0 = w.object, .f0 = 0, .writes = {}});
}

Spans emitter_writes(u32 records) {
  return pool_writes(records) + own_writes();
}

class Emitter : public UnitTest<0x3A0000, 0x3A4000, 0x344000, 0x348000, 0x350000, 0x3A8000, 0x3B8000, 0x404000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
  }
  static harness::Outcome run(TaskRuns& t, const World& w) {
    return t.run(kEmitter, emitter_writes(w.records), [w](EeContext&) { place_world(w); },
                 {{ram(kPoolRecords), 4 * task_pool::kRecordBytes}});
  }
  static u64 own(TaskRuns& t, const World& w) {
    return t.own(kEmitter, kEmitterEnd, emitter_writes(w.records), [w](EeContext&) { place_world(w); });
  }
};

// An emitter of index `index` in state 1 (side 1 when `side1`), its phase 0.
TaskRuns started(u16 index, bool side1) {
  TaskRuns t;
  t.set16(kState, 1);
  t.set16(kIndex, index);
  t.set32(kFlags, side1 ? 0x20 : 0);
  return t;
}

// The first run's fields, then the rest of the run; held, so the phase
// stays at rnd x range and nothing spawns.
TEST_F(Emitter, FirstRunSetsItsFields) {
  set_hold(Hold::word1);
  World w;
  w.words[0] = 1u << 3;
  w.rnd = 0.5f;
  TaskRuns t;
  t.set16(kIndex, 3);
  t.set32(kFlags, 0x10000000);
  t.set16(0xB6, 7);
  const harness::Outcome o = run(t, w);
  expect_fields(kTask, {{kFlags, 0x10000000 | kShown},
                        {kState, 1, true},
                        {0xB6, 0, true},
                        {0x3A, 1, true},
                        {0xB0, 0x400},
                        {0x60, 1},
                        {0x6C, 50}});
  EXPECT_EQ(t.getf(0x64), 192.0f);
  EXPECT_EQ(t.getf(0x100), 0.5f * kRange);
  EXPECT_EQ(t.getf(0x104), kStep);
  // The pulse of sin(2.0): b+0x54 = v gain + offset, b+0x58 = (1 - v) gain58.
  const float v = std::sin(2.0f);
  EXPECT_NEAR(t.getf(0x74), v * kGain + kOffset, 1e-5f);
  EXPECT_NEAR(t.getf(0x78), (1.0f - v) * kGain58, 1e-5f);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kRandomFloat, kRand, kSin, kSin}));
}

// While the bit (index & 31) of the side's word is clear the emitter is
// hidden and does nothing else: no move, no pulse, no calls.
TEST_F(Emitter, AClearBitHidesItAndLeavesItsValues) {
  const struct {
    u16 index;
    bool side1;
    u32 words[2];
  } cases[] = {{3, false, {~(1u << 3), 0xFFFFFFFF}}, {35, false, {~(1u << 3), 0}}, {6, true, {0xFFFFFFFF, ~(1u << 6)}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    World w;
    w.words[0] = k.words[0];
    w.words[1] = k.words[1];
    TaskRuns t = started(k.index, k.side1);
    t.set32(kFlags, t.get32(kFlags) | kShown);
    for (u32 off = 0x20; off < 0x2C; off += 4) t.setf(off, 9.0f);
    t.setf(0x74, 1.25f);
    t.setf(0x78, 2.25f);
    t.setf(0x100, 0.75f);
    const harness::Outcome o = run(t, w);
    EXPECT_EQ(t.get32(kFlags), k.side1 ? 0x20u : 0u);
    for (u32 off = 0x20; off < 0x2C; off += 4) EXPECT_EQ(t.getf(off), 9.0f);
    EXPECT_EQ(t.getf(0x74), 1.25f);
    EXPECT_EQ(t.getf(0x78), 2.25f);
    EXPECT_EQ(t.getf(0x100), 0.75f);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), 0u);
  }
}

// A shown emitter follows its element of the side's matrix array (index 10,
// 6, 14, 17; any other index element 0).
TEST_F(Emitter, ItFollowsItsElement) {
  const struct {
    u16 index;
    bool side1;
    u32 element;
  } cases[] = {{10, false, 70}, {6, false, 45}, {14, true, 88}, {17, false, 97}, {3, false, 0}, {42, true, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    World w;
    w.words[0] = w.words[1] = 1u << (k.index & 31);
    TaskRuns t = started(k.index, k.side1);
    run(t, w);
    const u32 side = k.side1 ? 1 : 0;
    EXPECT_EQ(t.get32(kFlags) & kShown, kShown);
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(t.getf(0x20 + 4 * c), element_x(side, k.element) + static_cast<float>(c));
  }
}

// Spawning: a task of 0x3A4128 when rand & 15 is 0, a spark of 0x3A3FC0 when
// the side's word has bit 31, each at the emitter's position as the run
// found it and neither while held; 0x3531F0 with the position when rand & 0x80; the phase steps
// unless held.
TEST_F(Emitter, ItSpawnsAndPlacesNowAndThen) {
  const struct {
    const char* what;
    u32 rand, word;
    Hold hold;
    std::vector<u32> routines;
    bool placed;
  } cases[] = {
      {"rand & 15 = 0", 0x10, 1u << 3, Hold::none, {kOther}, false},
      {"rand 0x80", 0x80, 1u << 3, Hold::none, {kOther}, true},
      {"bit 31", 5, 0x80000008, Hold::none, {kSpark}, false},
      {"both", 0x90, 0x80000008, Hold::none, {kOther, kSpark}, true},
      {"held", 0x80, 0x80000008, Hold::word2, {}, false},
      {"held by the first word", 0x90, 0x80000008, Hold::word1, {}, false},
      {"held by the routine", 0x80, 0x80000008, Hold::routine, {}, false},
      {"neither", 3, 1u << 3, Hold::none, {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    set_hold(k.hold);
    World w;
    w.rand = k.rand;
    w.words[0] = k.word;
    TaskRuns t = started(3, false);
    t.setf(0x100, 1.0f);
    t.setf(0x104, kStep);
    for (u32 c = 0; c < 3; ++c) t.setf(0x20 + 4 * c, 7.0f + static_cast<float>(c));
    const harness::Outcome o = run(t, w);
    const std::vector<u32> made = task_pool::records(task_pool::kRunHead);
    ASSERT_EQ(made.size(), k.routines.size());
    for (u32 i = 0; i < made.size(); ++i) {
      EXPECT_EQ(rd32(pool_record(i) + 0x08), k.routines[i]);
      // The position before this run's move to the element.
      for (u32 c = 0; c < 3; ++c) EXPECT_EQ(rdf(pool_record(i) + 0x20 + 4 * c), 7.0f + static_cast<float>(c));
    }
    EXPECT_EQ(calls_to(o, kPlace), k.placed ? 1u : 0u);
    if (k.placed) {
      const harness::StubCall& p = o.calls.back();
      EXPECT_EQ(p.a[0], kTask + 0x20);
      EXPECT_EQ(p.a[1], kGp - 0x6EC8);
    }
    EXPECT_EQ(t.getf(0x100), k.hold == Hold::none ? 1.0f + kStep : 1.0f);
    set_hold(Hold::none);
  }
}

// A spark the emitter starts (the side word's bit 31) runs from the record
// the pool gave it: its first run already falls, from the position the
// emitter had, by 0.75, then 1.5, then 2.25, its b+0x58 rising by 1/32 a run.
TEST_F(Emitter, ItsSparkFallsFromWhereTheEmitterWas) {
  World w;
  w.rand = 5;
  w.words[0] = 0x80000008;
  TaskRuns t = started(3, false);
  for (u32 c = 0; c < 3; ++c) t.setf(0x20 + 4 * c, 7.0f + static_cast<float>(c));
  run(t, w);
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 1u);
  ASSERT_EQ(rd32(pool_record(0) + 0x08), kSpark);
  TaskRuns spark;
  std::memcpy(spark.bytes(), ram(pool_record(0)), kTaskBytes);
  wrf(kGp - 0x7E58, 0.5f);
  float y = 8.0f;
  for (u32 k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    spark.run(kSpark, own_writes());
    y -= 0.75f * static_cast<float>(k);
    EXPECT_EQ(spark.getf(0x24), y);
    EXPECT_EQ(spark.getf(0x20), 7.0f);
    EXPECT_EQ(spark.getf(0x28), 9.0f);
    EXPECT_EQ(spark.getf(0x78), static_cast<float>(k) / 32.0f);
    EXPECT_EQ(spark.get16(0x36), k);
  }
}

// Index 6 in the side's state 20: the first sub-object of 0x3B87B0's object
// whose +0x1C is 21 has the vector at 0x5197C0 transformed by element
// 98 + j into the position; the search charges 10 a pass.
TEST_F(Emitter, IndexSixInStateTwentyTransformsBySubObject) {
  const struct {
    const char* what;
    i16 state;
    u16 index;
    u32 object;
    std::vector<u32> subs;
    bool asked;
    i32 found;  // -1: none
    bool count_minus_one = false;
    i16 object_number = 0x30;
  } cases[] = {
      {"the second", 20, 6, kP, {5, 21, 21}, true, 1},
      {"the first", 20, 6, kP, {21}, true, 0},
      {"none", 20, 6, kP, {5, 6, 7, 8}, true, -1},
      {"no object", 20, 6, 0, {21}, true, -1},
      {"state 19", 19, 6, kP, {21}, false, -1},
      {"index 10", 20, 10, kP, {21}, false, -1},
      // the count is signed: -1 ends the search before the first
      {"a count of -1", 20, 6, kP, {21}, true, -1, true},
      // the object number is a signed halfword
      {"object -0x7FD0", 20, 6, kP, {21}, true, 0, false, static_cast<i16>(-0x7FD0)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    w.words[0] = 1u << (k.index & 31);
    w.states[0] = k.state;
    w.object = k.object;
    w.sub_words = k.subs;
    w.count_minus_one = k.count_minus_one;
    w.object_number = k.object_number;
    TaskRuns t = started(k.index, false);
    const harness::Outcome o = run(t, w);
    EXPECT_EQ(calls_to(o, kObject), k.asked ? 1u : 0u);
    if (k.asked) {
      EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(i32{k.object_number})));
    }
    ASSERT_EQ(calls_to(o, kTransform), k.found >= 0 ? 1u : 0u);
    if (k.found >= 0) {
      const harness::StubCall& x = o.calls[2];
      EXPECT_EQ(x.target, kTransform);
      EXPECT_EQ(x.a[0], kTask + 0x20);
      EXPECT_EQ(x.a[1], kSides[0] + 0xDB0 + 192 * (98 + static_cast<u32>(k.found)));
      EXPECT_EQ(x.a[2], kSp - kFrame + 0x50);
      for (u32 b = 0; b < 4; ++b) EXPECT_EQ(rd32(kSp - kFrame + 0x50 + 4 * b), 0x11110000 + b);
    }
  }
  // Four passes without a find charge 30 more than one.
  World one, four;
  one.words[0] = four.words[0] = 1u << 6;
  one.states[0] = four.states[0] = 20;
  one.object = four.object = kP;
  one.sub_words = {5};
  four.sub_words = {5, 6, 7, 8};
  TaskRuns a = started(6, false), b = started(6, false);
  EXPECT_EQ(own(b, four) - own(a, one), 30u);
}

// A full run's own charges: shown, index 3, rand 0x80 (a task and the
// placement), not held.
TEST_F(Emitter, Charges) {
  World w;
  w.words[0] = 1u << 3;
  w.rand = 0x80;
  TaskRuns t = started(3, false);
  // 10 to the state branch taken; 14 + 2, 1 + 2; the tick 1 + 2, the hold
  // tests 2, 2, the call 2, 2, 1 + 2, the child test 2 and its copy 6; the
  // sign 2; the element 26 and the state test 2 + 2; the pulses 2, 5 + 2,
  // 7 + 2, 2, 2, 2, the step 5 + 2, 2, 2, 2, the random call 2, 1 + 2, 1 + 2;
  // the return 5 + 2.
  EXPECT_EQ(own(t, w), 10u + 16 + 3 + 3 + 2 + 2 + 2 + 2 + 3 + 2 + 6 + 2 + 26 + 2 + 2 + 2 + 7 + 9 + 2 + 2 + 2 + 7 +
                           2 + 2 + 2 + 2 + 3 + 3 + 7);
}

TEST_F(Emitter, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kEmitter, kEmitterEnd}});
  ASSERT_EQ(mine.size() - 1, 16u);
  EXPECT_EQ(mine[1], 268u);
  World w;
  w.sub_words = {21};
  harness::Setup s = task_sweep(
      [w](EeContext& c) {
        place_world(w);
        c.gpr[s1].lo = kSides[0];
        c.gpr[s2].lo = 1;
        c.gpr[s3].lo = 6;
        c.gpr[a2].lo = kP;
        c.gpr[a3].lo = 1;
        c.gpr[v1].lo = 0;
        c.gpr[v0].lo = 0;
      },
      emitter_writes(w.records), kFrame);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
