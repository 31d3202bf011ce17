// The spark burst 0x3ACEE0, the drifting particle task 0x3ACF50 and its
// emitter 0x3AD1D8 (with the harness probes), the tasks run as the task
// runner runs them: a0 = the task record, kept from run to run. The task
// pool of unit 0x344000 is real (the registration 0x345780 takes records
// of a test pool, the end 0x3465C8 sets bit 16 of the flag word); unit
// 0x3A8000 is the stand-in that answers the random floats from a list and
// the step gate as scripted; every other unit is a recording stub. Player
// record 0's point, the floats below gp and the random answers are game
// data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/random_floats.h"
#include "tests/support/capture_stderr.h"

RANDOM_FLOATS_STAND_IN()

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3AC000>;

constexpr u32 kBurst = 0x3ACEE0, kParticle = 0x3ACF50, kEmitter = 0x3AD1D8, kFamilyEnd = 0x3AD240;
constexpr u32 kSparkBody = 0x3ACCD0, kGate = 0x3AA5E8, kRandomWord = 0x40FBD0, kSine = 0x407728, kCosine = 0x407640;
constexpr u32 kP0 = 0x879640;
constexpr u32 kOne = 0x3F800000, kTwo = 0x40000000, kHundred = 0x42C80000;
constexpr u32 kF20Mark = 0x4E000014, kF21Mark = 0x4E000015;
constexpr u32 kFirst = 0x18, kParam = 0x1A, kLeft = 0x1C;
// Particle fields.
constexpr u32 kX = 0x20, kY = 0x24, kZ = 0x28, kLife = 0x34, kAge = 0x36, kGlow = 0x74, kProgress = 0x78,
              kHeading = 0x94, kVx = 0xA0, kVz = 0xA8, kSpeed = 0x140;
// The floats below gp: the heading scale, the slowing and the turn.
constexpr u32 kHeadingScale = 0x40490FDB, kSlowing = 0x3F333333, kTurn = 0x3D4CCCCD;

Spans record_writes() { return {{kTask + kFlags, 0x14C}}; }

u32 fdiv(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}
bool below(u32 a, u32 b) {
  EeContext c{};
  c.fpr[0] = a;
  c.fpr[1] = b;
  ee::c_lt_s(c, 0, 1);
  return ee::bc1t(c);
}

class Particles : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    wr32(kGp - 0x7DBC, kHeadingScale);
    wr32(kGp - 0x7DB8, kSlowing);
    wr32(kGp - 0x7DB4, kTurn);
    wr32(kP0 + 0x1620, 0x42C90000);  // 100.5
    wr32(kP0 + 0x1624, 0xC1A20000);  // -20.25
    wr32(kP0 + 0x1628, 0x453B8200);  // 3000.125
    gate(0);
    harness::script(kRandomWord, {});
    harness::script(kSine, {});
    harness::script(kCosine, {});
    random_floats::answers.clear();
  }
  static void gate(u32 v0) { harness::script(kGate, {.v0 = v0, .f0 = 0, .writes = {}}); }
  // Each mode's run: the stand-in's list from its start, a pool of `records`
  // free records, f20 and f21 marked.
  static std::function<void(EeContext&)> fresh(u32 records) {
    return [records](EeContext& c) {
      random_floats::restart();
      task_pool::build(kGp, kPoolRecords, records, kPoolMark);
      c.fpr[20] = kF20Mark;
      c.fpr[21] = kF21Mark;
    };
  }
  static std::vector<harness::Region> pool_memory() { return {{ram(kPoolRecords), 24 * task_pool::kRecordBytes}}; }
};

// ---- 0x3ACEE0 -------------------------------------------------------------------------------------------

// Ten passes of two registrations of the spark body: +26 = 0 on the first
// record of a pass and 1 on the second; a refusal writes nothing and the
// passes go on. The charges: 10 + 6 around the passes, 12 a pass with both
// records, 11 with the first only, 10 with none; 0x345780's own 94 a task,
// 20 a refusal.
TEST_F(Particles, TheBurstRegistersTwentySparksTenASide) {
  const struct {
    u32 records, made;
    u64 cycles;
  } cases[] = {
      {24, 20, 10 + 10 * 12 + 6 + 20 * 94},
      {15, 15, 10 + 7 * 12 + 11 + 2 * 10 + 6 + 15 * 94 + 5 * 20},
      {0, 0, 10 + 10 * 10 + 6 + 20 * 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.records);
    const harness::Outcome o = harness::checked_run(
        kBurst, {.init = from_marked(kSp, kGp, fresh(k.records)), .memory = pool_memory(), .writes = pool_writes(k.records)});
    const std::vector<u32> run = task_pool::records(task_pool::kRunHead);
    ASSERT_EQ(run.size(), k.made);
    for (u32 i = 0; i < k.made; ++i) {
      SCOPED_TRACE(i);
      const u32 r = pool_record(i);
      EXPECT_NE(std::find(run.begin(), run.end(), r), run.end());
      EXPECT_EQ(rd32(r + 0x08), kSparkBody);
      EXPECT_EQ(rd16(r + kParam), i % 2);
    }
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    if (k.made == 0) {
      // the frame's four doublewords are all the burst stores
      u32 own = 0;
      for (const harness::Span& st : o.stores) own += st.addr >= kSp - 0x40 && st.addr < kSp;
      EXPECT_EQ(own, 4u);
      EXPECT_EQ(rd32(kGp + task_pool::kActiveCount), 0u);
    }
  }
}

// ---- 0x3ACF50 -------------------------------------------------------------------------------------------

// The particle's fixtures: the random word (lifetime 104) and the six random
// floats in the order the first run asks for them.
constexpr u32 kWord = 0x7FFFFFF4;
constexpr u32 kR116 = 0x3F400000, kRHeading = 0x3F2AAAAB, kRx = 0x3F7FFFFF, kRy = 0x3E000000, kRz = 0x3F19999A,
              kRSpeed = 0x3F555555;
constexpr u32 kSin = 0x3F3504F3, kCos = 0xBF3504F4;

u32 offset(u32 r) { return fpu_mul(fpu_sub(fpu_add(r, r), kOne), kHundred); }

// A new particle with stale values everywhere its first run writes.
TaskRuns fresh_particle() {
  TaskRuns t;
  std::memset(t.bytes(), 0xA5, kTaskBytes);
  t.set32(kFlags, 0x10000000);
  t.set16(kFirst, 0);
  return t;
}

// The first run, gated: every byte it stores, the others stale; the calls
// in order, the heading in f12 of the sine and the cosine.
TEST_F(Particles, TheFirstRunPlacesTheParticle) {
  harness::script(kRandomWord, {.v0 = kWord, .f0 = 0, .writes = {}});
  harness::script(kSine, {.v0 = 0, .f0 = kSin, .writes = {}});
  harness::script(kCosine, {.v0 = 0, .f0 = kCos, .writes = {}});
  random_floats::answers = {kR116, kRHeading, kRx, kRy, kRz, kRSpeed};
  gate(1);
  TaskRuns t = fresh_particle();
  std::vector<u8> want(t.bytes(), t.bytes() + kTaskBytes);
  const auto put32 = [&want](u32 off, u32 v) { std::memcpy(&want[off], &v, 4); };
  const auto put16 = [&want](u32 off, u16 v) { std::memcpy(&want[off], &v, 2); };
  const u32 heading = fpu_mul(fpu_add(kRHeading, kRHeading), kHeadingScale);
  const u32 speed = fpu_add(fpu_mul(kRSpeed, 0x41F00000), 0x41F00000);
  put32(kFlags, 0x10000008);
  put16(kFirst, 1);
  put32(kX, fpu_add(0x42C90000, offset(kRx)));
  put32(kY, fpu_add(0xC1A20000, offset(kRy)));
  put32(kZ, fpu_add(0x453B8200, offset(kRz)));
  put16(kLife, 104);
  put16(kAge, 0);
  put16(0x3A, 8);
  put32(0x60, 0);
  put32(0x64, 0x43000000);
  want[0x70] = want[0x71] = want[0x72] = 0x88;
  put32(kGlow, 0x3FE00000);  // 0.75 + 1.0
  put32(kProgress, 0);
  put32(kHeading, heading);
  put32(kVx, fpu_mul(kSin, speed));
  put32(kVz, fpu_mul(kCos, speed));
  put32(0xB0, 0x400);
  put16(0xB6, 0);
  put32(kSpeed, speed);
  ASSERT_EQ(flt(fpu_add(0xC1A20000, offset(kRy))), -95.25f);
  // 11 to the branch, 21, 8, 3, 11, 7 x 3, 8 the speed, 2 + 5 + 4 the velocity and the gate, 2 and the return 8
  EXPECT_EQ(t.own(kParticle, kEmitter, record_writes()), 11u + 21 + 8 + 3 + 11 + 3 * 7 + 8 + 2 + 5 + 4 + 2 + 8);
  const harness::Outcome o = t.run(kParticle, record_writes(), fresh(0));
  for (u32 i = 0; i < kTaskBytes; ++i) EXPECT_EQ(t.bytes()[i], want[i]) << "at +0x" << std::hex << i;
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kRandomWord, kRandomFloat, kRandomFloat, kRandomFloat, kRandomFloat,
                                               kRandomFloat, kRandomFloat, kSine, kCosine, kGate}));
  EXPECT_EQ(o.calls[7].f12, heading);
  EXPECT_EQ(o.calls[8].f12, heading);
  EXPECT_EQ(o.ctx.fpr[20], kF20Mark);
  EXPECT_EQ(o.ctx.fpr[21], kF21Mark);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
}

// A particle with L = 100 whose speed is driven below 0: 100 ungated runs
// (every fifth run gated between them) computed step by step under the
// console's rules; the speed held at 0 once it would fall below, the
// heading still turning; the end on the 100th ungated run with +116 raised
// by 100 x (2/100).
TEST_F(Particles, ALifetimeOfOneHundredWithTheSpeedDrivenBelowZero) {
  harness::script(kRandomWord, {.v0 = 0x7FFFFFF0, .f0 = 0, .writes = {}});
  harness::script(kSine, {.v0 = 0, .f0 = kSin, .writes = {}});
  harness::script(kCosine, {.v0 = 0, .f0 = kCos, .writes = {}});
  random_floats::answers = {0, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000, 0};
  TaskRuns t = fresh_particle();
  u32 x = 0x42C90000, z = 0x453B8200, speed = 0x41F00000, heading = 0x40490FDB, glow = kOne, progress = 0;
  const u32 glow_step = fdiv(kTwo, kHundred), progress_step = fdiv(kOne, kHundred);
  u32 ungated = 0, clamped = 0;
  for (u32 run = 0; ungated < 100; ++run) {
    SCOPED_TRACE(run);
    const bool gated = run % 5 == 4;
    gate(gated ? 1 : 0);
    const harness::Outcome o = t.run(kParticle, record_writes(), fresh(0));
    ASSERT_EQ(o.calls.size(), run == 0 ? 10u : 3u);
    EXPECT_EQ(o.calls[o.calls.size() - 3].f12, heading);
    const u32 vx = fpu_mul(kSin, speed), vz = fpu_mul(kCos, speed);
    if (!gated) {
      ++ungated;
      x = fpu_add(x, vx);
      speed = fpu_sub(speed, kSlowing);
      heading = fpu_add(heading, kTurn);
      z = fpu_add(z, vz);
      if (below(speed, 0)) {
        speed = 0;
        ++clamped;
      }
      glow = fpu_add(glow, glow_step);
      progress = fpu_add(progress, progress_step);
    }
    EXPECT_EQ(t.get32(kVx), vx);
    EXPECT_EQ(t.get32(kVz), vz);
    EXPECT_EQ(t.get32(kX), x);
    EXPECT_EQ(t.get32(kZ), z);
    EXPECT_EQ(t.get32(kY), 0xC1A20000u) << "y is never moved";
    EXPECT_EQ(t.get32(kSpeed), speed);
    EXPECT_EQ(t.get32(kHeading), heading);
    EXPECT_EQ(t.get32(kGlow), glow);
    EXPECT_EQ(t.get32(kProgress), progress);
    EXPECT_EQ(t.get16(kAge), ungated);
    EXPECT_EQ(t.get16(kLife), 100u);
    EXPECT_EQ(t.get32(kFlags) & kEnded, ungated == 100 && !gated ? kEnded : 0u);
  }
  EXPECT_GT(clamped, 50u) << "the speed reached 0 well before the end";
  EXPECT_EQ(speed, 0u);
}

// Later runs from the record as they find them: the age and the lifetime
// compared as unsigned halfwords after the age wraps; a gated run sets
// only the velocity.
TEST_F(Particles, LaterRunsEndByTheUnsignedAge) {
  const u32 slowed = fpu_sub(0x40000000, kSlowing);
  const struct {
    const char* what;
    u16 life, age;
    u32 gate, speed;
    u16 age_after;
    u32 speed_after;
    bool ends;
    u64 cycles;  // own: 11 to the branch, 2 + 5 + 4 the velocity and the gate, 2, 20 the steps and the speed
                 // test (+ 1 the clamp), 22 the two sums and the age, J 9 or the return 8
  } cases[] = {
      {"the age wraps", 5, 0xFFFF, 0, 0x40000000, 0, slowed, false, 11 + 11 + 2 + 20 + 22 + 8},
      {"one short", 100, 98, 0, 0x40000000, 99, slowed, false, 11 + 11 + 2 + 20 + 22 + 8},
      {"at the lifetime", 100, 99, 0, 0x40000000, 100, slowed, true, 11 + 11 + 2 + 20 + 22 + 9},
      {"unsigned halfwords", 0x8000, 0x7FFF, 0, 0x40000000, 0x8000, slowed, true, 11 + 11 + 2 + 20 + 22 + 9},
      {"past the lifetime", 0x8000, 0x8000, 0, 0x40000000, 0x8001, slowed, true, 11 + 11 + 2 + 20 + 22 + 9},
      {"slowed below 0", 100, 1, 0, 0x3F000000, 2, 0, false, 11 + 11 + 2 + 20 + 1 + 22 + 8},
      {"slowed to 0", 100, 1, 0, kSlowing, 2, 0, false, 11 + 11 + 2 + 20 + 22 + 8},
      {"gated", 100, 99, 1, 0x40000000, 99, 0x40000000, false, 11 + 11 + 2 + 8},
  };
  harness::script(kSine, {.v0 = 0, .f0 = kSin, .writes = {}});
  harness::script(kCosine, {.v0 = 0, .f0 = kCos, .writes = {}});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gate(k.gate);
    TaskRuns t;
    std::memset(t.bytes(), 0x3C, kTaskBytes);
    t.set32(kFlags, 0);
    t.set16(kFirst, 0x8000);
    t.set16(kLife, k.life);
    t.set16(kAge, k.age);
    t.set32(kSpeed, k.speed);
    std::vector<u8> want(t.bytes(), t.bytes() + kTaskBytes);
    const u32 vx = fpu_mul(kSin, k.speed), vz = fpu_mul(kCos, k.speed);
    std::memcpy(&want[kVx], &vx, 4);
    std::memcpy(&want[kVz], &vz, 4);
    EXPECT_EQ(t.own(kParticle, kEmitter, record_writes()), k.cycles);
    const harness::Outcome o = t.run(kParticle, record_writes(), fresh(0));
    EXPECT_EQ(t.get16(kAge), k.age_after);
    EXPECT_EQ(t.get32(kSpeed), k.speed_after);
    EXPECT_EQ(t.get32(kHeading), k.gate ? 0x3C3C3C3Cu : fpu_add(0x3C3C3C3C, kTurn));
    EXPECT_EQ(t.get32(kFlags), k.ends ? kEnded : 0u);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kSine, kCosine, kGate}));
    if (k.gate != 0) {
      EXPECT_EQ(std::vector<u8>(t.bytes(), t.bytes() + kTaskBytes), want);
    } else {
      EXPECT_EQ(t.get32(kGlow), fpu_add(0x3C3C3C3C, fdiv(kTwo, fpu_cvt_s(k.life))));
      EXPECT_EQ(t.get32(kProgress), fpu_add(0x3C3C3C3C, fdiv(kOne, fpu_cvt_s(k.life))));
    }
  }
}

// ---- 0x3AD1D8 -------------------------------------------------------------------------------------------

// One run: the gate, the countdown, a particle registered when the new count
// is even, the end once it is below 0. Own charges: 5 + 2, 11 gated; 6 the
// count, 2 the registration, 3 the test, 4 the return or the J.
TEST_F(Particles, TheEmitterRegistersOnEvenCounts) {
  const struct {
    const char* what;
    u32 left, gate, left_after;
    bool registers, ends;
  } cases[] = {
      {"four", 4, 0, 3, false, false},
      {"three", 3, 0, 2, true, false},
      {"one", 1, 0, 0, true, false},
      {"none", 0, 0, 0xFFFFFFFF, false, true},
      {"minus one", 0xFFFFFFFF, 0, 0xFFFFFFFE, true, true},
      {"the most negative", 0x80000000, 0, 0x7FFFFFFF, false, false},
      {"gated", 3, 1, 3, false, false},
      {"gated, none left", 0xFFFFFFFF, 1, 0xFFFFFFFF, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gate(k.gate);
    TaskRuns t;
    t.set32(kFlags, 0x00000100);
    t.set32(kLeft, k.left);
    t.set16(kFirst, 0x1234);
    const u64 own = k.gate ? 11 : 5 + 2 + 6 + (k.registers ? 2 : 0) + 3 + 4;
    EXPECT_EQ(t.own(kEmitter, kFamilyEnd, record_writes() + pool_writes(2), fresh(2)), own);
    const harness::Outcome o =
        t.run(kEmitter, record_writes() + pool_writes(2), fresh(2), pool_memory());
    EXPECT_EQ(t.get32(kLeft), k.left_after);
    EXPECT_EQ(t.get32(kFlags), 0x100u | (k.ends ? kEnded : 0u));
    EXPECT_EQ(t.get16(kFirst), 0x1234u);
    const std::vector<u32> run = task_pool::records(task_pool::kRunHead);
    ASSERT_EQ(run.size(), k.registers ? 1u : 0u);
    if (k.registers) {
      EXPECT_EQ(rd32(run[0] + 0x08), kParticle);
    }
    EXPECT_EQ(call_targets(o), std::vector<u32>{kGate});
  }
}

// +28 = 4, ungated runs: particles on the runs that leave 2 and 0, the end on
// the run that leaves -1 with no registration.
TEST_F(Particles, AnEmitterOfFourMakesTwoParticles) {
  TaskRuns t;
  t.set32(kLeft, 4);
  u32 made = 0;
  const bool registers[] = {false, true, false, true, false};
  for (u32 run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    const harness::Outcome o = t.run(kEmitter, record_writes() + pool_writes(2), fresh(2), pool_memory());
    const u32 n = static_cast<u32>(task_pool::records(task_pool::kRunHead).size());
    EXPECT_EQ(n, registers[run] ? 1u : 0u);
    made += n;
    EXPECT_EQ(t.get32(kLeft), 3 - run);
    EXPECT_EQ((t.get32(kFlags) & kEnded) != 0, run == 4);
  }
  EXPECT_EQ(made, 2u);
}

// ---- the family's entries ---------------------------------------------------------------------------------

// Entries 88-105, each entered once at depth 192 with the largest frame made.
TEST_F(Particles, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kBurst, kFamilyEnd}});
  ASSERT_EQ(mine.size() - 1, 18u);
  EXPECT_EQ(mine[1], 88u);
  EXPECT_EQ(mine.back(), 105u);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        fresh(2)(c);
        c.gpr[s1].lo = kP0;
        c.gpr[v0].lo = kTask;
      },
      record_writes() + pool_writes(2), 0x50);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
