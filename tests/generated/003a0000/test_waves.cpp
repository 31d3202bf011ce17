// The wave and orbit effect tasks of unit 0x3A0000 and their creators (with
// the harness probes): scenarios of successive runs on one task record. The
// game's cosine 0x407640 and sine 0x407728, the hold routine 0x3A9698 and
// the random float 0x3A94B0 are scripted recording stubs; the game's
// constants in the gp area are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/task_pool.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kWave = 0x3A1298, kCreateWaves = 0x3A1378, kWaveEnd = 0x3A1510;
constexpr u32 kCreateOrbits = 0x3A1B48, kCreateOrbitsEnd = 0x3A1BC8, kOrbit1 = 0x3A16C0, kOrbit2 = 0x3A18F8;
constexpr u32 kCos = 0x407640, kSin = 0x407728;
constexpr u32 kState = 0x18, kWaveValue = 0x78, kPhase = 0x140, kStep = 0x144;
constexpr u32 kWrap = kGp - 0x7F38;
constexpr float kWrapValue = 6.0f;

// What the wave task is described to write.
Spans wave_writes() {
  return {{kTask + kFlags, 4}, {kTask + kState, 2}, {kTask + 0x60, 4},  {kTask + 0x6C, 4},
          {kTask + 0x78, 4},   {kTask + 0xB0, 4},   {kTask + 0xB6, 2},  {kTask + kPhase, 4}};
}

constexpr u32 kMode = kGp - 0x743A;
constexpr u32 kRows11 = 0x436EE0, kRows9 = 0x436B50, kRowBytes = 0x30;
constexpr float kStepOver = 6.0f, kPhaseOne = 0.75f, kRandomScale = 8.0f, kPhaseZero = 0.125f;

struct Row {
  u16 type;
  float x, y, z, period, value;
};

// Rows at `table`, the last one's period negative ends the table.
void place_wave_rows(u32 table, const std::vector<Row>& rows) {
  for (u32 i = 0; i < rows.size(); ++i) {
    const u32 r = table + kRowBytes * i;
    wr16(r, rows[i].type);
    wrf(r + 0x10, rows[i].x);
    wrf(r + 0x14, rows[i].y);
    wrf(r + 0x18, rows[i].z);
    wrf(r + 0x20, rows[i].period);
    wrf(r + 0x24, rows[i].value);
  }
}

class Waves : public UnitTest<0x3A0000, 0x344000, 0x3A8000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    set_hold(Hold::none);
    wrf(kWrap, kWrapValue);
  }
  // Creates from the rows with `records` free pool records in mode `mode`.
  static harness::Outcome create(u16 mode, u32 records, const std::vector<Row>& rows11,
                                 const std::vector<Row>& rows9) {
    harness::script(kRandomFloat, {.v0 = 0, .f0 = bits(0.5f), .writes = {}});
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [=](EeContext&) {
                                                            task_pool::build(kGp, kPoolRecords, records, kPoolMark);
                                                            wr16(kMode, mode);
                                                            wrf(kGp - 0x7F34, kStepOver);
                                                            wrf(kGp - 0x7F30, kPhaseOne);
                                                            wrf(kGp - 0x7F2C, kRandomScale);
                                                            wrf(kGp - 0x7F28, kPhaseZero);
                                                            place_wave_rows(kRows11, rows11);
                                                            place_wave_rows(kRows9, rows9);
                                                          }),
                           .memory = {{ram(kPoolRecords), 4 * task_pool::kRecordBytes}},
                           .writes = pool_writes(4)};
    return harness::checked_run(kCreateWaves, s);
  }
};

const std::vector<Row> kRows = {{1, 0.25f, 0.5f, -0.125f, 2.0f, 7.0f},
                                {2, 1.0f, -2.0f, 0.0f, 0.0f, 8.0f},
                                {0xFFFF, 0.0f, 0.0f, 3.0f, 4.0f, 9.0f},
                                {0, 9.0f, 9.0f, 9.0f, -1.0f, 0.0f}};

// ---- 0x3A1298 ------------------------------------------------------------------------------------------

TEST_F(Waves, WaveFirstRunSetsItsFieldsOnly) {
  TaskRuns t;
  t.set32(kFlags, 0x10);
  t.setf(kWaveValue, 9.0f);
  t.setf(kPhase, 1.0f);
  t.setf(kStep, 0.5f);
  t.set16(0xB6, 7);
  const harness::Outcome o = t.run(kWave, wave_writes());
  expect_fields(kTask, {{kState, 1, true}, {kFlags, 0x14}, {0x60, 1}, {0xB0, 0x400}, {0x6C, 10}, {kWaveValue, 0},
                        {0xB6, 0, true}});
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

// ---- 0x3A1378 ------------------------------------------------------------------------------------------

// Mode 11 takes the table at 0x436EE0, modes 9 and 18 the one at 0x436B50,
// any other mode nothing; a table ends at its first negative period.
TEST_F(Waves, CreateWavesByModeUpToTheFirstNegativePeriod) {
  const std::vector<Row> other = {{0, 5.0f, 5.0f, 5.0f, 1.0f, 1.0f}, {0, 0, 0, 0, -2.0f, 0}};
  const struct {
    u16 mode;
    u32 made;
    bool first_table;
  } cases[] = {{11, 3, true}, {9, 1, false}, {18, 1, false}, {0, 0, false}, {10, 0, false}, {0x10B, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const harness::Outcome o = create(k.mode, 4, kRows, other);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), k.made);
    if (k.made == 1) {
      EXPECT_EQ(rdf(pool_record(0) + 0x20), 5000.0f);
    }
    // 0x3A1378-0x3A139C 10, the tests for 9 and 18 3 and 2, the return 7.
    if (k.made == 0) {
      EXPECT_EQ(o.cycles, 10u + 3 + 2 + 7);
    }
  }
}

// Each task from its row: index, position by 1000, kind and size by the
// type, the phase step from the period, the phase by the type.
TEST_F(Waves, CreateWavesGivesEachTaskItsRow) {
  const harness::Outcome o = create(11, 4, kRows, {});
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 3u);
  const struct {
    float x, y, z;
    u16 kind;
    float size, step, phase, value;
  } want[] = {
      {250.0f, 500.0f, -125.0f, 6, 160.0f, kStepOver / 2.0f, kPhaseOne, 7.0f},         // type 1
      {1000.0f, -2000.0f, 0.0f, 10, 240.0f, 0.0f, kPhaseZero, 8.0f},                   // period 0
      {0.0f, 0.0f, 3000.0f, 10, 240.0f, kStepOver / 4.0f, 0.5f * kRandomScale, 9.0f},  // type 0xFFFF
  };
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const u32 c = pool_record(i);
    EXPECT_EQ(rd32(c + 0x08), kWave);
    EXPECT_EQ(rd16(c + 0x1A), i);
    EXPECT_EQ(rdf(c + 0x20), want[i].x);
    EXPECT_EQ(rdf(c + 0x24), want[i].y);
    EXPECT_EQ(rdf(c + 0x28), want[i].z);
    EXPECT_EQ(rd16(c + 0x3A), want[i].kind);
    EXPECT_EQ(rdf(c + 0x64), want[i].size);
    EXPECT_EQ(rdf(c + 0x144), want[i].step);
    EXPECT_EQ(rdf(c + kPhase), want[i].phase);
    EXPECT_EQ(rdf(c + 0x74), want[i].value);
    EXPECT_EQ(rd16(c + kState), 0u);
  }
  EXPECT_EQ(calls_to(o, kRandomFloat), 1u);  // only the row whose type is not 1 and period not 0
}

// A period whose exponent field is 0 counts as zero; a first row with a
// negative period makes nothing.
TEST_F(Waves, CreateWavesEdgeRows) {
  // 1.4e-45 has exponent 0: no step, the zero-period phase.
  const harness::Outcome tiny =
      create(11, 4, {{2, 0, 0, 0, std::bit_cast<float>(1u), 0}, {0, 0, 0, 0, -1.0f, 0}}, {});
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 1u);
  EXPECT_EQ(rd32(pool_record(0) + 0x144), 0u);
  EXPECT_EQ(rdf(pool_record(0) + kPhase), kPhaseZero);
  EXPECT_TRUE(tiny.calls.empty());
  // A negative zero is not negative: a task is made.
  create(11, 4, {{0, 0, 0, 0, -0.0f, 0}, {0, 0, 0, 0, -1.0f, 0}}, {});
  EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), 1u);
  const harness::Outcome none = create(11, 4, {{0, 1, 1, 1, -0.5f, 0}, {0, 1, 1, 1, 2.0f, 0}}, {});
  EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
  EXPECT_TRUE(none.calls.empty());
}

// An exhausted pool skips the task and the row; the count counts made tasks.
TEST_F(Waves, CreateWavesWithTheTaskPoolExhausted) {
  const harness::Outcome o = create(11, 1, kRows, {});
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 1u);
  EXPECT_EQ(rd16(pool_record(0) + 0x1A), 0u);
  EXPECT_EQ(rdf(pool_record(0) + 0x20), 250.0f);
  EXPECT_EQ(calls_to(o, kRandomFloat), 0u);
  const auto& p = harness::probes();
  EXPECT_EQ(std::count(p.begin(), p.end(), 0x3A14D0u), 3) << "each row of the table";
}

// ---- 0x3A16C0 ------------------------------------------------------------------------------------------

// What an orbit task is described to write.
Spans orbit_writes() {
  return {{kTask + kFlags, 4}, {kTask + kState, 2}, {kTask + 0x1C, 4},  {kTask + 0x20, 12}, {kTask + 0x3A, 2},
          {kTask + 0x60, 8},   {kTask + 0x70, 12},  {kTask + 0x94, 4},  {kTask + 0xA0, 16}, {kTask + 0xB0, 4},
          {kTask + 0xB6, 2},   {kTask + kPhase, 8}};
}

// The constants of orbit task 1, gp-0x7F10 on, as 1.0, 2.0, ... 12.0, and
// of orbit task 2, gp-0x7EE0 on, as 1.0, ... 10.0.
void place_orbit_constants() {
  for (u32 i = 0; i < 12; ++i) wrf(kGp - 0x7F10 + 4 * i, static_cast<float>(i + 1));
  for (u32 i = 0; i < 10; ++i) wrf(kGp - 0x7EE0 + 4 * i, static_cast<float>(i + 1));
}

// What each orbit task makes of r (all six random floats), the index 3 and
// the constants above; s is every sine.
struct Orbit {
  u32 routine;
  float first_pulse;
  float (*height)(float r);
  float (*phase)(float r);
  float (*radius)(float r);
  float angle;  // index 3 times the angle constant
  float k, up, down, pulse_step, phase_step;
  float (*lift)(float s, float height);
  float pulse_scale, pulse_base, height_step;
  bool stores_index;
};
const Orbit kOrbits[] = {
    {kOrbit1, 10.0f, [](float r) { return r * 1.0f; }, [](float r) { return 2.0f * (r * 2.0f); },
     [](float r) { return r * 3.0f + 4.0f; }, 3.0f * 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f,
     [](float s, float h) { return s * 11.0f + h; }, 8.0f, 10.0f, 12.0f, false},
    {kOrbit2, 5.0f, [](float r) { return r * 500.0f + 1.0f; }, [](float r) { return 2.0f * (r * 2.0f); },
     [](float r) { return r * 2000.0f + 3.0f; }, 3.0f * 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f,
     [](float s, float h) { return s * 500.0f + h; }, 3.0f, 5.0f, 10.0f, true},
};

// The first run draws the orbit from six random floats, then places the
// task; the angle step is u + up when u > 0, else u - down.
TEST_F(Waves, OrbitFirstRunDrawsItsOrbitAndPlacesTheTask) {
  place_orbit_constants();
  harness::script(kSin, {.v0 = 0, .f0 = bits(0.5f), .writes = {}});
  harness::script(kCos, {.v0 = 0, .f0 = bits(-0.25f), .writes = {}});
  // An index of -3 is signed: its angle is the negative of 3's.
  struct Draw {
    float r;
    i16 index;
  };
  for (const Orbit& w : kOrbits)
    for (const Draw d : {Draw{0.5f, 3}, Draw{0.75f, 3}, Draw{0.25f, 3}, Draw{0.75f, -3}}) {
      const float r = d.r, angle = d.index < 0 ? -w.angle : w.angle;
      SCOPED_TRACE(std::to_string(w.routine) + " " + std::to_string(r) + " " + std::to_string(d.index));
      harness::script(kRandomFloat, {.v0 = 0, .f0 = bits(r), .writes = {}});
      TaskRuns t;
      t.set16(0x1A, static_cast<u16>(d.index));
      t.set32(kFlags, 1);
      const harness::Outcome o = t.run(w.routine, orbit_writes());
      const float height = w.height(r), phase = w.phase(r), radius = w.radius(r), pulse = r * w.pulse_step;
      const float u = (r + r - 1.0f) * w.k, step = u > 0.0f ? u + w.up : u - w.down;
      EXPECT_EQ(t.get16(kState), 1u);
      EXPECT_EQ(t.get32(kFlags), 5u);
      EXPECT_EQ(t.get16(0x3A), 6u);
      EXPECT_EQ(ram(kTask)[0x70], 0x40u);
      EXPECT_EQ(ram(kTask)[0x71], 0x40u);
      EXPECT_EQ(ram(kTask)[0x72], 0x80u);
      EXPECT_EQ(t.get32(0xB0), 0x400u);
      EXPECT_EQ(t.getf(0x64), 128.0f);
      EXPECT_EQ(t.get32(0x1C), w.stores_index ? static_cast<u32>(i32{d.index}) : 0u);
      EXPECT_EQ(t.getf(0x144), height);
      EXPECT_EQ(t.getf(0xAC), radius);
      EXPECT_EQ(t.getf(0xA0), step);
      EXPECT_EQ(t.getf(0xA8), r * w.phase_step);
      // Placed on the circle from the drawn values, then stepped.
      EXPECT_EQ(t.getf(0x20), 0.5f * radius);
      EXPECT_EQ(t.getf(0x28), -0.25f * radius);
      EXPECT_EQ(t.getf(0x24), w.lift(0.5f, height));
      EXPECT_EQ(t.getf(0x78), 0.75f);
      EXPECT_EQ(t.getf(0x74), 0.75f * w.pulse_scale + w.pulse_base);
      EXPECT_EQ(t.getf(0x94), angle + step);
      EXPECT_EQ(t.getf(0xA4), pulse + r * w.phase_step);
      EXPECT_EQ(t.getf(kPhase), phase + r * w.height_step);
      // Six random floats, the sines and the cosine at the drawn values, the hold, one more.
      ASSERT_EQ(o.calls.size(), 12u);
      for (u32 i = 0; i < 6; ++i) EXPECT_EQ(o.calls[i].target, kRandomFloat);
      const u32 trig[4][2] = {{kSin, bits(angle)}, {kCos, bits(angle)}, {kSin, bits(phase)}, {kSin, bits(pulse)}};
      for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(o.calls[6 + i].target, trig[i][0]);
        EXPECT_EQ(o.calls[6 + i].f12, trig[i][1]);
      }
      EXPECT_EQ(o.calls[10].target, kHoldRoutine);
      EXPECT_EQ(o.calls[11].target, kRandomFloat);
    }
}

// Held: the position and pulse are computed anew, the angle, pulse phase
// and height phase stop.
TEST_F(Waves, OrbitHeldStopsItsPhases) {
  place_orbit_constants();
  harness::script(kSin, {.v0 = 0, .f0 = bits(-1.0f), .writes = {}});
  harness::script(kCos, {.v0 = 0, .f0 = bits(1.0f), .writes = {}});
  harness::script(kRandomFloat, {.v0 = 0, .f0 = bits(0.5f), .writes = {}});
  for (const Orbit& w : kOrbits)
    for (const Hold h : {Hold::word1, Hold::word2, Hold::routine}) {
      SCOPED_TRACE(std::to_string(w.routine) + " " + std::to_string(static_cast<int>(h)));
      set_hold(h);
      TaskRuns t;
      t.set16(kState, h == Hold::word2 ? 0x8001 : 1);  // any state but 0 is past the first run
      t.setf(0x94, 1.0f);
      t.setf(0xA0, 2.0f);
      t.setf(0xA4, 3.0f);
      t.setf(0xA8, 4.0f);
      t.setf(0xAC, 10.0f);
      t.setf(kPhase, 5.0f);
      t.setf(0x144, 100.0f);
      const harness::Outcome o = t.run(w.routine, orbit_writes());
      EXPECT_EQ(t.getf(0x20), -10.0f);
      EXPECT_EQ(t.getf(0x28), 10.0f);
      EXPECT_EQ(t.getf(0x24), w.lift(-1.0f, 100.0f));
      EXPECT_EQ(t.getf(0x78), 0.0f);
      EXPECT_EQ(t.getf(0x74), w.pulse_base);
      EXPECT_EQ(t.getf(0x94), 1.0f);
      EXPECT_EQ(t.getf(0xA4), 3.0f);
      EXPECT_EQ(t.getf(kPhase), 5.0f);
      EXPECT_EQ(calls_to(o, kRandomFloat), 0u);
      // The state test 7, the four calls' blocks 3, 5, 5 and 7 (8 with the
      // second task's 500.0), then 16 with the hold's first test, 3 and
      // 2 + 2 more by the part that holds, the return 5.
      const u64 tail = h == Hold::word1 ? 0 : h == Hold::word2 ? 3 : 3 + 2 + 2;
      EXPECT_EQ(o.cycles, 7u + 3 + 5 + 5 + (w.routine == kOrbit1 ? 7 : 8) + 16 + tail + 5);
    }
}

// ---- 0x3A1B48 ------------------------------------------------------------------------------------------

// 20 tasks of the first orbit routine and 30 of the second, each with its
// loop index; an exhausted pool still makes all 50 calls, the tasks made
// keeping their index.
TEST_F(Waves, CreateOrbitsMakesFiftyCallsWithTheirIndices) {
  const struct {
    u32 records;
    u64 cycles;  // own 8 + 20 x 8 + 2 + 30 x 8 + 6; 0x345780 94 a task, 20 a refusal
  } cases[] = {{60, 416 + 50 * 94}, {25, 416 + 25 * 94 + 25 * 20}, {0, 416 + 50 * 20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.records);
    const harness::Setup s{
        .init = unit_test::from_marked(kSp, kGp,
                                       [&k](EeContext&) { task_pool::build(kGp, kPoolRecords, k.records, kPoolMark); }),
        .memory = {{ram(kPoolRecords), 60 * task_pool::kRecordBytes}},
        .writes = pool_writes(k.records)};
    const harness::Outcome o = harness::checked_run(kCreateOrbits, s);
    const u32 made = std::min(k.records, 50u);
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), made);
    for (u32 i = 0; i < made; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rd32(pool_record(i) + 0x08), i < 20 ? kOrbit1 : kOrbit2);
      EXPECT_EQ(rd16(pool_record(i) + 0x1A), i < 20 ? i : i - 20);
    }
    const auto& p = harness::probes();
    EXPECT_EQ(std::count(p.begin(), p.end(), 0x3A1B70u), 20);
    EXPECT_EQ(std::count(p.begin(), p.end(), 0x3A1B98u), 30);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 sp, gp, ra}));
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------------

TEST_F(Waves, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine =
      harness::entries_in<L>({{kWave, kWaveEnd}, {kOrbit1, kCreateOrbitsEnd}});
  ASSERT_EQ(mine.size() - 1, 7u + 13u + 13u + 5u);
  EXPECT_EQ(mine[1], 78u);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        task_pool::build(kGp, kPoolRecords, 4, kPoolMark);
        place_wave_rows(kRows11, kRows);
        const u32 at = harness::sweep_address();
        c.gpr[s0].lo = at >= kCreateWaves && at < kWaveEnd ? kRows11 : at < kCreateOrbits ? kTask : 0;
        c.gpr[s1].lo = kOrbit1;
        c.gpr[s2].lo = kWave;
        c.gpr[s3].lo = pool_record(3);
        c.gpr[v0].lo = pool_record(3);
      },
      wave_writes() + orbit_writes() + pool_writes(4), 0x50);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
