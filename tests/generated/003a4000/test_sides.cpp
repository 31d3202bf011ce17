// The effect tasks, their creators and the per-side effect flags of unit
// 0x3A4000 (with the harness probes), over the real task pool of unit
// 0x344000. Units 0x364000 and 0x34C000 are the test's own stand-ins
// (0x365AC0 answers per side, 0x34CB88 gives a fixture point by its number);
// every other unit is a recording stub. The side records and their entries,
// the tables, the points and the gp floats are game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/task_pool.h"
#include "tests/generated/common/effects.h"
#include "tests/support/capture_stderr.h"

namespace {
// What the stand-in of 0x365AC0 answers for side 0 and side 1.
std::array<u64, 2> g_side_answer = {1, 1};
}  // namespace

void unit_00364000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x364000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x365AC0) c.gpr[2].lo = g_side_answer[c.gpr[4].lo == 0x879640 ? 0 : 1];
}
HARNESS_UNIT_STEP(00364000)

// The side's points (0x34CB88) 16 bytes apart from this fixture address.
void unit_0034c000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x34C000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x34CB88) c.gpr[2].lo = 0x101200 + 16 * static_cast<u32>(c.gpr[5].lo);
}
HARNESS_UNIT_STEP(0034c000)

namespace {

using namespace unit_test;
using namespace u19_effects;
using U = kit::UnitInfo<0x3A4000>;

constexpr u32 kAccel = 0x3A4128, kGroups = 0x3A42B8, kFlags = 0x3A4370;
constexpr u32 kRandom = 0x3A94B0, kHeld = 0x3A9698, kSideTest = 0x365AC0, kEnd = 0x3465C8;
constexpr u32 kSideWords = kGp - 0x6400;  // side 0, side 1 at +4
constexpr u32 kGpFloat = kGp - 0x7E54;
constexpr u32 kEntry[2] = {0x101000, 0x101100};  // the sides' current entries
constexpr u32 kBitTable = 0x5197D0, kIndexTable = 0x437BE0;
constexpr u32 kTask = 0x100400;    // a task record run by hand
constexpr u32 kRecords = 0x100800;  // the pool's records
constexpr u32 kEmitter = 0x3A3C08;

class Sides : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::script(kHeld, {});
    harness::script(kRandom, {});
    g_side_answer = {1, 1};
    std::memset(ram(0x100000), 0, 0x4000);
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    for (u32 s : kSide) std::memset(ram(s), 0, 0x200);
    std::memset(ram(kBitTable), 0, 256 * 8);
  }
};

// ---- 0x3A4370 side flags -------------------------------------------------------------

struct SideFixture {
  u64 answer;    // what 0x365AC0 gives for the side
  u8 bytes[4];   // the entry's +0x28..+0x2B
  u8 bound;      // the entry's +0x2D
  i16 level;     // the side's +0xC4
};

void place_side(u32 k, const SideFixture& f, i16 arg) {
  wr32(kSide[k] + 0xC0, kEntry[k]);
  wr16(kSide[k] + 0xC4, static_cast<u16>(f.level));
  wr16(kSide[k] + 0x16A, static_cast<u16>(arg));
  std::memcpy(ram(kEntry[k] + 0x28), f.bytes, 4);
  *ram(kEntry[k] + 0x2D) = f.bound;
  g_side_answer[k] = f.answer;
}

// The charges of the side loop's pass as the description sums them.
u64 side_pass_charge(const SideFixture& f) {
  if (f.answer == 0) return 13;
  if (f.bytes[0] + f.bytes[1] + f.bytes[2] + f.bytes[3] == 0) return 29;
  if (f.level > f.bound) return 26;
  u64 n = 44;
  for (u8 b : f.bytes) n += rd32(kBitTable + 8 * b + 4) != 0 ? 16 : 12;
  return n;
}

// The bit table's rows: row r's bit number.
void place_bits(std::initializer_list<std::pair<u8, u32>> rows) {
  for (const auto& [r, n] : rows) wr32(kBitTable + 8 * r + 4, n);
}

TEST_F(Sides, SideFlagsRebuildEachSidesWord) {
  place_bits({{1, 3}, {2, 0}, {3, 33}, {4, 31}, {5, 63}, {9, 12}, {0x80, 2}, {0x85, 7}, {0x90, 17}, {0xFF, 40}});
  const struct {
    const char* what;
    SideFixture side[2];
    u32 want[2];
  } cases[] = {
      {"0x365AC0 answering 0 leaves the side clear",
       {{0, {1, 0, 0, 0}, 9, 0}, {1, {1, 9, 0, 0}, 9, 0}}, {0, 0x80000000u | 1u << 3 | 1u << 12}},
      // Row 0 holds no bit number here.
      {"four zero bytes give exactly 0x440", {{1, {0, 0, 0, 0}, 0, 5}, {1, {0, 0, 0, 0}, 0, -1}}, {0x440, 0x440}},
      {"table words of zero leave 0", {{1, {2, 2, 0, 2}, 9, 0}, {1, {0, 0, 2, 0}, 0, 0}}, {0, 0}},
      {"a level above the bound skips, one equal to it applies",
       {{1, {1, 0, 0, 0}, 4, 5}, {1, {1, 0, 0, 0}, 5, 5}}, {0, 0x80000008u}},
      // Signed: a negative level is below every bound.
      {"a negative level is within", {{1, {9, 0, 0, 0}, 0, -3}, {1, {9, 0, 0, 0}, 0, 1}}, {0x80001000u, 0}},
      {"bit numbers of 32 and more count modulo 32",
       {{1, {3, 4, 5, 1}, 9, 0}, {1, {5, 5, 5, 5}, 9, 0}}, {0x80000000u | 1u << 1 | 1u << 3, 0x80000000u}},
      // Unsigned bytes: a byte of 0x80 or more counts in the sum, indexes its own row and
      // bounds the level as a positive number.
      {"bytes and bounds with their top bit set",
       {{1, {0x85, 0xFF, 0x80, 0x90}, 200, 150}, {1, {0x80, 0x80, 0, 0}, 0x80, 100}},
       {0x80000000u | 1u << 7 | 1u << 8 | 1u << 2 | 1u << 17, 0x80000004u}},
      {"the last two bytes with their top bit set, a bound of 0x90 reached",
       {{1, {0, 0, 0x80, 0x80}, 0xFF, -1}, {1, {0x90, 0, 0, 0}, 0x90, 0x90}}, {0x80000004u, 0x80020000u}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    place_side(0, k.side[0], -2);
    place_side(1, k.side[1], 0x1234);
    const harness::Outcome o = harness::checked_run(kFlags, {.init = from_marked(kSp, kGp,
                                                                                 [](EeContext&) {
                                                                                   wr32(kSideWords, 0xDEADBEEF);
                                                                                   wr32(kSideWords + 4, 0x0BADF00D);
                                                                                 }),
                                                             .memory = {{ram(kSideWords), 8}},
                                                             .writes = {{kSideWords, 8}}});
    EXPECT_EQ(rd32(kSideWords), k.want[0]);
    EXPECT_EQ(rd32(kSideWords + 4), k.want[1]);
    EXPECT_EQ(o.cycles, 30 + side_pass_charge(k.side[0]) + side_pass_charge(k.side[1]));
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].target, kHeld);
    for (u32 s = 0; s < 2; ++s) {
      EXPECT_EQ(o.calls[1 + s].target, kSideTest);
      EXPECT_EQ(o.calls[1 + s].a[0], kSide[s]);
      EXPECT_EQ(o.calls[1 + s].a[1], s == 0 ? sx(0xFFFFFFFE) : 0x1234u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra}));
  }
}

TEST_F(Sides, SideFlagsKeepTheirWordsWhileHeld) {
  place_bits({{1, 3}});
  place_side(0, {1, {1, 0, 0, 0}, 9, 0}, 0);
  place_side(1, {1, {1, 0, 0, 0}, 9, 0}, 0);
  const struct {
    const char* what;
    u32 a, b;
    u64 routine;
    u64 cycles;
    std::size_t calls;
  } cases[] = {{"the first word", 1, 1, 1, 18, 0}, {"the second word", 0, 0x100, 1, 20, 0},
               {"0x3A9698", 0, 0, 7, 24, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kHeld, gives(k.routine));
    const u32 a = k.a, b = k.b;
    const harness::Outcome o = harness::checked_run(kFlags, {.init = from_marked(kSp, kGp,
                                                                                 [a, b](EeContext&) {
                                                                                   wr32(kHoldA, a);
                                                                                   wr32(kHoldB, b);
                                                                                   wr32(kSideWords, 0x11);
                                                                                   wr32(kSideWords + 4, 0x22);
                                                                                 }),
                                                             .writes = {{kSideWords, 8}}});
    EXPECT_EQ(rd32(kSideWords), 0x11u);
    EXPECT_EQ(rd32(kSideWords + 4), 0x22u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.calls.size(), k.calls);
  }
}

// One run of a task routine on the record at kTask as it is now (each mode
// starts from it); the modes agree and the registers are kept. A run that
// ends the task leaves through 0x3465C8, which sets bit 16 and leaves the
// flag word in v0.
harness::Outcome run_task(u32 routine, u32 hold_a, u32 hold_b, bool ends, const Spans& more = {}) {
  const std::vector<u8> before(ram(kTask), ram(kTask) + task_pool::kRecordBytes);
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [before, hold_a, hold_b](EeContext& c) {
                                               std::memcpy(ram(kTask), before.data(), before.size());
                                               c.gpr[a0].lo = kTask;
                                               wr32(kHoldA, hold_a);
                                               wr32(kHoldB, hold_b);
                                             }),
                         .memory = {{ram(kTask), task_pool::kRecordBytes}},
                         .writes = Spans{{kTask, task_pool::kRecordBytes}} + more};
  const harness::Outcome o = harness::checked_run(routine, s);
  if (ends) {
    EXPECT_EQ(o.ctx.gpr[v0].lo, rd32(kTask + 0x14));
    EXPECT_NE(rd32(kTask + 0x14) & 0x10000u, 0u);
  } else {
    EXPECT_EQ(rd32(kTask + 0x14) & 0x10000u, 0u);
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  if (hold_a != 0 && hold_b == 0) {
    // Held by the second word instead: the same run (v0 aside, which holds
    // the word last loaded), each hold test charging the second word's test
    // on top.
    SCOPED_TRACE("held by the second word");
    const std::vector<u8> after(ram(kTask), ram(kTask) + task_pool::kRecordBytes);
    std::memcpy(ram(kTask), before.data(), before.size());
    const harness::Outcome b = run_task(routine, 0, hold_a, ends, more);
    EXPECT_EQ(b.memory, o.memory);
    EXPECT_EQ(std::vector<u8>(ram(kTask), ram(kTask) + task_pool::kRecordBytes), after);
    EXPECT_EQ(b.calls.size(), o.calls.size());
    for (std::size_t i = 0; i < std::min(o.calls.size(), b.calls.size()); ++i)
      EXPECT_EQ(b.calls[i].target, o.calls[i].target) << i;
    EXPECT_GT(b.cycles, o.cycles);
  }
  return o;
}

// One field of a record: its offset, width (2 or 4 bytes) and value.
struct Field {
  u32 off, width;
  u64 value;
};

// Each field as expected; a failure names its offset.
void expect_fields(u32 base, std::initializer_list<Field> fields) {
  for (const Field& f : fields) {
    const u32 got = f.width == 2 ? rd16(base + f.off) : rd32(base + f.off);
    EXPECT_EQ(got, f.value) << "field +0x" << std::hex << f.off;
  }
}

// The fixtures of the task routines: the task record at kTask filled with a
// mark, its flag word and state set.
class TaskRun : public Sides {
 protected:
  static constexpr u32 b = kTask + 0x20;
  static void fresh_task(u32 flags) {
    std::memset(ram(kTask), 0x5A, task_pool::kRecordBytes);
    wr32(kTask + 0x14, flags);
    wr16(kTask + 0x18, 0);
  }
};

// One run of a task routine on the record at kTask as it is now, with a pool
// of `records` records of which `free` are free: the modes agree; gives the
// charges of the routine's own code up to `end`.
harness::OwnCycles run_with_pool(u32 routine, u32 end, u32 free, u32 records, const Spans& more = {}) {
  const std::vector<u8> before(ram(kTask), ram(kTask) + task_pool::kRecordBytes);
  const harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [before, free, records](EeContext& c) {
                            std::memcpy(ram(kTask), before.data(), before.size());
                            c.gpr[a0].lo = kTask;
                            task_pool::build(kGp, kRecords, records, 0xEE, free);
                          }),
      .memory = {{ram(kTask), task_pool::kRecordBytes}, {ram(kRecords), records * task_pool::kRecordBytes}},
      .writes = Spans{{kTask, task_pool::kRecordBytes}, {kRecords, records * task_pool::kRecordBytes}} +
                task_pool::writes(kGp, kRecords, 0) + more};
  EXPECT_TRUE(harness::same_in_all_modes(routine, s));
  return harness::own_cycles(routine, routine, end, s);
}

// ---- 0x3A4128 accelerating task ------------------------------------------------

// Charges of the placed layout: the frame and the state test 10; the set-up
// 22 + 6 + 11 around the random draws; the hold tests 3, 3 and 2 + 2; the
// step 20; the end test 5; the return or the jump out 8. A held run stops
// after the test that holds (-20, -24 or -27 from the whole).
constexpr u64 kCountedRun = 10 + 3 + 3 + 2 + 2 + 20 + 5 + 8;
constexpr u64 kFirstRun = kCountedRun + 22 + 6 + 11;

class Accelerating : public TaskRun {
 protected:
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x40001);
    wr32(b + 0x00, f32(1.0f));
    wr32(b + 0x04, f32(-3.0f));
    wr32(b + 0x08, f32(-2.0f));
    wr32(kGpFloat, 0x3F123456);
    harness::script(kRandom, gives_float(f32(0.3f)));
  }
  static harness::Setup setup(u32 hold_a = 0, u32 hold_b = 0) {
    return {.init = from_marked(kSp, kGp,
                                [hold_a, hold_b](EeContext& c) {
                                  c.gpr[a0].lo = kTask;
                                  wr32(kHoldA, hold_a);
                                  wr32(kHoldB, hold_b);
                                }),
            .memory = {{ram(kTask), task_pool::kRecordBytes}},
            .writes = {{kTask, task_pool::kRecordBytes}}};
  }
  // One run that goes on returns v0 = 1; the first shows the effect (bit 3).
  static harness::Outcome step(u32 hold_a = 0, u32 hold_b = 0, bool ends = false) {
    const u32 flags = rd32(kTask + 0x14) | (rd16(kTask + 0x18) == 0 ? 8u : 0u);
    const harness::Outcome o = run_task(kAccel, hold_a, hold_b, ends);
    if (!ends) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    }
    EXPECT_EQ(rd32(kTask + 0x14), ends ? (flags | 0x10000u) : flags);
    return o;
  }
  static void last_step() {
    // 0x3465C8: four words and its delay slot.
    EXPECT_EQ(step(0, 0, true).cycles, kCountedRun + 5);
  }
};

TEST_F(Accelerating, FirstRunSetsUpAndCountsThirtyTwoRuns) {
  harness::Outcome o = step();
  EXPECT_EQ(o.cycles, kFirstRun);
  EXPECT_EQ(rd32(kTask + 0x14), 0x40009u);
  EXPECT_EQ(rd16(kTask + 0x18), 1u);
  expect_fields(b, {{0x96, 2, 0u}, {0x44, 4, f32(128.0f)}, {0x1A, 2, 1u}, {0x90, 4, 0x400u}, {0x40, 4, 1u}, {0x54, 4, 0x3F123456u}, {0x4C, 4, 50u}, {0x14, 2, 32u}});
  // r * 256 - 128 and the sums are exact here, so the host's arithmetic is the console's.
  const float off = 0.3f * 256.0f - 128.0f;
  EXPECT_EQ(rd32(b + 0x00), f32(1.0f + off));
  EXPECT_EQ(rd32(b + 0x08), f32(-2.0f + off));
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[0].target, kRandom);
  EXPECT_EQ(o.calls[1].target, kRandom);
  EXPECT_EQ(o.calls[2].target, kHeld);
  float speed = 0, y = -3.0f, progress = 0;
  for (u32 run = 1; run <= 32; ++run) {
    SCOPED_TRACE(run);
    if (run > 1) {
      if (run == 32) {
        last_step();
      } else {
        EXPECT_EQ(step().cycles, kCountedRun);
      }
    }
    speed += 1.125f;
    y += speed;
    progress += 1.0f / 32;
    expect_fields(b, {{0x84, 4, f32(speed)}, {0x04, 4, f32(y)}, {0x58, 4, f32(progress)}, {0x16, 2, run}});
  }
  EXPECT_EQ(rd32(b + 0x58), f32(1.0f));
}

TEST_F(Accelerating, HeldRunsNeitherMoveNorCount) {
  const struct {
    const char* what;
    u32 a, b;
    u64 routine;
    u64 first_cycles, later_cycles;
  } cases[] = {{"the first word", 7, 0, 0, kFirstRun - 27, kCountedRun - 27},
               {"the second word", 0, 7, 0, kFirstRun - 24, kCountedRun - 24},
               {"0x3A9698", 0, 0, 1, kFirstRun - 20, kCountedRun - 20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    harness::script(kHeld, gives(k.routine));
    EXPECT_EQ(step(k.a, k.b).cycles, k.first_cycles);
    // Set up and offset, but not stepped.
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    expect_fields(b, {{0x14, 2, 32u}, {0x00, 4, f32(1.0f + (0.3f * 256.0f - 128.0f))}, {0x04, 4, f32(-3.0f)}, {0x58, 4, 0u}, {0x84, 4, 0u}, {0x16, 2, 0u}});
    EXPECT_EQ(step(k.a, k.b).cycles, k.later_cycles);
    EXPECT_EQ(rd16(b + 0x16), 0u);
    EXPECT_EQ(rd32(b + 0x04), f32(-3.0f));
  }
  // 32 counted runs after the held ones end it.
  harness::script(kHeld, {});
  for (u32 run = 1; run < 32; ++run) step();
  EXPECT_EQ(rd16(b + 0x16), 31u);
  last_step();
  EXPECT_EQ(rd16(b + 0x16), 32u);
}

// A task whose state is already set skips the set-up: no random draw.
TEST_F(Accelerating, ALaterStateSkipsTheSetUp) {
  wr16(kTask + 0x18, 0xFFFF);
  wr16(b + 0x14, 4);
  wr16(b + 0x16, 1);
  wr32(b + 0x58, 0);
  wr32(b + 0x84, 0);
  const harness::Outcome o = step();
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kHeld);
  expect_fields(b, {{0x00, 4, f32(1.0f)}, {0x58, 4, f32(0.25f)}, {0x16, 2, 2u}});
  EXPECT_EQ(rd16(kTask + 0x18), 0xFFFFu);
  EXPECT_EQ(rd32(kTask + 0x14), 0x40001u);
}

// ---- 0x3A42B8 emitter groups ----------------------------------------------------

TEST_F(Sides, EmitterGroupsMakeFourTasksASide) {
  const u16 index[4] = {7, 0, 31, 0xFFFF};
  const struct {
    const char* what;
    u32 records;
  } cases[] = {{"a full pool", 8}, {"five records", 5}, {"an exhausted pool", 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 n = k.records;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [n, &index](EeContext&) {
                                                 for (u32 i = 0; i < 4; ++i) wr16(kIndexTable + 2 * i, index[i]);
                                                 task_pool::build(kGp, kRecords, 8, 0xEE, n);
                                                 wr32(kSideWords, 0x12345678);
                                                 wr32(kSideWords + 4, 0x9ABCDEF0);
                                               }),
                           .memory = {{ram(kRecords), 8 * task_pool::kRecordBytes}, {ram(kSideWords), 8}},
                           .writes = Spans{{kSideWords, 8}, {kRecords, 8 * task_pool::kRecordBytes}} +
                                     task_pool::writes(kGp, kRecords, 0)};
    EXPECT_TRUE(harness::same_in_all_modes(kGroups, s));
    const harness::OwnCycles own = harness::own_cycles(kGroups, kGroups, 0x3A4370, s);
    EXPECT_EQ(rd32(kSideWords), 0u);
    EXPECT_EQ(rd32(kSideWords + 4), 0u);
    std::string fault;
    const std::vector<u32> run = task_pool::records(task_pool::kRunHead, &fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(run.size(), n);
    // The pool puts each new task first.
    u64 want = 14 + 2 * 9 + 7;
    for (u32 t = 0; t < 8; ++t) {
      if (t >= n) {
        want += 10;
        continue;
      }
      const u32 r = run[n - 1 - t];
      EXPECT_EQ(r, kRecords + t * task_pool::kRecordBytes);
      EXPECT_EQ(rd32(r + 8), kEmitter);
      EXPECT_EQ(rd16(r + 0x1A), index[t % 4]) << "task " << t;
      EXPECT_EQ(rd32(r + 0x14), t < 4 ? 0u : 0x20u) << "task " << t;
      want += t < 4 ? 13 : 16;
    }
    EXPECT_EQ(own.own, want);
    EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
  }
}

// Counts with their top bit set: the step converts the duration as a
// positive number, the end test compares both unsigned.
TEST_F(Accelerating, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u16 elapsed, duration;
    bool ends;
  } cases[] = {{"0x8001 of 0x9000 goes on", 0x8000, 0x9000, false}, {"0x9000 of 0x8000 ends", 0x8FFF, 0x8000, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    wr16(kTask + 0x18, 1);
    wr16(b + 0x16, k.elapsed);
    wr16(b + 0x14, k.duration);
    wr32(b + 0x58, 0);
    const harness::Outcome o = run_task(kAccel, 0, 0, k.ends);
    EXPECT_EQ(o.cycles, k.ends ? kCountedRun + 5 : kCountedRun);
    if (!k.ends) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    }
    expect_fields(b, {{0x16, 2, k.elapsed + 1u}, {0x14, 2, k.duration}});
    // 1 / 0x8000 is exact; 1 / 0x9000 only known positive.
    if (k.duration == 0x8000) {
      EXPECT_EQ(rd32(b + 0x58), 0x38000000u);
    } else {
      EXPECT_GT(std::bit_cast<float>(rd32(b + 0x58)), 0.0f);
    }
  }
}

// ---- 0x3A44F8 launched task ---------------------------------------------------------

constexpr u32 kLaunched = 0x3A44F8, kSideEntry = 0x3A3588, kLevel = 0x3A34C8, kFlash = 0x3531F0;
constexpr u32 kRandInt = 0x40FBD0, kAngles = 0x3A3518;

class Launched : public TaskRun {
 protected:
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x40000);
    const std::pair<u32, u32> constants[] = {
        {0x7E50, f32(0.5f)},  {0x7E4C, f32(0.25f)}, {0x7E48, 0x3F000003}, {0x7E44, f32(0.5f)},
        {0x7E40, f32(1.0f)},  {0x7E3C, 0x3F000005}, {0x7E38, f32(0.125f)}};
    for (const auto& [off, v] : constants) wr32(kGp - off, v);
    harness::script(kRandom, gives_float(f32(0.75f)));
    harness::script(kRandInt, gives(1));  // no child, no flash
    harness::script(kSideEntry, {});
  }
  static harness::Outcome run(u32 hold = 0, bool ends = false) { return run_task(kLaunched, hold, 0, ends); }
  static void flying(u16 phase, u16 elapsed, u16 duration, float y, float vy) {
    wr16(kTask + 0x18, 1);
    wr16(kTask + 0x1A, phase);
    wr16(b + 0x16, elapsed);
    wr16(b + 0x14, duration);
    wr16(b + 0x1E, 29);
    wr32(b + 0x00, f32(4.0f));
    wr32(b + 0x04, f32(y));
    wr32(b + 0x08, f32(-6.0f));
    wr32(b + 0x70, f32(0.5f));
    wr32(b + 0x74, f32(-0.25f));
    wr32(b + 0x80, f32(1.0f));
    wr32(b + 0x84, f32(vy));
    wr32(b + 0x88, f32(3.0f));
  }
};

// Charges of the placed layout: the head and the side test 10 (4 + 2 + 4
// more with bit 4), the state test 3; a first run 7 + 10 + 11 + 13 + 20
// between its calls; the state-1 test 3 and the phase loads 4; phase 0 10
// (and 4 + 8 + 4 at its end), phase 1 3 + 3 (3 more at its end), phase 2
// 3 + 3 + 8 (7 for the jump out); the hold 9, the move 30 with the floor test
// in it, the draw 2, no scatter child 3, no floor child 6 (4 + 5 more on
// the floor), the flash tests 19 (4 from phase 2 on), the exit 6.
constexpr u64 kHead = 10 + 3 + 3 + 4;
constexpr u64 kFlying = 9 + 30 + 2 + 3 + 6;
constexpr u64 kLaunchedFirst = 10 + 3 + 7 + 10 + 11 + 13 + 20 + 6;

TEST_F(Launched, FirstRunJittersAndLaunches) {
  for (const bool side1 : {false, true}) {
    SCOPED_TRACE(side1 ? "side 1" : "side 0");
    SetUp();
    harness::script(kRandInt, gives(74565));
    wr32(kTask + 0x14, side1 ? 0x40020 : 0x40000);
    wr32(b + 0x00, f32(4.0f));
    wr32(b + 0x04, f32(300.0f));
    wr32(b + 0x08, f32(-6.0f));
    wr32(b + 0x70, f32(0.5f));
    wr32(b + 0x74, f32(-0.25f));
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, kLaunchedFirst);
    EXPECT_EQ(rd32(kTask + 0x14), side1 ? 0x40020u : 0x40000u);
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    EXPECT_EQ(rd16(kTask + 0x1A), 0u);
    // (2r - 1) = 0.5 times the jitters: exact.
    expect_fields(b, {{0x70, 4, f32(0.75f)}, {0x74, 4, f32(-0.125f)}, {0xE0, 4, f32(4.0f)}, {0xE4, 4, f32(300.0f)}, {0xE8, 4, f32(-6.0f)}, {0x1A, 2, side1 ? 23u : 20u}, {0x1E, 2, 15u}, {0x90, 4, 0x400u}, {0x96, 2, 10u}, {0x40, 4, 1u}, {0x44, 4, f32(192.0f)}, {0x54, 4, 0x3F000003u}, {0x58, 4, 0u}});
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRandom, kRandom, kAngles, kRandInt}));
    EXPECT_EQ(o.calls[2].a[0], b);
    EXPECT_EQ(o.calls[2].f12, f32(160.0f));
  }
}

TEST_F(Launched, APendingSideTestClearsOnAnAnswer) {
  const struct {
    u32 flags;
    u64 answer;
    u32 want;
    u64 side;
    u16 state = 2;  // idle: nothing after the test
  } cases[] = {{0x40010, 0, 0x40010, 0}, {0x40010, 1, 0x40000, 0}, {0x40030, 5, 0x40020, 1}, {0x40020, 1, 0x40020, 0},
               // The top bit of the flags and of the state: a0 keeps the shifted flags, v0 the state.
               {0x80040020, 1, 0x80040020, 0, 0x8002}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    SetUp();
    harness::script(kSideEntry, gives(k.answer));
    wr32(kTask + 0x14, k.flags);
    wr16(kTask + 0x18, k.state);
    const harness::Outcome o = run();
    EXPECT_EQ(rd32(kTask + 0x14), k.want);
    EXPECT_EQ(rd16(kTask + 0x18), k.state);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(k.state)))));
    const bool tested = k.flags & 0x10;
    if (!tested) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, u64{k.flags >> 5});
    }
    ASSERT_EQ(o.calls.size(), tested ? 1u : 0u);
    if (tested) {
      EXPECT_EQ(o.calls[0].a[0], k.side);
      EXPECT_EQ(o.calls[0].a[1], 0x18u);
    }
    EXPECT_EQ(o.cycles, 10u + (tested ? 4 + 2 + (k.answer ? 4 : 0) : 0) + 3 + 3 + 6);
  }
}

// The three phases over successive counted runs, from the ramp to the end.
TEST_F(Launched, ThreePhasesToTheEnd) {
  flying(0, 0, 0, 1000.0f, -2.0f);
  float x = 4.0f, y = 1000.0f, z = -6.0f;
  u32 frame = 29;
  auto moved = [&](u32 elapsed) {
    EXPECT_EQ(rd32(b + 0xE0), f32(x));
    EXPECT_EQ(rd32(b + 0xE4), f32(y));
    EXPECT_EQ(rd32(b + 0xE8), f32(z));  // the copy's third word
    x += 1.0f;
    y -= 2.0f;
    z += 3.0f;
    frame = (frame + 1) % 30;
    expect_fields(b, {{0x00, 4, f32(x)}, {0x04, 4, f32(y)}, {0x08, 4, f32(z)}, {0x1E, 2, frame}, {0x16, 2, elapsed}});
  };
  for (u32 e = 0; e < 8; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(run().cycles, kHead + 10 + kFlying + 19 + 6);
    EXPECT_EQ(rd32(b + 0x54), f32(static_cast<float>(e) * 0.5f + 1.0f));
    moved(e + 1);
  }
  // The ramp's end: the second launch at 256, a hold of ((1 >> 2) & 3) + 5 runs.
  harness::Outcome o = run();
  EXPECT_EQ(o.cycles, kHead + 10 + 4 + 8 + 4 + kFlying + 19 + 6);
  EXPECT_EQ(rd32(b + 0x54), 0x3F000005u);
  EXPECT_EQ(rd16(b + 0x14), 5u);
  EXPECT_EQ(rd16(kTask + 0x1A), 1u);
  ASSERT_GE(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].target, kAngles);
  EXPECT_EQ(o.calls[1].a[0], b);
  EXPECT_EQ(o.calls[1].f12, f32(256.0f));
  moved(1);
  for (u32 e = 1; e < 5; ++e) {
    EXPECT_EQ(run().cycles, kHead + 3 + 3 + kFlying + 19 + 6);
    moved(e + 1);
  }
  EXPECT_EQ(run().cycles, kHead + 3 + 3 + 3 + kFlying + 4 + 6);
  EXPECT_EQ(rd16(kTask + 0x1A), 2u);
  moved(1);
  for (u32 e = 1; e < 7; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(run().cycles, kHead + 3 + 3 + 8 + kFlying + 4 + 6);
    EXPECT_EQ(rd32(b + 0x58), f32(static_cast<float>(e) * 0.125f));
    moved(e + 1);
  }
  EXPECT_EQ(run(0, true).cycles, kHead + 3 + 3 + 8 + 7 + 5);
  EXPECT_EQ(rd32(b + 0x58), f32(0.875f));
  EXPECT_EQ(rd16(b + 0x16), 7u);
}

// Counts with their top bit set: the hold compares them unsigned, phase 2
// converts the elapsed count as a positive number.
TEST_F(Launched, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u16 phase, elapsed, duration;
    bool ends;
    u16 want_phase, want_elapsed;
    u64 cycles;
  } cases[] = {
      {"held: 0x8000 of 0x9000", 1, 0x8000, 0x9000, false, 1, 0x8001, kHead + 3 + 3 + kFlying + 19 + 6},
      {"the hold over: 0x9000 of 0x8000", 1, 0x9000, 0x8000, false, 2, 1, kHead + 3 + 3 + 3 + kFlying + 4 + 6},
      {"phase 2 at 0x8000 ends", 2, 0x8000, 5, true, 2, 0x8000, kHead + 3 + 3 + 8 + 7 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    flying(k.phase, k.elapsed, k.duration, 1000.0f, -2.0f);
    const harness::Outcome o = run(0, k.ends);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd16(kTask + 0x1A), k.want_phase);
    EXPECT_EQ(rd16(b + 0x16), k.want_elapsed);
    EXPECT_EQ(rd16(b + 0x14), k.duration);
    if (k.ends) {
      EXPECT_EQ(rd32(b + 0x58), f32(4096.0f));
    }
  }
}

// The move is below the floor only strictly; the floor child counts 216.0 in.
TEST_F(Launched, TheFloorAt216) {
  const struct {
    const char* what;
    float y, vy;
    bool floor;
    u64 cycles;
  } cases[] = {
      {"onto 216.0 exactly", 220.0f, -4.0f, false, kHead + 10 + kFlying + 4 + 5 + 19 + 6},
      {"below it", 220.0f, -5.0f, true, kHead + 10 + kFlying + 8 + 4 + 5 + 19 + 6},
      {"above it", 220.0f, -3.5f, false, kHead + 10 + kFlying + 19 + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    flying(0, 0, 0, k.y, k.vy);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, k.cycles);
    const std::vector<u32> draws = k.y + k.vy <= 216.0f ? std::vector<u32>{kRandInt, kRandInt} : std::vector<u32>{kRandInt};
    std::vector<u32> want = {kHeld};
    if (k.floor) want.push_back(kLevel);
    want.insert(want.end(), draws.begin(), draws.end());
    want.insert(want.end(), {kHeld, kRandInt});
    EXPECT_EQ(unit_test::call_targets(o), want);
    expect_fields(b, {{0x04, 4, f32(k.floor ? 216.0f : k.y + k.vy)}, {0x70, 4, k.floor ? 0u : f32(0.5f)}, {0x84, 4, k.floor ? 0u : f32(k.vy)}});
    if (k.floor) {
      EXPECT_EQ(o.calls[1].a[0], b);
      EXPECT_EQ(o.calls[1].f12, f32(256.0f));
    }
  }
}

// A draw of 0 makes both children and the flash; an exhausted pool only the flash.
TEST_F(Launched, ChildrenAndTheFlash) {
  const struct {
    const char* what;
    u32 records, flags;
  } cases[] = {{"side 0", 2, 0x40000}, {"side 1", 2, 0x40020}, {"an exhausted pool", 0, 0x40020}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    harness::script(kRandInt, gives(0));
    wr32(kTask + 0x14, k.flags);
    flying(0, 0, 0, 220.0f, -5.0f);
    const u32 n = k.records;
    const harness::OwnCycles own = run_with_pool(kLaunched, 0x3A4970, n, 2);
    const u64 side1 = k.flags & 0x20 ? 3 : 0;
    // The scatter child 3 + 3 + 2 + 14, the floor child 6 + 4 + 5 + 5 + 2 + 8.
    const u64 children = n ? 22 + 30 + 2 * side1 : 8 + 22;
    EXPECT_EQ(own.own, kHead + 10 + 9 + 30 + 8 + 2 + children + 19 + 3 + 6);
    std::vector<u32> want = {kHeld, kLevel, kRandInt, kRandInt, kHeld, kRandInt, kFlash};
    EXPECT_EQ(unit_test::call_targets(own.o), want);
    EXPECT_EQ(own.o.calls.back().a[0], b);
    EXPECT_EQ(own.o.calls.back().a[1], kGp - 0x6EC0);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), n);
    if (n == 0) continue;
    const u32 scatter = kRecords, stand = kRecords + task_pool::kRecordBytes;
    EXPECT_EQ(rd32(scatter + 8), 0x3A4970u);
    EXPECT_EQ(rd32(stand + 8), 0x3A4C28u);
    EXPECT_EQ(rd32(scatter + 0x20), f32(5.0f));
    EXPECT_EQ(rd32(scatter + 0x24), f32(216.0f));
    EXPECT_EQ(rd32(scatter + 0x28), f32(-3.0f));
    EXPECT_EQ(rd32(scatter + 0x90), 0u);  // the pitch, levelled on the floor
    EXPECT_EQ(rd32(scatter + 0x94), f32(-0.25f));
    EXPECT_EQ(rd32(stand + 0x20), f32(5.0f));
    EXPECT_EQ(rd32(stand + 0x24), 0u);  // the pool's default
    EXPECT_EQ(rd32(stand + 0x28), f32(-3.0f));
    EXPECT_EQ(rd32(scatter + 0x14), k.flags & 0x20u);
    EXPECT_EQ(rd32(stand + 0x14), k.flags & 0x20u);
  }
}

// Held: the phase tests still run, nothing moves, counts, makes or flashes.
TEST_F(Launched, HeldRunsOnlyChangePhase) {
  harness::script(kRandInt, gives(0));
  flying(0, 8, 0, 100.0f, -200.0f);
  const harness::Outcome o = run(1);
  EXPECT_EQ(o.cycles, kHead + 10 + 4 + 8 + 4 + 3 + 6);
  EXPECT_EQ(rd16(kTask + 0x1A), 1u);
  EXPECT_EQ(rd16(b + 0x16), 0u);
  EXPECT_EQ(rd32(b + 0x04), f32(100.0f));
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRandInt, kAngles}));
}

// A phase past 2 is none of the three: held, the run only passes the tests
// of phases 1 and 2 (3 + 3), the hold 3 and the exit 6.
TEST_F(Launched, APhasePastTwoOnlyHolds) {
  flying(3, 8, 0, 100.0f, -200.0f);
  const harness::Outcome o = run(1);
  EXPECT_EQ(o.cycles, kHead + 3 + 3 + 3 + 6);
  EXPECT_EQ(rd16(kTask + 0x1A), 3u);
  EXPECT_EQ(rd16(b + 0x16), 8u);
  EXPECT_EQ(rd32(b + 0x04), f32(100.0f));
  EXPECT_TRUE(o.calls.empty());
}

// ---- 0x3A4970 scatter task ----------------------------------------------------------

constexpr u32 kScatter = 0x3A4970, kRand = 0x40FBD0, kVelocity = 0x3A3518;

class Scatter : public TaskRun {
 protected:
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x40000);
    wr32(kGp - 0x7E34, f32(0.25f));  // the angle jitter
    wr32(kGp - 0x7E30, 0x3E800001);
    harness::script(kRandom, gives_float(f32(0.75f)));
    harness::script(kRand, gives(74565));  // & 0x1F = 5, mod 30 = 15
  }
  static harness::Outcome run(u32 hold = 0, bool ends = false) { return run_task(kScatter, hold, 0, ends); }
  static void moving(float y, float vy, u16 frame, u16 elapsed, u16 duration) {
    wr16(kTask + 0x18, 1);
    wr32(b + 0x00, f32(10.0f));
    wr32(b + 0x04, f32(y));
    wr32(b + 0x08, f32(-5.0f));
    wr32(b + 0x80, f32(1.0f));
    wr32(b + 0x84, f32(vy));
    wr32(b + 0x88, f32(-3.0f));
    wr16(b + 0x1E, frame);
    wr16(b + 0x16, elapsed);
    wr16(b + 0x14, duration);
  }
};

// Charges of the placed layout: the frame and the state test 12; a first run
// 12 + 8 + 7 + 8 + 4 + 10 + 7 + 9 + 7 + 19 between its calls; the state-1
// test 3; the hold tests 3, 2, 3 and 2; a counted run's step 27 + 2; the two
// end tests 5 each; the return 8, the jump out 9 and 0x3465C8's 5.
constexpr u64 kScatterFirst = 12 + 12 + 8 + 7 + 8 + 4 + 10 + 7 + 9 + 7 + 19 + 8;
constexpr u64 kScatterCounted = 12 + 3 + 3 + 2 + 3 + 2 + 27 + 2 + 5 + 5 + 8;

TEST_F(Scatter, FirstRunPlacesAndLaunches) {
  for (const bool side1 : {false, true}) {
    SCOPED_TRACE(side1 ? "side 1" : "side 0");
    SetUp();
    wr32(kTask + 0x14, side1 ? 0x40020 : 0x40000);
    wr32(b + 0x00, f32(1.0f));
    wr32(b + 0x04, f32(-3.0f));
    wr32(b + 0x08, f32(-2.0f));
    wr32(b + 0x70, f32(0.5f));
    wr32(b + 0x74, f32(-1.0f));
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, kScatterFirst);
    EXPECT_EQ(rd32(kTask + 0x14), side1 ? 0x40022u : 0x40002u);
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    // (2r - 1) * 128 = 64 and (2r - 1) * 0.25 = 0.125: exact, so the host's sums are the console's.
    expect_fields(b, {{0x00, 4, f32(65.0f)}, {0x04, 4, f32(61.0f)}, {0x08, 4, f32(62.0f)}, {0x70, 4, f32(0.625f)}, {0x74, 4, f32(-0.875f)}, {0x14, 2, 21u}, {0x16, 2, 0u}, {0x1A, 2, side1 ? 23u : 20u}, {0x1E, 2, 15u}, {0x90, 4, 0x80u}, {0x96, 2, 10u}, {0x40, 4, 1u}, {0x44, 4, f32(192.0f)}, {0x54, 4, 0x3E800001u}, {0x58, 4, 0u}});
    const std::vector<u32> want = {kRandom, kRandom, kRandom, kRand, kRandom, kRandom, kRandom, kVelocity, kRand};
    ASSERT_EQ(o.calls.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(o.calls[i].target, want[i]) << i;
    // The speed: (0.75 * 63) * 1.25 + 32, exact.
    EXPECT_EQ(o.calls[7].a[0], b);
    EXPECT_EQ(o.calls[7].f12, f32(0.75f * 63.0f * 1.25f + 32.0f));
  }
}

TEST_F(Scatter, CountedRunsFallAndEndOnTheDuration) {
  moving(100.0f, 2.0f, 29, 0, 3);
  float y = 100.0f, vy = 2.0f, x = 10.0f, z = -5.0f;
  for (u32 k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const harness::Outcome o = run(0, k == 3);
    EXPECT_EQ(o.cycles, k == 3 ? kScatterCounted + 1 + 5 : kScatterCounted);
    vy += 1.5f;
    y += vy;
    x += 1.0f;
    z -= 3.0f;
    expect_fields(b, {{0x84, 4, f32(vy)}, {0x00, 4, f32(x)}, {0x04, 4, f32(y)}, {0x08, 4, f32(z)}, {0x16, 2, k}, {0x1E, 2, (29 + k) % 30}});
  }
}

// The ground test runs on held runs too and does not wait for the count.
TEST_F(Scatter, BelowTheGroundEndsHeldOrNot) {
  const struct {
    const char* what;
    float y, vy;
    u32 hold;
    bool ends;
    u64 cycles;
  } cases[] = {
      {"moved below 0", 1.0f, -4.0f, 0, true, kScatterCounted - 5 - 8 + 9 + 5},
      {"moved to exactly 0", 2.5f, -4.0f, 0, false, kScatterCounted},
      {"a negative zero is no drop", -0.0f, -1.5f, 0, false, kScatterCounted},
      {"held below 0", -1.0f, 0.0f, 1, true, 12 + 3 + 3 + 5 + 9 + 5},
      {"held above 0", 1.0f, 0.0f, 1, false, 12 + 3 + 3 + 5 + 5 + 8},
      // Held by the second word alone: its test 2 on top.
      {"held below 0 by the second word", -1.0f, 0.0f, 2, true, 12 + 3 + 3 + 2 + 5 + 9 + 5},
      {"held above 0 by the second word", 1.0f, 0.0f, 2, false, 12 + 3 + 3 + 2 + 5 + 5 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    moving(k.y, k.vy, 0xFFFF, 4, 20);
    const harness::Outcome o = run_task(kScatter, k.hold == 1 ? 1 : 0, k.hold == 2 ? 1 : 0, k.ends);
    EXPECT_EQ(o.cycles, k.cycles);
    // A held run neither moves nor counts.
    EXPECT_EQ(rd16(b + 0x16), k.hold ? 4u : 5u);
    EXPECT_EQ(rd16(b + 0x1E), k.hold ? 0xFFFFu : 0u);  // 0xFFFF + 1 wraps to 0 before the remainder
    if (k.hold) {
      EXPECT_EQ(rd32(b + 0x04), f32(k.y));
    }
  }
}

// Counts with their top bit set: the end test compares them unsigned; the
// return leaves a0 the new elapsed count, zero-extended.
TEST_F(Scatter, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u16 elapsed, duration;
    bool ends;
  } cases[] = {{"0x8001 of 0x9000 goes on", 0x8000, 0x9000, false}, {"0x9000 of 0x8001 ends", 0x8FFF, 0x8001, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    moving(100.0f, 2.0f, 3, k.elapsed, k.duration);
    const harness::Outcome o = run(0, k.ends);
    EXPECT_EQ(o.cycles, k.ends ? kScatterCounted + 1 + 5 : kScatterCounted);
    expect_fields(b, {{0x16, 2, k.elapsed + 1u}, {0x14, 2, k.duration}, {0x1E, 2, 4u}});
    if (!k.ends) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.elapsed + 1u);
    }
  }
}

TEST_F(Scatter, OtherStatesReturnAtOnce) {
  for (const u16 state : {2, 0xFFFF}) {
    SetUp();
    wr16(kTask + 0x18, state);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, 12u + 3 + 8);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd16(kTask + 0x18), state);
    EXPECT_EQ(rd32(kTask + 0x24), 0x5A5A5A5Au);
  }
}

// ---- 0x3A4C28 stationary task --------------------------------------------------------

constexpr u32 kStationary = 0x3A4C28;

class Stationary : public TaskRun {
 protected:
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x40000);
    wr32(kGp - 0x7E2C, f32(2.0f));
    wr32(kGp - 0x7E28, f32(0.5f));
    wr32(kGp - 0x7E24, 0x3F000001);  // the scatter child's pitch
    harness::script(kRandom, gives_float(f32(0.75f)));
    harness::script(kRand, gives(74565));  // & 0x1F = 5, mod 30 = 15
  }
  static harness::Outcome run(u32 hold = 0, bool ends = false) { return run_task(kStationary, hold, 0, ends); }
  static void standing(u16 phase, u16 elapsed, u16 duration) {
    wr16(kTask + 0x18, 1);
    wr16(kTask + 0x1A, phase);
    wr16(b + 0x16, elapsed);
    wr16(b + 0x14, duration);
    wr16(b + 0x1E, 28);
    wr32(b + 0x58, 0);
    wr32(b + 0x00, f32(3.0f));
    wr32(b + 0x04, f32(366.0f));
    wr32(b + 0x08, f32(-7.0f));
  }
};

// Charges of the placed layout: the frame and the state test 9; a first run
// 14 + 11 + 16 + 10; the state-1 test 3 and the phase loads 5; phase 0 2 (5
// more at its change); phase 1 3, the hold 3 + 3 + 3 + 2, the step 9, the end
// test 5 and the jump out 6; the counted tail (hold 10 + 2, the frame and
// count 10, hold 10 + 2, the draw 2, no child 3) and the return 5.
constexpr u64 kStationaryFirst = 9 + 14 + 11 + 16 + 10;
constexpr u64 kStandTail = 3 + 3 + 4 + 2 + 10 + 3 + 3 + 4 + 2 + 2 + 3 + 5;
constexpr u64 kPhase0 = 9 + 3 + 5 + 2 + kStandTail;
constexpr u64 kPhase1 = 9 + 3 + 5 + 3 + 3 + 3 + 3 + 2 + 9 + 5 + kStandTail;

TEST_F(Stationary, FirstRunStandsAtTheHeight) {
  for (const bool side1 : {false, true}) {
    SCOPED_TRACE(side1 ? "side 1" : "side 0");
    SetUp();
    wr32(kTask + 0x14, side1 ? 0x40020 : 0x40000);
    wr32(b + 0x00, f32(3.0f));
    wr32(b + 0x08, f32(-7.0f));
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, kStationaryFirst);
    EXPECT_EQ(rd32(kTask + 0x14), side1 ? 0x40022u : 0x40002u);
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    EXPECT_EQ(rd16(kTask + 0x1A), 0u);
    expect_fields(b, {{0x00, 4, f32(3.0f)}, {0x04, 4, 0x43B70000u}, {0x08, 4, f32(-7.0f)}});
    for (u32 off : {0x80u, 0x84u, 0x88u, 0x58u}) EXPECT_EQ(rd32(b + off), 0u) << off;
    expect_fields(b, {{0x14, 2, 65u}, {0x16, 2, 0u}, {0x1A, 2, side1 ? 24u : 21u}, {0x1E, 2, 15u}, {0x90, 4, 0x400u}, {0x96, 2, 10u}, {0x40, 4, 1u}, {0x44, 4, f32(128.0f)}, {0x54, 4, f32(0.75f * 2.0f + 0.5f)}});
    const std::vector<u32> want = {kRand, kRand, kRandom};
    ASSERT_EQ(o.calls.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(o.calls[i].target, want[i]) << i;
  }
}

// Phase 0 to its duration, then 32 counted runs of phase 1: +0x58 is exactly
// 1.0 on the run that ends the task.
TEST_F(Stationary, PhaseOneRisesToOneAndEnds) {
  standing(0, 0, 3);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(run().cycles, kPhase0);
  EXPECT_EQ(rd16(b + 0x16), 3u);
  EXPECT_EQ(run().cycles, kPhase0 + 5);
  EXPECT_EQ(rd16(kTask + 0x1A), 1u);
  expect_fields(b, {{0x14, 2, 32u}, {0x16, 2, 1u}, {0x58, 4, 0u}});
  for (u32 k = 1; k <= 32; ++k) {
    SCOPED_TRACE(k);
    const bool last = k == 32;
    const harness::Outcome o = run(0, last);
    EXPECT_EQ(o.cycles, last ? kPhase1 - kStandTail + 6 + 5 : kPhase1);
    EXPECT_EQ(rd32(b + 0x58), f32(static_cast<float>(k) / 32));
    EXPECT_EQ(rd16(b + 0x16), last ? 32u : k + 1);
  }
  EXPECT_EQ(rd32(b + 0x58), f32(1.0f));
  EXPECT_EQ(rd16(b + 0x1E), (28 + 3 + 1 + 31) % 30);
}

// Held: phase 0 still changes and phase 1 still ends; nothing counts or rises.
TEST_F(Stationary, HeldRunsChangePhaseAndEndWithoutCounting) {
  const struct {
    const char* what;
    u16 phase, elapsed, duration;
    bool ends;
    u64 cycles;
  } cases[] = {
      {"phase 0 at its duration", 0, 9, 9, false, 9 + 3 + 5 + 2 + 5 + 3 + 3 + 5},
      {"phase 1 before its end", 1, 5, 32, false, 9 + 3 + 5 + 3 + 3 + 5 + 3 + 3 + 5},
      {"phase 1 at its end", 1, 32, 32, true, 9 + 3 + 5 + 3 + 3 + 5 + 6 + 5},
      {"another phase", 2, 40, 32, false, 9 + 3 + 5 + 3 + 3 + 3 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    standing(k.phase, k.elapsed, k.duration);
    const harness::Outcome o = run(1, k.ends);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
    expect_fields(b, {{0x58, 4, 0u}, {0x1E, 2, 28u}, {0x16, 2, k.phase == 0 ? 0u : k.elapsed}});
    EXPECT_EQ(rd16(kTask + 0x1A), k.phase == 0 ? 1u : k.phase);
  }
}

// Counts with their top bit set: both duration tests compare them unsigned,
// and phase 1 steps +0x58 by 1 over the duration as a positive number.
TEST_F(Stationary, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u16 phase, elapsed, duration;
    u32 hold;
    bool ends;
    u16 want_phase, want_elapsed, want_duration;
    u32 rise;
    u64 cycles;
  } cases[] = {
      {"phase 0, 0x8000 of 0x9000", 0, 0x8000, 0x9000, 1, false, 0, 0x8000, 0x9000, 0, 9 + 3 + 5 + 2 + 3 + 3 + 5},
      {"phase 0, 0x9000 of 0x8001", 0, 0x9000, 0x8001, 1, false, 1, 0, 32, 0, 9 + 3 + 5 + 2 + 5 + 3 + 3 + 5},
      {"phase 1, 0x8000 of 0x9000", 1, 0x8000, 0x9000, 1, false, 1, 0x8000, 0x9000, 0, 9 + 3 + 5 + 3 + 3 + 5 + 3 + 3 + 5},
      {"phase 1, 0x9000 of 0x8001", 1, 0x9000, 0x8001, 1, true, 1, 0x9000, 0x8001, 0, 9 + 3 + 5 + 3 + 3 + 5 + 6 + 5},
      {"phase 1 counted, 5 of 0x8000", 1, 5, 0x8000, 0, false, 1, 6, 0x8000, 0x38000000, kPhase1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    standing(k.phase, k.elapsed, k.duration);
    const harness::Outcome o = run(k.hold, k.ends);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd16(kTask + 0x1A), k.want_phase);
    expect_fields(b, {{0x16, 2, k.want_elapsed}, {0x14, 2, k.want_duration}, {0x58, 4, k.rise}});
  }
}

TEST_F(Stationary, OneRunInThirtyTwoStartsAScatterTask) {
  const struct {
    const char* what;
    u32 records;
    u32 flags;
    u64 own;
  } cases[] = {{"side 0", 1, 0x40000, kPhase0 - 3 - 5 + 3 + 3 + 2 + 13 + 5},
               {"side 1", 1, 0x40020, kPhase0 - 3 - 5 + 3 + 3 + 2 + 13 + 3 + 5},
               {"an exhausted pool", 0, 0x40020, kPhase0 - 3 - 5 + 3 + 3 + 2 + 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    harness::script(kRand, gives(0x7FFFFFE0));
    wr32(kTask + 0x14, k.flags);
    standing(0, 0, 50);
    const u32 n = k.records;
    const harness::OwnCycles own = run_with_pool(kStationary, 0x3A4EE8, n, 1);
    EXPECT_EQ(own.own, k.own);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), n);
    if (n == 0) {
      EXPECT_EQ(rd32(kRecords + 0x20), 0xEEEEEEEEu);
      continue;
    }
    EXPECT_EQ(rd32(kRecords + 8), kScatter);
    EXPECT_EQ(rd32(kRecords + 0x20), f32(3.0f));
    EXPECT_EQ(rd32(kRecords + 0x24), f32(366.0f));
    EXPECT_EQ(rd32(kRecords + 0x28), f32(-7.0f));
    EXPECT_EQ(rd32(kRecords + 0x90), 0x3F000001u);
    EXPECT_EQ(rd32(kRecords + 0x94), 0u);
    EXPECT_EQ(rd32(kRecords + 0x14), k.flags & 0x20u);
  }
}

TEST_F(Stationary, OtherStatesReturnAtOnce) {
  for (const u16 state : {2, 0x8000}) {
    SetUp();
    wr16(kTask + 0x18, state);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, 9u + 3 + 5);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kTask + 0x24), 0x5A5A5A5Au);
  }
}

// ---- 0x3A50B8 attached task -----------------------------------------------------------

constexpr u32 kAttached = 0x3A50B8;
// The sides' flags that 0x346330 sets, and what it charges.
constexpr u32 kSideFlag[2] = {0x8C3B94, 0x8C3B94 + 0xC08};
constexpr u64 kFlagSet = 9;
const Spans kFlagWrites = {{kSideFlag[0], 2}, {kSideFlag[1], 2}};

class Attached : public TaskRun {
 protected:
  static constexpr u32 kOther = 0x884EE0;  // a side-0 task's other side
  static constexpr u32 kElement = kOther + 0xDE0 + 0xC0 * 3;
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x40000);
    wr16(b + 0x18, 3);
    wr32(kGp - 0x7E20, 0x3F000009);
    wr32(kGp - 0x7E1C, 0x3F00000B);
    wr16(kOther + 0x2A, 20);
    wr16(0x879640 + 0x2A, 20);
    wr16(kSideFlag[0], 0);
    wr16(kSideFlag[1], 0);
    element(7.0f, 8.0f, 9.0f);
    harness::script(kRand, gives(1));  // no flash, no child
  }
  static void element(float x, float y, float z) {
    wr32(kElement + 0, f32(x));
    wr32(kElement + 4, f32(y));
    wr32(kElement + 8, f32(z));
  }
  static harness::Outcome run(u32 hold = 0, bool ends = false) {
    return run_task(kAttached, hold, 0, ends, kFlagWrites);
  }
  static void following(u16 phase, u16 elapsed, u16 duration) {
    wr16(kTask + 0x18, 1);
    wr16(kTask + 0x1A, phase);
    wr16(b + 0x16, elapsed);
    wr16(b + 0x14, duration);
    wr16(b + 0x1E, 0);
    wr16(b + 0x22, 20);
    wr32(b + 0x58, 0);
    wr32(b + 0x84, 0);
    wr32(b + 0x04, f32(50.0f));
  }
};

// Charges of the placed layout: the head 20; a first run 25 + 21 + 10; the
// state-1 and phase tests 3 + 3; phase 0's hold 3 + 2 + 4 + 2 and its count
// 10, the flag 4 + 2 (4 + 2 more for side 1's task), the copy 11 (7 at the
// duration); phase 1's 3, hold 3 + 2 + 9 + 2 and step 31; the state test 4,
// the flash tests 16, the child tests 15, the exit 6 or the jump out 7 + 5.
constexpr u64 kAttachedTail = 4 + 16 + 15 + 6;
constexpr u64 kFollow = 20 + 3 + 3 + 21 + 6 + kFlagSet + 11 + kAttachedTail;
constexpr u64 kRise = 20 + 3 + 3 + 3 + 3 + 2 + 9 + 2 + 31 + kAttachedTail;

TEST_F(Attached, FirstRunTakesTheElementAndTheState) {
  for (const bool side1 : {false, true}) {
    SCOPED_TRACE(side1 ? "side 1" : "side 0");
    SetUp();
    harness::script(kRand, gives(74565));
    wr32(kTask + 0x14, side1 ? 0x40020 : 0x40000);
    const u32 other = side1 ? 0x879640 : kOther;
    if (side1) {
      const u32 e = other + 0xDE0 + 0xC0 * 3;
      wr32(e, f32(-1.0f));
      wr32(e + 4, f32(-2.0f));
      wr32(e + 8, f32(-3.0f));
    }
    wr16(other + 0x2A, 0x8001);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, 20u + 25 + 21 + 10 + 6);
    expect_fields(b, {{0x00, 4, f32(side1 ? -1.0f : 7.0f)}, {0x04, 4, f32(side1 ? -2.0f : 8.0f)}, {0x08, 4, f32(side1 ? -3.0f : 9.0f)}, {0x1A, 2, side1 ? 23u : 20u}, {0x1E, 2, 15u}, {0x14, 2, 65u}, {0x16, 2, 0u}, {0x22, 2, 0x8001u}, {0x58, 4, 0u}, {0x90, 4, 0x400u}, {0x96, 2, 10u}, {0x40, 4, 1u}, {0x44, 4, f32(128.0f)}, {0x54, 4, 0x3F000009u}, {0x4C, 4, 200u}});
    EXPECT_EQ(rd16(kTask + 0x1A), 0u);
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    EXPECT_EQ(o.calls.size(), 2u);
  }
}

// The element index is unsigned: 0x8000 reads 0x600000 past the other
// side's table, not below it.
TEST_F(Attached, ATopBitElementIndexReadsPastTheTable) {
  wr16(b + 0x18, 0x8000);
  const u32 past = kOther + 0xDE0 + 0xC0 * 0x8000, below = kOther + 0xDE0 - 0xC0 * 0x8000;
  const float at[3] = {5.0f, 6.0f, -7.0f};
  for (u32 i = 0; i < 3; ++i) {
    wr32(past + 4 * i, f32(at[i]));
    wr32(below + 4 * i, f32(-1.0f));
  }
  const harness::Outcome o = run();
  EXPECT_EQ(o.cycles, 20u + 25 + 21 + 10 + 6);
  expect_fields(b, {{0x00, 4, f32(5.0f)}, {0x04, 4, f32(6.0f)}, {0x08, 4, f32(-7.0f)}, {0x18, 2, 0x8000u}});
}

// Phase 0 follows the element to its duration; phase 1 rises for 16 counted
// runs and ends; the other side's flag is set every phase-0 run.
TEST_F(Attached, FollowsThenRisesAndEnds) {
  following(0, 0, 3);
  for (u32 k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    element(7.0f + k, 8.0f, 9.0f);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, kFollow + (k == 3 ? 7 : 0));
    EXPECT_EQ(rd32(b + 0x00), f32(7.0f + k));
    EXPECT_EQ(rd16(b + 0x1E), k);
    EXPECT_EQ(rd16(kSideFlag[1]), 1u);
    EXPECT_EQ(rd16(kSideFlag[0]), 0u);
    wr16(kSideFlag[1], 0);
  }
  EXPECT_EQ(rd16(kTask + 0x1A), 1u);
  EXPECT_EQ(rd16(b + 0x14), 16u);
  EXPECT_EQ(rd16(b + 0x16), 0u);
  float vy = 0, y = 8.0f, fade = 0;
  for (u32 k = 1; k <= 16; ++k) {
    SCOPED_TRACE(k);
    const bool last = k == 16;
    EXPECT_EQ(run(0, last).cycles, last ? kRise - kAttachedTail + 7 + 5 : kRise);
    vy += 1.5f;
    y += vy;
    fade += 1.0f / 16;
    expect_fields(b, {{0x84, 4, f32(vy)}, {0x04, 4, f32(y)}, {0x58, 4, f32(fade)}});
  }
  EXPECT_EQ(rd32(b + 0x58), f32(1.0f));
}

// Counts with their top bit set: both duration tests compare them unsigned,
// and phase 1 fades in by 1 over the duration as a positive number.
TEST_F(Attached, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u16 phase, elapsed, duration;
    bool ends;
    u16 want_phase, want_elapsed, want_duration;
    u64 cycles;
  } cases[] = {
      {"phase 0, 0x8001 of 0x9000", 0, 0x8000, 0x9000, false, 0, 0x8001, 0x9000, kFollow},
      {"phase 0, 0x9000 of 0x8001", 0, 0x8FFF, 0x8001, false, 1, 0, 16, kFollow + 7},
      {"phase 1, 0x8001 of 0x9000", 1, 0x8000, 0x9000, false, 1, 0x8001, 0x9000, kRise},
      {"phase 1, 0x9000 of 0x8000", 1, 0x8FFF, 0x8000, true, 1, 0x9000, 0x8000, kRise - kAttachedTail + 7 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    following(k.phase, k.elapsed, k.duration);
    const harness::Outcome o = run(0, k.ends);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd16(kTask + 0x1A), k.want_phase);
    expect_fields(b, {{0x16, 2, k.want_elapsed}, {0x14, 2, k.want_duration}});
    if (k.phase == 1) {
      // 1 / 0x8000 is exact; 1 / 0x9000 only known positive.
      if (k.duration == 0x8000) {
        EXPECT_EQ(rd32(b + 0x58), 0x38000000u);
      } else {
        EXPECT_GT(std::bit_cast<float>(rd32(b + 0x58)), 0.0f);
      }
    }
  }
}

TEST_F(Attached, TheOtherSidesStateEndsIt) {
  const struct {
    const char* what;
    u16 now, seen;
    bool ends;
  } cases[] = {{"unchanged", 20, 20, false}, {"changed", 21, 20, true}, {"negative, as first seen", 0xFFFE, 0xFFFE, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    following(0, 0, 50);
    wr16(kOther + 0x2A, k.now);
    wr16(b + 0x22, k.seen);
    const harness::Outcome o = run(0, k.ends);
    EXPECT_EQ(o.cycles, k.ends ? kFollow - kAttachedTail + 4 + 7 + 5 : kFollow);
  }
}

// Held in phase 0: still with the element and the flag; no count, no draws.
TEST_F(Attached, HeldRunsFollowWithoutCounting) {
  following(0, 2, 50);
  element(1.0f, 2.0f, 3.0f);
  const harness::Outcome o = run(1);
  EXPECT_EQ(o.cycles, 20u + 3 + 3 + 3 + 6 + kFlagSet + 11 + 4 + 3 + 3 + 6);
  expect_fields(b, {{0x00, 4, f32(1.0f)}, {0x16, 2, 2u}, {0x1E, 2, 0u}});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd16(kSideFlag[1]), 1u);
  // Held in phase 1: nothing rises.
  following(1, 2, 16);
  run(1);
  EXPECT_EQ(rd32(b + 0x04), f32(50.0f));
  EXPECT_EQ(rd32(b + 0x58), 0u);
}

TEST_F(Attached, FlashesAndStartsAScatterTask) {
  harness::script(kRand, gives(0));
  wr32(kTask + 0x14, 0x40020);
  following(0, 0, 50);
  wr16(0x879640 + 0x2A, 20);
  const harness::OwnCycles own = run_with_pool(kAttached, 0x3A54D8, 1, 1, kFlagWrites);
  // Side 1's flag call 4 more; the flash 3; the child 3 + 2 + 13 + 3.
  EXPECT_EQ(own.own, kFollow - kFlagSet + 4 + 3 + 3 + 2 + 13 + 3);
  EXPECT_EQ(rd16(kSideFlag[0]), 1u);
  const u32 r = kRecords;
  EXPECT_EQ(rd32(r + 8), 0x3A4970u);
  EXPECT_EQ(rd32(r + 0x20), rd32(b + 0x00));
  EXPECT_EQ(rd32(r + 0x90), 0x3F00000Bu);
  EXPECT_EQ(rd32(r + 0x94), 0u);
  EXPECT_EQ(rd32(r + 0x14), 0x20u);
  bool flashed = false;
  for (const auto& call : own.o.calls)
    if (call.target == 0x3531F0) flashed = call.a[0] == b && call.a[1] == kGp - 0x6EC0;
  EXPECT_TRUE(flashed);
}

// ---- 0x3A54D8 attached-task group -------------------------------------------------

constexpr u32 kGroup = 0x3A54D8, kElementTable = 0x5198A0;

TEST_F(Sides, TheAttachedGroupMakesTenAndAStationaryTask) {
  const struct {
    const char* what;
    u32 p;
    i16 state;
    u32 records;
  } cases[] = {{"state 19", 0, 19, 11},       {"state 21", 1, 21, 11},       {"side 0, a full pool", 0, 20, 11},
               {"side 1, a full pool", 1, 20, 11}, {"side 2 counts as 1", 2, 20, 11}, {"ten records", 1, 20, 10},
               {"four records", 0, 20, 4},    {"an exhausted pool", 1, 20, 0},
               {"state 0x8014", 0, -0x7FEC, 11}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const u32 side = kSide[0] + kSideBytes * k.p, other = kSide[k.p == 0 ? 1 : 0];
    for (u32 i = 0; i < 10; ++i) wr16(kElementTable + 4 * i, 100 + 3 * i);
    const u32 n = k.records, p = k.p;
    const harness::Setup s{
        .init = from_marked(kSp, kGp,
                            [=](EeContext& c) {
                              c.gpr[a0].lo = p;
                              wr16(side + 0x2A, static_cast<u16>(k.state));
                              wr32(other + 0x590, f32(12.5f));
                              wr32(other + 0x598, f32(-40.0f));
                              task_pool::build(kGp, kRecords, 11, 0xEE, n);
                            }),
        .memory = {{ram(kRecords), 11 * task_pool::kRecordBytes}},
        .writes = Spans{{kRecords, 11 * task_pool::kRecordBytes}} + task_pool::writes(kGp, kRecords, 0)};
    EXPECT_TRUE(harness::same_in_all_modes(kGroup, s));
    const harness::OwnCycles own = harness::own_cycles(kGroup, kGroup, 0x3A55E0, s);
    EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
    const bool makes = k.state == 20;
    const u32 made = makes ? std::min(n, 10u) : 0;
    const bool stationary = makes && n == 11;
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), made + (stationary ? 1 : 0));
    for (u32 i = 0; i < made; ++i) {
      const u32 r = kRecords + i * task_pool::kRecordBytes;
      EXPECT_EQ(rd32(r + 8), kAttached) << i;
      EXPECT_EQ(rd32(r + 0x14), p ? 0x22u : 0x02u) << i;
      EXPECT_EQ(rd16(r + 0x38), 100 + 3 * i) << i;
    }
    if (stationary) {
      const u32 r = kRecords + 10 * task_pool::kRecordBytes;
      EXPECT_EQ(rd32(r + 8), 0x3A4C28u);
      EXPECT_EQ(rd32(r + 0x20), f32(12.5f));
      EXPECT_EQ(rd32(r + 0x28), f32(-40.0f));
      EXPECT_EQ(rd32(r + 0x14), p ? 0x20u : 0u);
    }
    // 17 to the state test and 8 for the return; 5 more, the passes
    // (18, 17 or 8) and 3 + 2 for the stationary task (10 more, 3 on side 1).
    u64 want = 17 + 8;
    if (makes) {
      want += 5 + 3 + 2;
      for (u32 i = 0; i < 10; ++i) want += i < made ? (p ? 18 : 17) : 8;
      if (stationary) want += 10 + (p ? 3 : 0);
    }
    EXPECT_EQ(own.own, want);
    if (!makes) {
      EXPECT_EQ(own.o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(k.state))));  // the state, sign-extended
    }
  }
}

// ---- 0x3A55E0 short-flight task -----------------------------------------------------

constexpr u32 kShort = 0x3A55E0, kByteTable = 0x5198C8;

class ShortFlight : public TaskRun {
 protected:
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x40000);
    wr32(kGp - 0x7E18, 0x3F000007);
    wr32(kGp - 0x7E14, f32(0.25f));
    wr32(kGp - 0x7E10, f32(2.0f));
    std::memset(ram(kByteTable), 1, 32);
    harness::script(kRandom, gives_float(f32(0.75f)));
    harness::script(0x3A3588, {});
  }
  static harness::Outcome run(u32 hold = 0, bool ends = false) { return run_task(kShort, hold, 0, ends); }
  static void flying(u16 elapsed) {
    wr16(kTask + 0x18, 1);
    wr16(b + 0x16, elapsed);
    wr16(b + 0x14, 21);
    wr32(b + 0x00, f32(4.0f));
    wr32(b + 0x04, f32(8.0f));
    wr32(b + 0x08, f32(-6.0f));
    wr32(b + 0x80, f32(0.5f));
    wr32(b + 0x84, f32(-1.0f));
    wr32(b + 0x88, f32(2.0f));
  }
};

// Charges of the placed layout: the head 11 (the side test 4 + 2, 4 more to
// clear), the copy and the state test 9; a first run 15 + 10 + 10 + 8
// between its calls; a running run's +0x58 and hold 13 + 2 + 2 + 2, the move
// 19, the byte test 4 (6 + 3 more with bit 4), the return 7 or the jump out
// 8 and 0x3465C8's 5.
constexpr u64 kShortRun = 11 + 9 + 13 + 2 + 2 + 2 + 19 + 4 + 7;

TEST_F(ShortFlight, FirstRunLaunchesAt48) {
  wr32(b + 0x00, f32(1.0f));
  wr32(b + 0x04, f32(-3.0f));
  wr32(b + 0x08, f32(5.0f));
  wr32(b + 0x0C, f32(7.0f));  // the word after the copy's three
  wr32(b + 0xEC, 0xEC);
  wr32(b + 0x70, f32(0.5f));
  wr32(b + 0x74, f32(-1.0f));
  const harness::Outcome o = run();
  EXPECT_EQ(o.cycles, 11u + 9 + 15 + 10 + 10 + 8 + 7);
  EXPECT_EQ(rd16(kTask + 0x18), 1u);
  EXPECT_EQ(rd32(kTask + 0x14), 0x40000u);
  expect_fields(b, {{0xE4, 4, f32(-3.0f)}, {0xE8, 4, f32(5.0f)}, {0xEC, 4, 0xECu}});
  expect_fields(b, {{0xE0, 4, f32(1.0f)}, {0x40, 4, 0u}, {0x58, 4, 0u}, {0x96, 2, 0u}, {0x1A, 2, 2u}, {0x54, 4, 0x3F000007u}, {0x90, 4, 0x400u}});
  EXPECT_EQ(*ram(b + 0x50), 0x80u);
  EXPECT_EQ(*ram(b + 0x51), 0u);
  EXPECT_EQ(*ram(b + 0x52), 0x80u);
  EXPECT_EQ(*ram(b + 0x53), 0x5Au);
  expect_fields(b, {{0x70, 4, f32(0.625f)}, {0x74, 4, f32(-0.875f)}, {0x16, 2, 0u}, {0x14, 2, 21u}});
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[2].target, 0x3A3518u);
  EXPECT_EQ(o.calls[2].a[0], b);
  EXPECT_EQ(o.calls[2].f12, f32(48.0f));
}

// +0x58 is the count before the move over 21 * K: 0 on the first running
// run, 20 / 42 on the last, which ends the task.
TEST_F(ShortFlight, FliesStraightForTwentyOneRuns) {
  flying(0);
  float x = 4.0f, y = 8.0f, z = -6.0f;
  for (u32 e = 0; e < 21; ++e) {
    SCOPED_TRACE(e);
    const bool last = e == 20;
    EXPECT_EQ(run(0, last).cycles, last ? kShortRun - 4 - 7 + 8 + 5 : kShortRun);
    EXPECT_EQ(rd32(b + 0x58), f32(static_cast<float>(e) / 42.0f));
    // The start-of-run copy of the position, all three words.
    EXPECT_EQ(rd32(b + 0xE0), f32(x));
    EXPECT_EQ(rd32(b + 0xE4), f32(y));
    EXPECT_EQ(rd32(b + 0xE8), f32(z));
    x += 0.5f;
    y -= 1.0f;
    z += 2.0f;
    expect_fields(b, {{0x00, 4, f32(x)}, {0x04, 4, f32(y)}, {0x08, 4, f32(z)}, {0x16, 2, e + 1}});
  }
}

// Bit 4 ends on the side test's answer or on a zero in the byte table at the
// count after the move (held runs test the count as it is).
TEST_F(ShortFlight, APendingSideTestEnds) {
  const struct {
    const char* what;
    u32 flags;
    u64 answer;
    u8 byte;
    u32 hold;
    u32 want;
    u64 cycles;
  } cases[] = {
      {"no answer, no zero", 0x40010, 0, 1, 0, 0x40010, kShortRun + 4 + 2 + 6},
      {"an answer", 0x40030, 3, 1, 0, 0x40020, kShortRun + 4 + 2 + 4},
      {"a zero byte", 0x40010, 0, 0, 0, 0x40000, kShortRun + 4 + 2 + 6 + 3},
      {"a zero byte, held", 0x40010, 0, 0, 1, 0x40000, 11u + 4 + 2 + 9 + 13 + 4 + 6 + 3 + 7},
      {"a top-bit byte", 0x40010, 0, 0x80, 0, 0x40010, kShortRun + 4 + 2 + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    flying(5);
    wr32(kTask + 0x14, k.flags);
    harness::script(0x3A3588, gives(k.answer));
    *ram(kByteTable + (k.hold ? 5 : 6)) = k.byte;
    const harness::Outcome o = run(k.hold);
    EXPECT_EQ(rd32(kTask + 0x14), k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, 0x3A3588u);
    EXPECT_EQ(o.calls[0].a[0], (k.flags >> 5) & 1u);
    EXPECT_EQ(o.calls[0].a[1], 0x19u);
    EXPECT_EQ(rd16(b + 0x16), k.hold ? 5u : 6u);
    if (k.want & 0x10) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, u64{k.byte});  // the byte reaches the caller
    }
  }
}

// Counts with their top bit set: +0x58 converts both as positive numbers,
// the end test compares them unsigned.
TEST_F(ShortFlight, CountsWithTheirTopBitSet) {
  const struct {
    const char* what;
    u16 elapsed, duration;
    bool ends;
    float rise;
  } cases[] = {{"0x8001 of 0x9000 goes on", 0x8000, 0x9000, false, 32768.0f / 73728.0f},
               {"0x9000 of 0x8000 ends", 0x8FFF, 0x8000, true, 36863.0f / 65536.0f},
               {"6 of 0x8000", 5, 0x8000, false, 5.0f / 65536.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    flying(k.elapsed);
    wr16(b + 0x14, k.duration);
    EXPECT_EQ(run(0, k.ends).cycles, k.ends ? kShortRun - 4 - 7 + 8 + 5 : kShortRun);
    EXPECT_EQ(rd32(b + 0x58), f32(k.rise));
    expect_fields(b, {{0x16, 2, k.elapsed + 1u}, {0x14, 2, k.duration}});
  }
}

// A held run tests the table at the count as it is, 0x8000 past its start;
// v1 leaves with the count zero-extended, a0 with the byte.
TEST_F(ShortFlight, AHeldTopBitCountReadsPastTheTable) {
  flying(0x8000);
  wr32(kTask + 0x14, 0x40010);
  *ram(kByteTable + 0x8000) = 0x81;
  *ram(kByteTable - 0x8000) = 0;
  const harness::Outcome o = run(1);
  EXPECT_EQ(o.cycles, 11u + 4 + 2 + 9 + 13 + 4 + 6 + 7);
  EXPECT_EQ(rd32(kTask + 0x14), 0x40010u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x8000u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x81u);
  EXPECT_EQ(rd16(b + 0x16), 0x8000u);
}

// The flag word's top bit: a0 keeps the word shifted right logically when
// a held run returns without a call.
TEST_F(ShortFlight, TheTopFlagBitShiftsLogically) {
  flying(5);
  wr32(kTask + 0x14, 0x80040000);
  const harness::Outcome o = run(1);
  EXPECT_EQ(o.cycles, 11u + 9 + 13 + 4 + 7);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[a0].lo, u64{0x80040000u >> 5});
  EXPECT_EQ(rd32(kTask + 0x14), 0x80040000u);
}

// ---- the launchers 0x3A4EE8 and 0x3A5810 ---------------------------------------------

// The side's task slots (0x346030) have no code yet: each launcher halts
// there after its two transforms. Their own paths are tested in
// test_launchers.cpp.
TEST_F(Sides, TheLaunchersMissAtTheSlots) {
  testsupport::StderrCapture quiet;
  const struct {
    u32 routine;
    const char* halt;
    u32 second_point;
  } cases[] = {{0x3A4EE8, "missing code at 0x00346030 (ra 0x003A4FD0)", 0x437C20},
               {0x3A5810, "missing code at 0x00346030 (ra 0x003A5870)", 0x437C40}};
  for (const auto& k : cases) {
    for (harness::Mode m : {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave}) {
      SCOPED_TRACE(harness::mode_name(m));
      wr16(kSide[1] + 0x1E, 1);
      const harness::Outcome o =
          harness::run(k.routine, m, {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = kSide[1]; })});
      EXPECT_TRUE(o.halted);
      EXPECT_EQ(ps2::halt_reason(), k.halt);
      ASSERT_EQ(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, 0x34A7A8u);
      EXPECT_EQ(o.calls[1].a[2], k.second_point);
    }
  }
}

// ---- 0x3A5D98 point-0 follower ------------------------------------------------------

constexpr u32 kFollower0 = 0x3A5D98, kSidePoint = 0x34CB88, kPoint = 0x101200;

class Follower : public TaskRun {
 protected:
  void SetUp() override {
    Sides::SetUp();
    fresh_task(0x4000C);
    wr32(kGp - 0x7E08, 0x3F00000D);
    for (u32 side : kSide) condition(side, 33, 1);
    wr16(kSide[1] + 0x1E, 1);
    point(1.0f, 2.0f, 3.0f);
    for (u32 i = 1; i <= 2; ++i) {
      wr32(kPoint + 16 * i, f32(1.0f + 10.0f * i));
      wr32(kPoint + 16 * i + 4, f32(2.0f));
      wr32(kPoint + 16 * i + 8, f32(3.0f - i));
    }
  }
  static void condition(u32 side, i16 state, u8 byte) {
    wr16(side + 0x2A, static_cast<u16>(state));
    *ram(side + 0x127) = byte;
  }
  static void point(float x, float y, float z) {
    wr32(kPoint, f32(x));
    wr32(kPoint + 4, f32(y));
    wr32(kPoint + 8, f32(z));
  }
  static harness::Outcome run(u32 hold = 0) { return run_task(kFollower0, hold, 0, false); }
};

// Charges of the placed layout: the head 15, each state test 2 more; the
// first run 24 (then 2 + 3 shown, 7 hidden, 2 + 7 for a clear byte); state
// 1's test 4 + 2 + 5; state 2's 4 (3 more at the end of the delay); state 3:
// 5 to the point, 9 + 2 + 2 + 2 for the hold, 8 + 3 for the count, the show
// test 4 + 2 (6 more to hide); the return 6.
constexpr u64 kShownRun = 15 + 2 + 2 + 2 + 5 + 9 + 2 + 2 + 2 + 8 + 3 + 4 + 2 + 6;

TEST_F(Follower, FirstRunShowsOrHidesByTheSide) {
  const struct {
    const char* what;
    i16 state;
    u8 byte;
    bool side1;
    u16 next;
    u32 flags;
    u64 cycles;
  } cases[] = {{"shown", 33, 1, false, 3, 0x4000C, 15u + 24 + 2 + 3 + 6},
               {"shown, side 1", 33, 0x80, true, 3, 0x4002C, 15u + 24 + 2 + 3 + 6},
               {"another state", 32, 1, false, 1, 0x40004, 15u + 24 + 7 + 6},
               {"the byte clear", 33, 0, false, 1, 0x40004, 15u + 24 + 2 + 7 + 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    wr32(kTask + 0x14, k.side1 ? 0x4002C : 0x4000C);
    condition(kSide[k.side1 ? 1 : 0], k.state, k.byte);
    condition(kSide[k.side1 ? 0 : 1], 0, 0);  // the other side never counts
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd16(kTask + 0x18), k.next);
    EXPECT_EQ(rd32(kTask + 0x14), k.side1 ? k.flags | 0x20u : k.flags);
    expect_fields(b, {{0x1A, 2, k.side1 ? 25u : 22u}, {0x90, 4, 0x400u}, {0x40, 4, 1u}, {0x44, 4, f32(128.0f)}, {0x54, 4, 0x3F00000Du}, {0x4C, 4, 200u}, {0x16, 2, 0u}, {0x1E, 2, 0u}, {0x96, 2, 0u}, {0x58, 4, 0u}});
    EXPECT_TRUE(o.calls.empty());
  }
}

// Created while the condition holds: on its point from the next run, the
// frame every second counted run, the point followed on held runs too.
TEST_F(Follower, FollowsPointZeroAndCountsEverySecondRun) {
  run();
  ASSERT_EQ(rd16(kTask + 0x18), 3u);
  const u16 frames[] = {0, 1, 1, 2, 2};
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    point(1.0f + k, 2.0f, 3.0f);
    const harness::Outcome o = run();
    EXPECT_EQ(o.cycles, kShownRun);
    expect_fields(b, {{0x00, 4, f32(1.0f + k)}, {0x16, 2, k + 1}, {0x1E, 2, frames[k]}});
    EXPECT_NE(rd32(kTask + 0x14) & 8u, 0u);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kSidePoint);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
  }
  point(-4.0f, 0.0f, 0.0f);
  EXPECT_EQ(run(1).cycles, 15u + 2 + 2 + 2 + 5 + 9 + 4 + 2 + 6);
  EXPECT_EQ(rd32(b + 0x00), f32(-4.0f));
  EXPECT_EQ(rd16(b + 0x16), 5u);
  // The side number is a signed halfword, passed on sign-extended.
  wr16(kSide[0] + 0x1E, 0x8003);
  const harness::Outcome o = run();
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kSidePoint);
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF8003));
  EXPECT_EQ(o.calls[0].a[1], 0u);
}

// A condition that drops for one run hides it and restarts the delay.
TEST_F(Follower, ADroppedConditionHidesAndWaitsTwoRuns) {
  run();
  condition(kSide[0], 32, 1);
  EXPECT_EQ(run().cycles, kShownRun - 2 + 6);  // the state test hides at once
  EXPECT_EQ(rd16(kTask + 0x18), 1u);
  EXPECT_EQ(rd32(kTask + 0x14) & 8u, 0u);
  EXPECT_EQ(run().cycles, 15u + 2 + 4 + 6);  // still dropped
  condition(kSide[0], 33, 1);
  EXPECT_EQ(run().cycles, 15u + 2 + 4 + 2 + 5 + 6);
  EXPECT_EQ(rd16(kTask + 0x18), 2u);
  EXPECT_EQ(rd32(kTask + 0x1C), 2u);
  EXPECT_EQ(run().cycles, 15u + 2 + 2 + 4 + 6);
  EXPECT_EQ(rd16(kTask + 0x18), 2u);
  EXPECT_EQ(run().cycles, 15u + 2 + 2 + 4 + 3 + 6);
  EXPECT_EQ(rd16(kTask + 0x18), 3u);
  EXPECT_EQ(rd32(kTask + 0x1C), 0u);
  run();
  EXPECT_NE(rd32(kTask + 0x14) & 8u, 0u);
  // Another state returns at once.
  wr16(kTask + 0x18, 4);
  EXPECT_EQ(run().cycles, 15u + 2 + 2 + 2 + 2 + 6);
}

// ---- 0x3A5B78 selected-point follower -------------------------------------------------

constexpr u32 kFollowerSel = 0x3A5B78;

TEST_F(Follower, TheSelectedPointFollowerCountsFromARandomStart) {
  for (const u16 selector : {0, 1}) {
    SCOPED_TRACE(selector);
    SetUp();
    harness::script(kRand, gives(74565));  // mod 24 = 21
    wr16(kTask + 0x1A, selector);
    harness::Outcome o = run_task(kFollowerSel, 0, 0, false);
    EXPECT_EQ(o.cycles, 15u + 22 + 8 + 2 + 3 + 6);
    EXPECT_EQ(rd16(kTask + 0x18), 3u);
    expect_fields(b, {{0x1A, 2, 20u}, {0x44, 4, f32(128.0f)}, {0x54, 4, f32(0.5f)}, {0x4C, 4, 100u}, {0x16, 2, 21u}, {0x1E, 2, 0u}});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kRand);
    // The frame every counted run: 22, 23, then 0 at 24.
    for (const u16 frame : {22, 23, 0}) {
      o = run_task(kFollowerSel, 0, 0, false);
      EXPECT_EQ(o.cycles, kShownRun + 2);
      EXPECT_EQ(rd16(b + 0x1E), frame);
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls[0].target, kSidePoint);
      EXPECT_EQ(o.calls[0].a[1], selector + 1u);
      EXPECT_EQ(rd32(b + 0x04), f32(2.0f));
    }
  }
  // The side number and the selector are signed halfwords, passed on
  // sign-extended (the selector plus one).
  SetUp();
  harness::script(kRand, gives(74565));
  wr16(kTask + 0x1A, 0x8000);
  wr16(kSide[0] + 0x1E, 0x8004);
  run_task(kFollowerSel, 0, 0, false);
  const harness::Outcome o = run_task(kFollowerSel, 0, 0, false);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kSidePoint);
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF8004));
  EXPECT_EQ(o.calls[0].a[1], sx(0xFFFF8001));
  // Hidden at the first run while its side is not in state 33.
  SetUp();
  condition(kSide[0], 0, 1);
  EXPECT_EQ(run_task(kFollowerSel, 0, 0, false).cycles, 15u + 22 + 8 + 7 + 6);
  EXPECT_EQ(rd16(kTask + 0x18), 1u);
  EXPECT_EQ(rd32(kTask + 0x14), 0x40004u);
}

// ---- 0x3A5910 midpoint follower ------------------------------------------------------

constexpr u32 kFollowerMid = 0x3A5910;

TEST_F(Follower, TheMidpointFollowerSitsBetweenPointsOneAndTwo) {
  wr32(kTask + 0x14, 0x4002C);  // side 1
  wr16(kSide[1] + 0x1E, 1);
  harness::Outcome o = run_task(kFollowerMid, 0, 0, false);
  EXPECT_EQ(o.cycles, 15u + 24 + 2 + 3 + 6);
  expect_fields(b, {{0x1A, 2, 24u}, {0x44, 4, f32(160.0f)}, {0x54, 4, rd32(kGp - 0x7E0C)}, {0x4C, 4, 100u}});
  const u16 frames[] = {0, 1, 1};
  for (u32 k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    o = run_task(kFollowerMid, 0, 0, false);
    EXPECT_EQ(o.cycles, 15u + 2 + 2 + 2 + 5 + 10 + 23 + 2 + 3 + 2 + 8 + 3 + 4 + 2 + 6);
    // (11 + 21) / 2, (2 + 2) / 2, (2 + 1) / 2: exact.
    expect_fields(b, {{0x00, 4, f32(16.0f)}, {0x04, 4, f32(2.0f)}, {0x08, 4, f32(1.5f)}, {0x1E, 2, frames[k]}});
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[1].a[1], 2u);
  }
  // The points as copied, in the frame's locals.
  EXPECT_EQ(rd32(kSp - 0x60 + 0x00), f32(11.0f));
  EXPECT_EQ(rd32(kSp - 0x60 + 0x18), f32(1.0f));
  // The side number is a signed halfword, passed on sign-extended to both.
  wr16(kSide[1] + 0x1E, 0x8002);
  o = run_task(kFollowerMid, 0, 0, false);
  ASSERT_GE(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF8002));
  EXPECT_EQ(o.calls[1].a[0], sx(0xFFFF8002));
  expect_fields(b, {{0x00, 4, f32(16.0f)}, {0x04, 4, f32(2.0f)}, {0x08, 4, f32(1.5f)}});
}

// The midpoint and selected-point followers share the point-0 follower's
// states: a dropped condition hides and waits two runs, a held run counts
// nothing, another state returns at once; the charges of the state paths are
// the point-0 follower's.
TEST_F(Follower, TheOtherFollowersDropWaitAndHoldAsPointZero) {
  for (const u32 routine : {kFollowerMid, kFollowerSel}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    SetUp();
    const auto go = [routine](u32 hold = 0) { return run_task(routine, hold, 0, false); };
    go();
    ASSERT_EQ(rd16(kTask + 0x18), 3u);
    condition(kSide[0], 32, 1);
    go();  // counted, then hidden by the condition
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    EXPECT_EQ(rd32(kTask + 0x14) & 8u, 0u);
    EXPECT_EQ(go().cycles, 15u + 2 + 4 + 6);  // still dropped
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    condition(kSide[0], 33, 0);
    EXPECT_EQ(go().cycles, 15u + 2 + 4 + 2 + 6);  // state 33 with the byte clear
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    condition(kSide[0], 33, 1);
    EXPECT_EQ(go().cycles, 15u + 2 + 4 + 2 + 5 + 6);
    EXPECT_EQ(rd16(kTask + 0x18), 2u);
    EXPECT_EQ(rd32(kTask + 0x1C), 2u);
    EXPECT_EQ(go().cycles, 15u + 2 + 2 + 4 + 6);
    EXPECT_EQ(rd16(kTask + 0x18), 2u);
    EXPECT_EQ(go().cycles, 15u + 2 + 2 + 4 + 3 + 6);
    EXPECT_EQ(rd16(kTask + 0x18), 3u);
    EXPECT_EQ(rd32(kTask + 0x1C), 0u);
    go();
    EXPECT_NE(rd32(kTask + 0x14) & 8u, 0u);
    // Held: the frame count stays.
    const u16 count = rd16(kTask + 0x36), frame = rd16(b + 0x1E);
    go(1);
    EXPECT_EQ(rd16(kTask + 0x36), count);
    EXPECT_EQ(rd16(b + 0x1E), frame);
    EXPECT_EQ(rd16(kTask + 0x18), 3u);
    wr16(kTask + 0x18, 4);
    EXPECT_EQ(go().cycles, 15u + 2 + 2 + 2 + 2 + 6);
  }
}

// ---- 0x3A5FA0 follower creator -------------------------------------------------------

constexpr u32 kFollowerCreator = 0x3A5FA0, kModeTest = 0x3ABCD0, kModeByte = 0x43B7F8;
constexpr u32 kSelection[4] = {0x440940, 0x440970, 0x4409A0, 0x4409D0};

TEST_F(Sides, TheFollowerCreatorMakesFourASide) {
  const struct {
    const char* what;
    u64 mode;
    u8 byte;
    u32 words[4];
    u32 records;
    u32 mask;
  } cases[] = {
      {"a reported mode", 1, 0, {33, 33, 33, 33}, 8, 0},
      {"the byte at 8", 0, 8, {33, 33, 33, 33}, 8, 0},
      {"no word at 33", 0, 7, {32, 34, 0, 0xFFFFFFDF}, 8, 0},
      {"only side 1's second word", 0, 0, {0, 1, 2, 33}, 8, 2},
      {"both first words", 0, 0, {33, 0, 33, 0}, 8, 3},
      {"side 0's second word, five records", 0, 0, {5, 33, 0, 0}, 5, 1},
      {"an exhausted pool", 0, 0, {33, 33, 33, 33}, 0, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    harness::script(kModeTest, gives(k.mode));
    *ram(kModeByte) = k.byte;
    for (u32 i = 0; i < 4; ++i) wr32(kSelection[i], k.words[i]);
    const u32 n = k.records;
    const harness::Setup s{
        .init = from_marked(kSp, kGp, [n](EeContext&) { task_pool::build(kGp, kRecords, 8, 0xEE, n); }),
        .memory = {{ram(kRecords), 8 * task_pool::kRecordBytes}},
        .writes = Spans{{kRecords, 8 * task_pool::kRecordBytes}} + task_pool::writes(kGp, kRecords, 0)};
    EXPECT_TRUE(harness::same_in_all_modes(kFollowerCreator, s));
    const harness::OwnCycles own = harness::own_cycles(kFollowerCreator, kFollowerCreator, 0x3A6110, s);
    EXPECT_EQ(own.o.ctx.gpr[v0].lo, k.mask);
    EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
    const u32 made = k.mask ? std::min(n, 8u) : 0;
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), made);
    const u32 routine[4] = {0x3A5910, 0x3A5B78, 0x3A5B78, 0x3A5D98};
    for (u32 t = 0; t < made; ++t) {
      const u32 r = kRecords + t * task_pool::kRecordBytes;
      EXPECT_EQ(rd32(r + 8), routine[t % 4]) << t;
      EXPECT_EQ(rd32(r + 0x14), t < 4 ? 0u : 0x20u) << t;
      if (t % 4 == 1 || t % 4 == 2) {
        EXPECT_EQ(rd16(r + 0x1A), t % 4 - 1) << t;
      }
    }
    // The head 10, the mode 2, the byte 5, each pair of words 4, 7 or 6, the
    // mask 2, 9 to the side loop; per side 2 + (4, 5 or 10), two passes of
    // 8, 11 or 14, 2 + (6, 8 or 11); the return 11.
    u64 want = 10 + 2 + 11;
    if (!k.mode) want += 5;
    if (!k.mode && k.byte != 8) {
      for (u32 pair = 0; pair < 2; ++pair)
        want += k.words[2 * pair] == 33 ? 4 : k.words[2 * pair + 1] == 33 ? 7 : 6;
      want += 2;
    }
    if (k.mask) {
      want += 9;
      u32 t = 0;
      for (u32 side = 0; side < 2; ++side) {
        const auto pass = [&](u64 none, u64 side0, u64 side1) { return t++ < made ? (side ? side1 : side0) : none; };
        want += 2 + pass(4, 5, 10);
        want += pass(8, 11, 14) + pass(8, 11, 14);
        want += 2 + pass(6, 8, 11);
      }
    }
    EXPECT_EQ(own.own, want);
  }
}

// ---- 0x3A6110 directed task group -------------------------------------------------

constexpr u32 kDirected = 0x3A6110, kAtan2 = 0x407B28, kSine = 0x407728;
constexpr u32 kSelectors = 0x5198E0, kEmitterRecord = 0x102800, kBytes = 0x5F6238;  // the emitter past 18 records

class Directed : public Sides {
 protected:
  void SetUp() override {
    Sides::SetUp();
    const u32 cases[13] = {0x3A623C, 0x3A6260, 0x3A6284, 0x3A62A8, 0x3A62CC, 0x3A6360, 0x3A6360,
                           0x3A6360, 0x3A6360, 0x3A6360, 0x3A6360, 0x3A6360, 0x3A6360};
    for (u32 i = 0; i < 13; ++i) wr32(kSelectors + 4 * i, cases[i]);
    const u32 floats[5] = {0x3F000011, 0x3F000012, 0x3F000013, 0x3F000014, f32(2.0f)};  // -0x7E00 .. -0x7DF4, -0x7E04
    for (u32 i = 0; i < 4; ++i) wr32(kGp - 0x7E00 + 4 * i, floats[i]);
    wr32(kGp - 0x7E04, floats[4]);
    wr32(kBytes, 0xA1B2C3D4);
    harness::script(kAtan2, gives_float(f32(0.5f)));
    harness::script(kSine, gives_float(f32(0.25f)));
  }
  static void emitter(i32 x, i32 y, i32 z, i16 dx, i16 dy, i16 dz) {
    wr32(kEmitterRecord + 0, static_cast<u32>(x));
    wr32(kEmitterRecord + 4, static_cast<u32>(y));
    wr32(kEmitterRecord + 8, static_cast<u32>(z));
    wr16(kEmitterRecord + 0x10, static_cast<u16>(dx));
    wr16(kEmitterRecord + 0x12, static_cast<u16>(dy));
    wr16(kEmitterRecord + 0x14, static_cast<u16>(dz));
  }
  static harness::OwnCycles run(u64 value, u64 selector, u32 records, u32 pool = 18) {
    const harness::Setup s{
        .init = from_marked(kSp, kGp,
                            [=](EeContext& c) {
                              c.gpr[a0].lo = value;
                              c.gpr[a1].lo = selector;
                              c.gpr[a2].lo = kEmitterRecord;
                              task_pool::build(kGp, kRecords, pool, 0xEE, records);
                            }),
        .memory = {{ram(kRecords), pool * task_pool::kRecordBytes}},
        .writes = Spans{{kRecords, pool * task_pool::kRecordBytes}} + task_pool::writes(kGp, kRecords, 0)};
    EXPECT_TRUE(harness::same_in_all_modes(kDirected, s));
    const harness::OwnCycles own = harness::own_cycles(kDirected, kDirected, 0x3A6390, s);
    EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
    return own;
  }
};

// Charges of the placed layout: 49 + 5 + 4 + 7 to the angles, the selector
// test 4, the table jump 5, a group case 7 and its settings 3, each pass 30
// (11 without a record), the fifth case 2 + 2, the exit 12.
constexpr u64 kToSelector = 49 + 5 + 4 + 7 + 4;

TEST_F(Directed, GroupsAreAimedAndPlaced) {
  const struct {
    const char* what;
    u64 selector;
    u32 count, value, routine, floatbits;
  } cases[] = {{"case 0", 0, 10, 0, 0x3A35C8, 0x3F000011}, {"case 1", 1, 10, 10, 0x3A35C8, 0x3F000012},
               {"case 2", 2, 18, 0, 0x3A3928, 0x3F000013}, {"case 3, the selector's high bits ignored", 0x10003, 18, 10,
                                                            0x3A3928, 0x3F000014}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    emitter(100, -20, 30, 6, 8, -3);
    const harness::OwnCycles own = run(0, k.selector, 18);
    EXPECT_EQ(own.own, kToSelector + 5 + 7 + 3 + 30 * k.count + 12);
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), k.count);
    for (u32 i = 0; i < k.count; ++i) {
      const u32 r = kRecords + i * task_pool::kRecordBytes;
      EXPECT_EQ(rd32(r + 8), k.routine);
      EXPECT_EQ(rd32(r + 0x14), 1u);
      EXPECT_EQ(rd16(r + 0x3A), 4u);
      EXPECT_EQ(rd16(r + 0x3E), k.value);
      EXPECT_EQ(rd32(r + 0x74), k.floatbits);
      EXPECT_EQ(rd32(r + 0x64), f32(128.0f));
      EXPECT_EQ(rd32(r + 0x70), 0xA1B2C3D4u);
      EXPECT_EQ(rd32(r + 0x20), f32(100.0f));
      EXPECT_EQ(rd32(r + 0x24), f32(20.0f));
      EXPECT_EQ(rd32(r + 0x28), f32(-30.0f));
      EXPECT_EQ(rd32(r + 0x90), f32(0.5f));
      EXPECT_EQ(rd32(r + 0x94), f32(0.5f));
    }
    // atan2(dx, -dz), the sine of the yaw, atan2(-dy, |dx / s|), then the pool.
    const auto& calls = own.o.calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].target, kAtan2);
    EXPECT_EQ(calls[0].f12, f32(6.0f));
    EXPECT_EQ(calls[0].f13, f32(3.0f));
    EXPECT_EQ(calls[1].target, kSine);
    EXPECT_EQ(calls[1].f12, f32(0.5f));
    EXPECT_EQ(calls[2].target, kAtan2);
    EXPECT_EQ(calls[2].f12, f32(-8.0f));
    EXPECT_EQ(calls[2].f13, f32(24.0f));
  }
}

// The direction's halfwords are signed: 0x8000 and 0x8010 reach the angles as -32768 and -32752.
TEST_F(Directed, TopBitDirectionHalfwordsAreNegative) {
  emitter(100, -20, 30, -0x8000, -0x7FF0, 3);
  const harness::OwnCycles own = run(0, 0, 18);
  EXPECT_EQ(own.own, kToSelector + 5 + 7 + 3 + 30 * 10 + 12);
  const auto& calls = own.o.calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].target, kAtan2);
  EXPECT_EQ(calls[0].f12, f32(-32768.0f));
  EXPECT_EQ(calls[0].f13, f32(-3.0f));
  EXPECT_EQ(calls[2].target, kAtan2);
  EXPECT_EQ(calls[2].f12, f32(32752.0f));
}

// dx = 0 with dz < 0: a zero sine, the float at gp-0x7E04 divides, h = 0.
TEST_F(Directed, AZeroSineTakesTheGpDivisor) {
  harness::script(kSine, gives_float(0));
  emitter(1, 2, 3, 0, 5, -7);
  const harness::OwnCycles own = run(0, 0, 3);
  EXPECT_EQ(own.own, kToSelector + 5 + 7 + 3 + 3 * 30 + 7 * 11 + 12);  // three free records of ten
  EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), 3u);
  const auto& calls = own.o.calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].f12, 0u);
  EXPECT_EQ(calls[0].f13, f32(7.0f));
  EXPECT_EQ(calls[2].f12, f32(-5.0f));
  EXPECT_EQ(calls[2].f13, 0u);
}

TEST_F(Directed, SelectorsOutsideTheTableAndTheFifthCase) {
  emitter(1, 2, 3, 4, 5, 6);
  for (const u64 selector : {u64{13}, sx(0xFFFF), u64{0xFFFF}}) {
    SCOPED_TRACE(selector);
    const harness::OwnCycles own = run(0, selector, 18);
    EXPECT_EQ(own.own, kToSelector + 12);
    EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
  }
  // A table word naming the exit.
  EXPECT_EQ(run(0, 7, 18).own, kToSelector + 5 + 12);
  // The fifth case: 0x3A54D8 with the first argument as a 16-bit value: -1
  // here, whose side record lies below side 0's.
  wr16(kSide[0] - kSideBytes + 0x2A, 20);
  const harness::OwnCycles own = run(0x3FFFF, 4, 11, 11);
  EXPECT_EQ(own.own, kToSelector + 5 + 2 + 2 + 12);
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 11u);
  EXPECT_EQ(rd32(kRecords + 8), 0x3A50B8u);
  EXPECT_EQ(rd32(kRecords + 0x14), 0x22u);
}

// ---- the fade's setters, the centre sprite's start and the stop -----------------------

constexpr u32 kFadeWords = kGp - 0x63F8, kSprite = 0x8C9D20;

// The fade's words: active, mode, intensity, step, counter, duration, then the colour.
struct FadeWords {
  u32 active, mode, intensity, step, counter, duration, rgb;
};
FadeWords fade_words() {
  return {rd32(kFadeWords), rd32(kFadeWords + 4), rd32(kFadeWords + 8), rd32(kFadeWords + 0xC),
          rd32(kFadeWords + 0x10), rd32(kFadeWords + 0x14), rd32(kFadeWords + 0x18) & 0xFFFFFF};
}

TEST_F(Sides, TheSettersStartAFade) {
  const struct {
    const char* what;
    u32 routine;
    u64 args[4];
    FadeWords want;
    u64 cycles;
  } cases[] = {
      // 128 / 32 = 4 exactly.
      {"fade to, 32 frames", 0x3A6770, {32, 0x1FF, 0x80, 0x7F}, {1, 0, 0, f32(4.0f), 0, 32, 0x7F80FF}, 5 + 15 + 2},
      {"fade to, 3 frames", 0x3A6770, {3, 1, 2, 3}, {1, 0, 0, f32(128.0f / 3.0f), 0, 3, 0x030201}, 22},
      {"fade from, 32 frames", 0x3A67D0, {32, 4, 5, 6}, {1, 0, f32(128.0f), f32(-4.0f), 0, 32, 0x060504}, 5 + 16 + 2},
      {"one frame of colour", 0x3A6898, {0x1AA, 0xBB, 0xCC, 0}, {1, 0, f32(128.0f), 0, 1, 0, 0xCCBBAA}, 12},
      {"hold a colour", 0x3A68D0, {9, 7, 8, 0x109}, {1, 0, f32(128.0f), 0, 0, 9, 0x090807}, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(k.routine, {.init = from_marked(kSp, kGp,
                                                             [&k](EeContext& c) {
                                                               for (u32 i = 0; i < 7; ++i)
                                                                 wr32(kFadeWords + 4 * i, 0xEEEEEEEE);
                                                               for (u32 i = 0; i < 4; ++i) c.gpr[a0 + i].lo = k.args[i];
                                                             }),
                                         .writes = {{kFadeWords, 0x1B}}});
    const FadeWords w = fade_words();
    EXPECT_EQ(w.active, k.want.active);
    EXPECT_EQ(w.mode, k.want.mode);
    EXPECT_EQ(w.intensity, k.want.intensity);
    EXPECT_EQ(w.step, k.want.step);
    EXPECT_EQ(w.counter, k.want.counter);
    EXPECT_EQ(w.duration, k.want.duration);
    EXPECT_EQ(w.rgb, k.want.rgb);
    EXPECT_EQ(rd32(kFadeWords + 0x18) >> 24, 0xEEu);  // the byte past the colour
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // A fade of 0 frames is ignored.
  for (const u32 routine : {0x3A6770u, 0x3A67D0u}) {
    const harness::Outcome o = harness::checked_run(routine, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                                wr32(kFadeWords, 0x55);
                                                                c.gpr[a0].lo = 0;
                                                              })});
    EXPECT_EQ(rd32(kFadeWords), 0x55u);
    EXPECT_EQ(o.cycles, 7u);
  }
}

TEST_F(Sides, TheCentreSpriteStartsAndBothStop) {
  harness::Outcome o = harness::checked_run(
      0x3A6BC0, {.init = from_marked(kSp, kGp, [](EeContext&) { wr32(kSprite, 0); }), .writes = {{kSprite, 4}}});
  EXPECT_EQ(rd32(kSprite), 1u);
  EXPECT_EQ(o.cycles, 4u);
  o = harness::checked_run(0x3A6BD0, {.init = from_marked(kSp, kGp,
                                                          [](EeContext&) {
                                                            for (u32 i = 0; i < 7; ++i)
                                                              wr32(kFadeWords + 4 * i, 0xEEEEEEEE);
                                                            wr32(kSprite, 2);
                                                            wr32(kSprite + 4, 8);
                                                          }),
                                      .writes = {{kFadeWords, 0x1B}, {kSprite, 4}}});
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd32(kFadeWords + 4 * i), 0u) << i;
  EXPECT_EQ(rd32(kFadeWords + 0x18), 0xEE000000u);
  EXPECT_EQ(rd32(kSprite), 0u);
  EXPECT_EQ(rd32(kSprite + 4), 8u);
  EXPECT_EQ(o.cycles, 12u);
}

// ---- the unit's entries ------------------------------------------------------------

std::vector<u32> written() { return harness::entries_in<U>({{kAccel, 0x3A6460}, {0x3A6770, 0x3A6908}, {0x3A6BC0, 0x3A6C08}}); }

TEST_F(Sides, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  EXPECT_EQ(written().size() - 1, 129u);
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               task_pool::build(kGp, kRecords, 2, 0xEE);
                                               wr16(kTask + 0x14 + 0x20, 32);
                                               c.gpr[a0].lo = kTask;
                                               c.gpr[s0].lo = kTask;
                                               // 0x3A42B8 counts its sides in s1.
                                               const u32 at = harness::sweep_address();
                                               c.gpr[s1].lo = at >= kGroups && at < kFlags ? 0 : kTask + 0x20;
                                               c.gpr[s2].lo = 0;
                                               c.gpr[s4].lo = kSideWords;
                                               c.gpr[s5].lo = kSideWords;
                                               c.gpr[a3].lo = kSideWords;
                                               c.gpr[t4].lo = kSp;
                                               c.gpr[v0].lo = kTask;
                                             }),
                         .max_dispatches = 1000,
                         .writes = Spans{{kSideWords, 8},
                                         {kTask, task_pool::kRecordBytes},
                                         {kGp - 0x63F8, 0x1B},
                                         {0x8C9D20, 4},
                                         {kRecords, 2 * task_pool::kRecordBytes}} +
                                   task_pool::writes(kGp, kRecords, 0) + kFlagWrites,
                         .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(written(), s)));
}

// With the screen effects', the slots' and the spark's tail's routines swept
// in their own tests.
TEST_F(Sides, EveryOtherEntryMisses) {
  std::vector<u32> all = written();
  for (const std::vector<u32>& more :
       {screen_entries(), slot_entries(), ambient_entries(), sequence_entries(), spark_entries()})
    all.insert(all.end(), more.begin() + 1, more.end());
  EXPECT_EQ(expect_misses_outside<U>(all), U::count - 129 - 18 - 67 - 41 - 5 - 3);
}

}  // namespace
