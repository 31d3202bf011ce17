// The spark burst 0x3ACEE0, the drifting particle task 0x3ACF50 and its
// emitter 0x3AD1D8 of unit 0x3AC000 (with the harness probes), run the way
// the task runner runs them, on the real task pool of unit 0x344000 (fixture
// in task_pool.h). The random sources 0x3A94B0 and 0x40FBD0, the step gate
// 0x3AA5E8 and the sine and cosine 0x407728 and 0x407640 are scripted
// recording stubs. The game's constants below gp and player record 0's
// point are fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/task_pool.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3AC000>;

constexpr u32 kBurst = 0x3ACEE0, kParticle = 0x3ACF50, kEmitter = 0x3AD1D8, kFamilyEnd = 0x3AD240;
constexpr u32 kSpark = 0x3ACCD0, kRegister = 0x345780;
constexpr u32 kGate = 0x3AA5E8, kRandomWord = 0x40FBD0, kSine = 0x407728, kCosine = 0x407640;
constexpr u32 kPoint = 0x879640 + 0x1620;  // player record 0's point
constexpr u32 kParameter = 0x1A, kRuns = 0x1C, kFirstRun = 0x18;

// The fixtures that stand for the game's data and the stubs' answers.
constexpr u32 kHeadingScale = 0x40490FDB;  // gp-0x7DBC: 3.1415927
constexpr u32 kSpeedDrop = 0x3FA00000;     // gp-0x7DB8: 1.25
constexpr u32 kTurn = 0x3DCCCCCD;          // gp-0x7DB4: 0.1
constexpr u32 kR = 0x3F333333;             // 0x3A94B0: 0.7
constexpr u32 kSin = 0x3E99999A, kCos = 0xBF4CCCCD;  // 0.3, -0.8
constexpr u32 kPx = 0x41280000, kPy = 0xC1A20000, kPz = 0x43960000;  // 10.5, -20.25, 300.0

constexpr u32 kOne = 0x3F800000, kTwo = 0x40000000, kThirty = 0x41F00000, kHundred = 0x42C80000;

u32 fdiv(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}

class Particles : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    script_gate(0);
    harness::script(kRandomWord, {.v0 = 0xFEDCBA90, .f0 = 0, .writes = {}});  // L = 100
    harness::script(0x3A94B0, {.v0 = 0, .f0 = kR, .writes = {}});
    harness::script(kSine, {.v0 = 0, .f0 = kSin, .writes = {}});
    harness::script(kCosine, {.v0 = 0, .f0 = kCos, .writes = {}});
  }
  static void script_gate(u64 v0) { harness::script(kGate, {.v0 = v0, .f0 = 0, .writes = {}}); }
  // The game's data, laid in every mode's init.
  static void place() {
    wr32(kGp - 0x7DBC, kHeadingScale);
    wr32(kGp - 0x7DB8, kSpeedDrop);
    wr32(kGp - 0x7DB4, kTurn);
    wr32(kPoint, kPx);
    wr32(kPoint + 4, kPy);
    wr32(kPoint + 8, kPz);
  }
};

// ---- the spark burst ----------------------------------------------------------------------------

TEST_F(Particles, TheBurstRegistersTenSparksForEachSideInTurn) {
  const auto init = [](EeContext&) { task_pool::build(kGp, kPoolRecords, 24, kPoolMark); };
  const Spans writes = pool_writes(24);
  const harness::Outcome o =
      harness::checked_run(kBurst, {.init = from_marked(kSp, kGp, init),
                                    .memory = {{ram(kPoolRecords), 24 * task_pool::kRecordBytes}},
                                    .writes = writes});
  EXPECT_TRUE(o.faults.empty());
  EXPECT_TRUE(o.calls.empty());  // the pool is real
  std::string fault;
  const std::vector<u32> run = task_pool::records(task_pool::kRunHead, &fault);
  EXPECT_EQ(fault, "");
  ASSERT_EQ(run.size(), 20u);
  // The records in the order the pool handed them out.
  for (u32 i = 0; i < 20; ++i) {
    EXPECT_EQ(rd32(pool_record(i) + 8), kSpark) << i;
    EXPECT_EQ(rd16(pool_record(i) + kParameter), i % 2) << i;  // 0, 1, 0, 1 ...
  }
  EXPECT_EQ(rd32(kGp + task_pool::kFreeCount), 4u);
  EXPECT_EQ(rd32(kGp + task_pool::kActiveCount), 20u);
  EXPECT_EQ(ram(pool_record(20) + 0x1A)[0], kPoolMark);  // the four left untouched
  // s0-s2 and ra come back; the loop's registers are what its last pass left.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at, gp, sp, ra}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Particles, ABurstWithNoFreeRecordStillMakesItsTwentyCallsAndWritesNothing) {
  struct Case {
    const char* what;
    u16 hold;
    i64 free_count;
  };
  for (const Case& k : {Case{"the pool holds", 1, -1}, Case{"no record free", 0, 0}}) {
    SCOPED_TRACE(k.what);
    const auto init = [k](EeContext&) {
      task_pool::build(kGp, kPoolRecords, 4, kPoolMark, k.free_count);
      wr16(kGp + task_pool::kHold, k.hold);
    };
    const harness::Setup s{.init = from_marked(kSp, kGp, init),
                           .memory = {{ram(kPoolRecords), 4 * task_pool::kRecordBytes}},
                           .writes = {}};
    const harness::Outcome o = harness::checked_run(kBurst, s);
    EXPECT_TRUE(o.faults.empty());
    EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
    for (const harness::Span& st : o.stores) EXPECT_GE(st.addr, kSp - harness::kStackWindow) << std::hex << st.addr;
    // Every pass makes both calls: 10 + 10 x 10 + 6 (12 a pass when both records come back).
    EXPECT_EQ(harness::own_cycles(kBurst, kBurst, kParticle, s).own, 116u);
  }
  const harness::Setup full{.init = from_marked(kSp, kGp,
                                                [](EeContext&) { task_pool::build(kGp, kPoolRecords, 24, kPoolMark); }),
                            .writes = pool_writes(24)};
  EXPECT_EQ(harness::own_cycles(kBurst, kBurst, kParticle, full).own, 136u);
}

// ---- the drifting particle ----------------------------------------------------------------------

// The particle's floats as the console computes them, run by run.
struct Model {
  u32 x, y, z, speed, heading, vx = 0, vz = 0, grow, fade;
  u16 age = 0, life;
  bool clamped = false;  // the last step's speed fell below 0
  explicit Model(u16 l) : life(l) {
    grow = fpu_add(kR, kOne);
    heading = fpu_mul(fpu_add(kR, kR), kHeadingScale);
    const u32 off = fpu_mul(fpu_sub(fpu_add(kR, kR), kOne), kHundred);
    x = fpu_add(kPx, off);
    y = fpu_add(kPy, off);
    z = fpu_add(kPz, off);
    speed = fpu_add(fpu_mul(kR, kThirty), kThirty);
    fade = 0;
  }
  // One run's every-run part; false when the gate stopped it.
  bool step(bool gate) {
    vx = fpu_mul(kSin, speed);
    vz = fpu_mul(kCos, speed);
    if (gate) return false;
    x = fpu_add(x, vx);
    speed = fpu_sub(speed, kSpeedDrop);
    heading = fpu_add(heading, kTurn);
    z = fpu_add(z, vz);
    clamped = flt(speed) < 0.0f;
    if (clamped) speed = 0;
    const u32 lf = fpu_cvt_s(life);
    grow = fpu_add(grow, fdiv(kTwo, lf));
    fade = fpu_add(fade, fdiv(kOne, lf));
    ++age;
    return true;
  }
};

// The record before the first run: every byte from +0x20 numbered, a flag
// word with bits of its own, a parameter and a count that must stay.
void fresh_record(TaskRuns& t) {
  for (u32 off = 0x20; off < kTaskBytes; ++off) t.bytes()[off] = static_cast<u8>(0x40 + off);
  t.set32(kFlags, 0x00F00001);
  t.set16(kFirstRun, 0);
  t.set16(kParameter, 0x1234);
  t.set32(kRuns, 0x55667788);
}

// The record image the model's state stands for, on the numbered bytes.
std::vector<u8> expected_record(TaskRuns& fresh, const Model& m, u32 flags = 0x00F00009) {
  std::vector<u8> e(fresh.bytes(), fresh.bytes() + kTaskBytes);
  const auto w32 = [&e](u32 off, u32 v) { std::memcpy(&e[off], &v, 4); };
  const auto w16 = [&e](u32 off, u16 v) { std::memcpy(&e[off], &v, 2); };
  w32(kFlags, flags);
  w16(kFirstRun, 1);
  w32(0x20, m.x);
  w32(0x24, m.y);
  w32(0x28, m.z);
  w16(0x34, m.life);
  w16(0x36, m.age);
  w16(0x3A, 8);
  w32(0x60, 0);
  w32(0x64, 0x43000000);  // 128.0
  e[0x70] = e[0x71] = e[0x72] = 0x88;
  w32(0x74, m.grow);
  w32(0x78, m.fade);
  w32(0x94, m.heading);
  w32(0xA0, m.vx);
  w32(0xA8, m.vz);
  w32(0xB0, 0x400);
  w16(0xB6, 0);
  w32(0x140, m.speed);
  return e;
}

::testing::AssertionResult record_is(const std::vector<u8>& want) {
  for (u32 off = 0; off < kTaskBytes; ++off)
    if (ram(kTask)[off] != want[off]) {
      u32 is, should;
      const u32 word = off & ~3u;
      std::memcpy(&is, ram(kTask) + word, 4);
      std::memcpy(&should, &want[word], 4);
      char m[96];
      std::snprintf(m, sizeof m, "word +0x%X is 0x%08X, not 0x%08X", word, is, should);
      return ::testing::AssertionFailure() << m;
    }
  return ::testing::AssertionSuccess();
}

TEST_F(Particles, TheFirstRunSetsTheParticleUpAndMovesItOnce) {
  struct Case {
    const char* what;
    u64 word;  // 0x40FBD0's
    u16 life;
    u64 gate;
    u64 own;
  };
  // The lifetime is the word's low four bits (sign bit set in one) + 100.
  for (const Case& k : {Case{"L = 100, the step taken", 0xFFFFFFFFFEDCBA90ull, 100, 0, 144},
                        Case{"L = 115", 0x0000000F, 115, 0, 144}, Case{"the gate shut", 0x7, 107, 1, 104}}) {
    SCOPED_TRACE(k.what);
    harness::script(kRandomWord, {.v0 = k.word, .f0 = 0, .writes = {}});
    script_gate(k.gate);
    TaskRuns t;
    fresh_record(t);
    TaskRuns fresh = t;
    const auto more = [](EeContext& c) {
      place();
      c.fpr[20] = 0x12345678;
      c.fpr[21] = 0x9ABCDEF0;
    };
    EXPECT_EQ(t.own(kParticle, kEmitter, own_writes(), more), k.own);
    const harness::Outcome o = t.run(kParticle, own_writes(), more);
    EXPECT_TRUE(o.faults.empty());
    Model m(k.life);
    const u32 heading = m.heading;
    m.step(k.gate != 0);
    EXPECT_TRUE(record_is(expected_record(fresh, m)));
    const std::vector<u32> want = {kRandomWord, 0x3A94B0, 0x3A94B0, 0x3A94B0, 0x3A94B0, 0x3A94B0, 0x3A94B0,
                                   kSine,       kCosine,  kGate};
    EXPECT_EQ(call_targets(o), want);
    ASSERT_EQ(o.calls.size(), want.size());
    EXPECT_EQ(o.calls[7].f12, heading);  // the heading before its turn, to both
    EXPECT_EQ(o.calls[8].f12, heading);
    EXPECT_EQ(o.ctx.fpr[20], 0x12345678u);  // f20 and f21 come back
    EXPECT_EQ(o.ctx.fpr[21], 0x9ABCDEF0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, at, gp, sp, ra}));
    EXPECT_FALSE(rd32(kTask + kFlags) & kEnded);
  }
}

// A particle of L = 100 whose speed falls below 0 on the way: every run
// against the model; the 100th ends the task and the last one the growth
// and fade of 100 steps of 2.0/100 and 1.0/100.
TEST_F(Particles, AParticleOfLifetimeHundredDriftsSlowsToRestAndEnds) {
  TaskRuns t;
  fresh_record(t);
  TaskRuns fresh = t;
  const auto more = [](EeContext&) { place(); };
  Model m(100);
  u32 clamps = 0;
  for (u32 run = 1; run <= 100; ++run) {
    SCOPED_TRACE(run);
    const u64 own = run == 1 ? 0 : t.own(kParticle, kEmitter, own_writes(), more);
    const harness::Outcome o = t.run(kParticle, own_writes(), more);
    EXPECT_TRUE(o.faults.empty());
    m.step(false);
    clamps += m.clamped;
    // The 100th run ends the task through 0x3465C8 (bit 16 of the flags).
    EXPECT_TRUE(record_is(expected_record(fresh, m, run == 100 ? 0x00F10009 : 0x00F00009)));
    EXPECT_EQ(call_targets(o).size(), run == 1 ? 10u : 3u);
    // A later run 74, one more for the clamp, one more for the end.
    if (run > 1) {
      EXPECT_EQ(own, 74u + m.clamped + (run == 100));
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(clamps, 1u);  // the speed was driven below 0 and stored as 0
  EXPECT_EQ(m.speed, 0u);
  EXPECT_NE(m.heading, fpu_mul(fpu_add(kR, kR), kHeadingScale));  // the heading kept turning
  // 1.7 + 100 x (2.0 / 100) and 100 x (1.0 / 100), each step truncated:
  // not the exact 3.7 and 1.0.
  EXPECT_EQ(t.get32(0x74), m.grow);
  EXPECT_EQ(t.get32(0x78), m.fade);
  EXPECT_NE(m.fade, kOne);
}

// ---- the emitter ----------------------------------------------------------------------------------

Spans emitter_writes() { return own_writes() + Spans{{kTask + kRuns, 4}} + pool_writes(3); }

// +28 = 4: particles on the runs that leave 2 and 0, the end on the run
// that leaves -1; a shut gate changes nothing.
TEST_F(Particles, TheEmitterRegistersAParticleEverySecondRunAndEndsBelowZero) {
  struct Run {
    u64 gate;
    u32 left;  // +28 after the run
    bool particle, ended;
    u64 own;
  };
  const Run runs[] = {{0, 3, false, false, 19}, {1, 3, false, false, 10}, {0, 2, true, false, 21},
                      {0, 1, false, false, 19}, {0, 0, true, false, 21},  {0, 0xFFFFFFFF, false, true, 20}};
  TaskRuns t;
  for (u32 off = 0x20; off < kTaskBytes; ++off) t.bytes()[off] = static_cast<u8>(off);
  t.set32(kFlags, 0x00000100);
  t.set16(kFirstRun, 0x0777);
  t.set16(kParameter, 0x8001);
  t.set32(kRuns, 4);
  const auto more = [](EeContext&) { task_pool::build(kGp, kPoolRecords, 3, kPoolMark); };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.left);
    script_gate(r.gate);
    std::vector<u8> want(t.bytes(), t.bytes() + kTaskBytes);
    EXPECT_EQ(t.own(kEmitter, kFamilyEnd, emitter_writes(), more), r.own);
    const harness::Outcome o =
        t.run(kEmitter, emitter_writes(), more, {{ram(kPoolRecords), 3 * task_pool::kRecordBytes}});
    EXPECT_TRUE(o.faults.empty());
    std::memcpy(&want[kRuns], &r.left, 4);
    const u32 flags = 0x00000100 | (r.ended ? kEnded : 0);
    std::memcpy(&want[kFlags], &flags, 4);
    EXPECT_TRUE(record_is(want));
    const std::vector<u32> run = task_pool::records(task_pool::kRunHead);
    ASSERT_EQ(run.size(), r.particle ? 1u : 0u);
    if (r.particle) {
      EXPECT_EQ(rd32(run[0] + 8), kParticle);
    }
    EXPECT_EQ(call_targets(o), std::vector<u32>{kGate});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- every entry ---------------------------------------------------------------------------------

TEST_F(Particles, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{kBurst, kFamilyEnd}});
  EXPECT_EQ(entries.size() - 1, 18u);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        place();
        task_pool::build(kGp, kPoolRecords, 4, kPoolMark);
        c.gpr[v0].lo = kTask;
        c.gpr[s1].lo = kSpark;
        c.gpr[s2].lo = 0x880000;
        wr16(kTask + kFirstRun, 1);
      },
      own_writes() + Spans{{kTask + kParameter, 6}} + pool_writes(4), 0x50);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
