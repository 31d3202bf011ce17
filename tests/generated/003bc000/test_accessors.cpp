// The timeline record's accessors of unit 0x3BC000 (0x3BFDC8-0x3BFF3F): the
// getters of the mask, stage and flag fields, the accumulator step that
// ticks at 50, the flag-bit OR that goes on into 0x361968, the two-flag test
// and the empty routine. Unit 0x360000 is this test's stand-in, a recording
// stub that notes ra and v0 at each entry; at 50 the step runs the real tick
// 0x3BFCC0 and its replay over a fixture timeline table and case table. The
// record's bytes, the tables and the mode byte are fixtures
// (timeline_fixtures.h).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/generated/003bc000/timeline_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace accessors_stand_in {

// What each entry of the stand-in saw.
struct Seen {
  u32 target;
  u64 ra, v0, s0;
};
inline std::vector<Seen> seen;

inline void note(EeContext& c, u32 target) { seen.push_back({target, c.gpr[31].lo, c.gpr[2].lo, c.gpr[16].lo}); }

// A run's start: the answers a test gave stay.
inline void rerun() {
  answers_in_turn::restart();
  answers_in_turn::observe = note;
  seen.clear();
}

inline void restart() {
  answers_in_turn::forget();
  rerun();
}

}  // namespace accessors_stand_in

ANSWERS_IN_TURN_UNIT(00360000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;
using accessors_stand_in::seen;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kFlag37 = 0x3BFDC8, kBit = 0x3BFDD8, kAdd = 0x3BFDF8, kAddBack = 0x3BFE30, kAddTicked = 0x3BFE48,
              kBit18 = 0x3BFE58, kOrBits = 0x3BFE78, kBits = 0x3BFEA0, kStage = 0x3BFEB0, kStage2 = 0x3BFEC0,
              kAny = 0x3BFED8, kFlag23 = 0x3BFEE8, kBoth = 0x3BFEF8, kBothBack = 0x3BFF0C, kBothBits = 0x3BFF1C,
              kNothing = 0x3BFF38;
constexpr u32 kNext = 0x361968, kTick = 0x3BFCC0, kResetArrays = 0x35CAF8, kCopy34 = 0x3AD9A8;

// The timeline state record and the fields these routines use.
namespace tf = timeline_fixtures;
constexpr u32 kRecord = tf::kState, kRecordBytes = tf::kStateBytes;
constexpr u32 kMask = tf::kMask, kNow = tf::kNow, kAcc = tf::kAccumulator, kStageByte = tf::kStage,
              kF23 = tf::kFlag23, kF24 = tf::kBits, kF37 = tf::kFlag37;
constexpr u32 kModeByte = 0x43B7F8;

// Every byte of the record distinct and non-zero, so that a wrong offset or
// width reads or stores a neighbour's value; the mode byte's neighbours too.
using Bytes = std::vector<u8>;
using tf::put16;
using tf::put32;
using tf::put64;
using tf::put8;
void write_mode(u8 m) {
  for (u32 a = kModeByte - 4; a < kModeByte + 4; ++a) *ram(a) = static_cast<u8>(0xB0 + (a & 7));
  *ram(kModeByte) = m;
}

class Accessors : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::clear_scripts();
    accessors_stand_in::restart();
  }

  // A set-up from marked registers over the record `b` and the mode byte `m`.
  static harness::Setup setup(const Bytes& b, u8 m, std::function<void(EeContext&)> more, Spans writes = {},
                              u32 sp_value = kSp, u32 frame = 0) {
    return {.init = from_marked(sp_value, kGp,
                                [b, m, more](EeContext& c) {
                                  accessors_stand_in::rerun();
                                  std::memset(ram(kSp - 0x40), 0xCC, 0x40);
                                  tf::write_state(b);
                                  write_mode(m);
                                  if (more) more(c);
                                }),
            .memory = {{ram(kRecord), kRecordBytes}, {ram(kModeByte - 4), 8}, {ram(kSp - 0x40), 0x40}},
            .writes = std::move(writes),
            .frame = frame};
  }
};

// ---- the getters ---------------------------------------------------------------------------------------

// Each getter: its field, v1 = 0x440000, nothing stored, nothing called,
// and the charge of its budget column.
TEST_F(Accessors, TheByteGettersReadTheirFieldUnsigned) {
  const struct {
    u32 routine, field;
    u32 charge;
  } getters[] = {{kFlag37, kF37, 3}, {kStage, kStageByte, 3}, {kFlag23, kF23, 3}};
  for (const auto& g : getters) {
    for (const u8 v : {u8{0}, u8{1}, u8{2}, u8{0x81}, u8{0xFF}}) {
      SCOPED_TRACE(testing::Message() << std::hex << g.routine << " byte " << int(v));
      Bytes b = tf::filled_state();
      put8(b, g.field, v);
      const harness::Outcome o = harness::checked_run(g.routine, setup(b, 0, {}));
      EXPECT_EQ(o.ctx.gpr[v0].lo, v) << "LBU: no sign";
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
      EXPECT_EQ(o.cycles, g.charge);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(tf::state_bytes(), b);
    }
  }
}

TEST_F(Accessors, TheStageIsTwoOnlyForTwo) {
  for (const u8 v : {u8{0}, u8{1}, u8{2}, u8{3}, u8{0x82}, u8{0xFE}, u8{0xFF}}) {
    SCOPED_TRACE(int(v));
    Bytes b = tf::filled_state();
    put8(b, kStageByte, v);
    const harness::Outcome o = harness::checked_run(kStage2, setup(b, 0, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, v == 2 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 5u);
    EXPECT_EQ(tf::state_bytes(), b);
  }
}

TEST_F(Accessors, TheFlagBitsAreMaskedByA0) {
  const struct {
    u8 bits;
    u64 mask, v0;
  } cases[] = {{0x81, 0x01, 0x01}, {0x81, 0x80, 0x80}, {0x81, 0x7E, 0},          {0xFF, ~u64{0}, 0xFF},
               {0x5A, 0x100, 0},   {0x5A, 0x1FF, 0x5A}, {0x00, ~u64{0}, 0}, {0xC3, 0x0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(k.bits) << " & " << k.mask);
    Bytes b = tf::filled_state();
    put8(b, kF24, k.bits);
    const harness::Outcome o = harness::checked_run(kBits, setup(b, 0, [&k](EeContext& c) { c.gpr[a0].lo = k.mask; }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.mask);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_EQ(tf::state_bytes(), b);
  }
}

// The mask doubleword with bits on both sides of the word boundary: bit a0
// modulo 64, 0 or 1; 64 reads bit 0, 63 the top bit.
TEST_F(Accessors, TheMaskBitIsTakenModulo64) {
  const u64 masks[] = {0x8000000100040001ull, ~0x8000000100040001ull};
  const u64 bits[] = {0, 1, 17, 18, 31, 32, 33, 62, 63, 64, 65, 82, 127, 0x80000000ull, sx(0xFFFFFFC0u), ~u64{0}};
  for (const u64 mask : masks) {
    for (const u64 n : bits) {
      SCOPED_TRACE(testing::Message() << std::hex << mask << " bit " << n);
      Bytes b = tf::filled_state();
      put64(b, kMask, mask);
      const harness::Outcome o = harness::checked_run(kBit, setup(b, 0, [n](EeContext& c) { c.gpr[a0].lo = n; }));
      EXPECT_EQ(o.ctx.gpr[v0].lo, (mask >> (n & 63)) & 1);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
      EXPECT_EQ(o.ctx.gpr[a0].lo, n);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
      EXPECT_EQ(o.cycles, 7u);
      EXPECT_EQ(tf::state_bytes(), b);
    }
  }
}

// Bit 18 of the low word in place; bit 50 (18 of the high word) is not it.
TEST_F(Accessors, BitEighteenOfTheLowWordInPlace) {
  const struct {
    u64 mask, v0;
  } cases[] = {{0x40000, 0x40000}, {~u64{0}, 0x40000}, {~u64{0x40000}, 0}, {u64{0x40000} << 32, 0},
               {0x80000000ull, 0}, {0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.mask);
    Bytes b = tf::filled_state();
    put64(b, kMask, k.mask);
    const harness::Outcome o = harness::checked_run(kBit18, setup(b, 0, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x40000u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 7u);
    EXPECT_EQ(tf::state_bytes(), b);
  }
}

// Any of the 64 bits, the high word's alone included.
TEST_F(Accessors, TheMaskIsNonZeroOverAllSixtyFourBits) {
  const struct {
    u64 mask, v0;
  } cases[] = {{0, 0}, {1, 1}, {0x8000000000000000ull, 1}, {0x0000000100000000ull, 1}, {0x80000000ull, 1}, {~u64{0}, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.mask);
    Bytes b = tf::filled_state();
    put64(b, kMask, k.mask);
    const harness::Outcome o = harness::checked_run(kAny, setup(b, 0, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_EQ(tf::state_bytes(), b);
  }
}

TEST_F(Accessors, TheEmptyRoutineChangesNothing) {
  const harness::Outcome o = harness::checked_run(kNothing, setup(tf::filled_state(), 0, {}));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra}));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(tf::state_bytes(), tf::filled_state());
}

// ---- the accumulator step ---------------------------------------------------------------------------------

// What the step's frame holds: s0 at sp+0x00, ra at sp+0x10.
void expect_frame() {
  EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0)) << "s0 saved at sp+0x00";
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved at sp+0x10";
}

// The call of 0x361968 the step makes: one level down, a0 = the amount, ra
// = its return point, v0 = the whole sum (32 bits, sign-extended) whose low
// half was stored, s0 = the record. A step that ticks then runs the tick's
// replay (0x35CAF8 and 0x3AD9A8 through its flag clear and copy) and the
// tick's jump into 0x361968 at the tick's own depth, with the tick's ra.
void expect_next_call(const harness::Outcome& o, u16 acc, u64 amount, bool ticked = false) {
  ASSERT_EQ(call_targets(o), ticked ? (std::vector<u32>{kNext, kResetArrays, kCopy34, kNext}) : (std::vector<u32>{kNext}));
  EXPECT_EQ(o.calls[0].a[0], amount);
  EXPECT_EQ(o.calls[0].depth, 1u);
  ASSERT_EQ(seen.size(), ticked ? 2u : 1u);
  EXPECT_EQ(seen[0].ra, 0x3BFE30u);
  EXPECT_EQ(seen[0].v0, sx(static_cast<u32>(acc + amount)));
  EXPECT_EQ(seen[0].s0, kRecord);
  if (!ticked) return;
  EXPECT_EQ(o.calls[3].depth, 1u) << "the tick's jump, at the tick's depth";
  EXPECT_EQ(seen[1].ra, 0x3BFE48u) << "the tick's return point in the step";
  EXPECT_EQ(seen[1].s0, kRecord) << "the tick's s0 restored before its jump";
}

// The timeline a tick replays: now goes from 4 to 5, the records at 3 and at
// 5 are due (kinds 0 and 1, both skipped by the case table), the one at
// 0x400 is not; the case words of kinds 0 and 1 are the skip 0x3BFC8C.
void write_timeline() {
  tf::write_table({{0x0003, 0, 0x80000011}, {0x0005, 1, 0x80000022}, {0x0400, 1, 0x33}});
  tf::write_kinds({0x3BFC8C, 0x3BFC8C});
}
constexpr u32 kNowBefore = 4;

// The record as a tick leaves it: now + 1, the accumulator cleared, the
// flags at +0x23 and +0x37 cleared by the replay's start.
Bytes ticked(Bytes b) {
  put32(b, kNow, kNowBefore + 1);
  put16(b, kAcc, 0);
  put8(b, kF23, 0);
  put8(b, kF37, 0);
  return b;
}
const Spans kTickWrites = {{kAcc, 2}, {kNow, 4}, {kF23, 1}, {kF37, 1}};

// The tick's charge over that timeline: its head [9], the replay's head with
// 0x3BFA68 and 0x3BFA78 ([6] [3] [3] [3] [2] [7] [5] [5]), each due record's
// test, dispatch and skip ([2] [2] [3] [6] [2] [1], twice), the exit at a
// later record ([2] [2] [5]), 0x3BFB18 past two records to a later one ([5]
// [3] [5], [5] twice, [5] [3] [5]), then the tick's end [5].
constexpr u64 kTickCycles = 9 + (6 + 3 + 3 + 3 + 2 + 7 + 5 + 5) + 2 * (2 + 2 + 3 + 6 + 2 + 1) + (2 + 2 + 5) +
                            (5 + 3 + 5 + 2 * 5 + 5 + 3 + 5) + 5;

// A step from the sum `acc` by `amount` in `mode`, and the halfword it stores.
struct StepCase {
  u8 mode;
  u16 acc;
  u64 amount;
  u16 sum;
  std::string what() const {
    std::ostringstream m;
    m << "mode " << int(mode) << std::hex << " 0x" << acc << " + 0x" << amount;
    return m.str();
  }
};

TEST_F(Accessors, ModesEightAndNineAddNothing) {
  for (const u8 m : {u8{8}, u8{9}}) {
    SCOPED_TRACE(int(m));
    Bytes b = tf::filled_state();
    put16(b, kAcc, 49);
    const harness::Outcome o = harness::checked_run(kAdd, setup(b, m, [](EeContext& c) { c.gpr[a0].lo = 1; }));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.size() == 2) << "the frame's two saves only";
    EXPECT_EQ(tf::state_bytes(), b);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    expect_frame();
    // [8] [1] [3]
    EXPECT_EQ(o.cycles, 12u);
  }
}

// The sum's low 16 bits are stored; below 50 (unsigned) the step returns 1
// after 0x361968, whatever that returns.
TEST_F(Accessors, BelowFiftyTheStepReturnsOneAfterTheCall) {
  const StepCase cases[] = {
      {10, 48, 1, 49},     {7, 0, 49, 49},          {0x88, 0, 0, 0},      {0x89, 0x20, 0x11, 0x31},
      {0, 0xFFF0, 0x41, 0x31}, {0, 0xFFFF, 1, 0}, {1, 10, ~u64{0}, 9}, {2, 0x31, 0x10000, 0x31},
      {0xFF, 0x8000, 0x8000, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what());
    answers_in_turn::answers[kNext] = {{0x7777, 0}};
    Bytes b = tf::filled_state();
    put16(b, kAcc, k.acc);
    const harness::Outcome o = harness::checked_run(
        kAdd, setup(b, k.mode, [&k](EeContext& c) { c.gpr[a0].lo = k.amount; }, {{kAcc, 2}}));
    Bytes want = b;
    put16(want, kAcc, k.sum);
    EXPECT_EQ(tf::state_bytes(), want) << "the halfword alone";
    expect_next_call(o, k.acc, k.amount);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "not 0x361968's answer";
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, s0, sp, gp, ra}));
    expect_frame();
    // [8] [6] [4] [3]
    EXPECT_EQ(o.cycles, 21u);
  }
}

// At 50 and above the step calls 0x361968, then the tick 0x3BFCC0, which
// clears the accumulator and ends in 0x361968 again: the step returns that
// second answer.
TEST_F(Accessors, AtFiftyTheStepTicksAfterTheCall) {
  const StepCase cases[] = {
      {0, 49, 1, 50},     {7, 0, 50, 50},           {10, 0xFFFF, 0x33, 0x32}, {0x88, 0x30, 0x7FCF, 0x7FFF},
      {0, 0x7FFF, 1, 0x8000}, {1, 0xFFFE, 1, 0xFFFF}, {0, 0x50, sx(0xFFFFFFF0u), 0x40},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what());
    answers_in_turn::answers[kNext] = {{0x7777, 0}, {sx(0x80008888u), 0}};
    Bytes b = tf::filled_state();
    put16(b, kAcc, k.acc);
    put32(b, kNow, kNowBefore);
    const harness::Outcome o = harness::checked_run(kAdd, setup(
                                                              b, k.mode,
                                                              [&k](EeContext& c) {
                                                                c.gpr[a0].lo = k.amount;
                                                                write_timeline();
                                                              },
                                                              kTickWrites));
    EXPECT_EQ(tf::state_bytes(), ticked(b));
    u32 halfwords = 0;
    for (const harness::Span& st : o.stores) halfwords += st.addr == kAcc && st.size == 2;
    EXPECT_EQ(halfwords, 2u) << "the sum, then the tick's clear";
    expect_next_call(o, k.acc, k.amount, true);
    EXPECT_EQ(seen[0].v0 & 0xFFFF, k.sum);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80008888u)) << "the tick's answer, from its 0x361968";
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    expect_frame();
    EXPECT_EQ(rd64(kSp - 0x30), 0x3BFE48u) << "the tick's saved ra";
    // [8] [6] [4] [2], the tick, [1] [3]
    EXPECT_EQ(o.cycles, 20u + kTickCycles + 4);
  }
}

// The sum is read again after 0x361968: what the call leaves decides.
TEST_F(Accessors, TheAccumulatorIsReadAgainAfterTheCall) {
  {
    // The call leaves 0x32 in the sum of 21: the step ticks, which clears it.
    Bytes b = tf::filled_state();
    put16(b, kAcc, 20);
    put32(b, kNow, kNowBefore);
    u32 n = 0;
    answers_in_turn::by_registers[kNext] = [&n](EeContext&) -> u64 {
      if (n++ == 0) {
        wr16(kAcc, 0x32);
        return 0x7777;
      }
      return 0x6666;
    };
    const harness::Outcome o = harness::checked_run(kAdd, setup(
                                                              b, 0,
                                                              [&n](EeContext& c) {
                                                                n = 0;
                                                                c.gpr[a0].lo = 1;
                                                                write_timeline();
                                                              },
                                                              kTickWrites));
    EXPECT_EQ(rd16(kAcc), 0u) << "cleared by the tick";
    EXPECT_EQ(tf::state_bytes(), ticked(b));
    expect_next_call(o, 20, 1, true);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x6666u) << "the second answer of 0x361968";
    EXPECT_EQ(o.cycles, 20u + kTickCycles + 4);
    answers_in_turn::by_registers.clear();
  }
  {
    Bytes b = tf::filled_state();
    put16(b, kAcc, 60);
    harness::script(kNext, {.writes = {{ram(kAcc), {0x31, 0x00}}}});
    const harness::Outcome o =
        harness::checked_run(kAdd, setup(b, 0, [](EeContext& c) { c.gpr[a0].lo = 1; }, {{kAcc, 2}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.cycles, 21u);
  }
}

// Entered at the return point of 0x361968 with the frame made and s0 the
// record: the compare alone.
TEST_F(Accessors, FromTheCallsReturnPointTheCompareDecides) {
  for (const u16 acc : {u16{0}, u16{49}, u16{0xFFFF}, u16{50}}) {
    SCOPED_TRACE(acc);
    answers_in_turn::answers[kNext] = {{sx(0x80008888u), 0}};
    Bytes b = tf::filled_state();
    put16(b, kAcc, acc);
    put32(b, kNow, kNowBefore);
    const harness::Setup s = setup(
        b, 0,
        [](EeContext& c) {
          c.gpr[s0].lo = kRecord;
          c.gpr[v0].lo = 0x5555;
          wr64(kSp - 0x20, 0x0123456789ABCDEFull);
          wr64(kSp - 0x10, 0x1000);
          c.gpr[ra].lo = 0x2222;  // the saved ra is the one that returns
          write_timeline();
        },
        kTickWrites, kSp - 0x20, 0x20);
    const harness::Outcome o = harness::checked_run(kAddBack, s);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x0123456789ABCDEFull);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (acc < 50) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, 4u + 3);
      EXPECT_EQ(tf::state_bytes(), b);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80008888u)) << "0x361968's answer through the tick";
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kResetArrays, kCopy34, kNext}));
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].ra, 0x3BFE48u);
      EXPECT_EQ(o.calls[2].depth, 1u) << "the tick's jump, at the tick's depth";
      // [4] [2], the tick, [1] [3]
      EXPECT_EQ(o.cycles, 4u + 2 + kTickCycles + 4);
      EXPECT_EQ(tf::state_bytes(), ticked(b));
    }
  }
}

// Entered where the tick returns: its v0 is the step's.
TEST_F(Accessors, AfterTheTickTheStepReturnsItsValue) {
  for (const u64 r : {u64{0}, u64{1}, u64{0x8000000000000123ull}}) {
    SCOPED_TRACE(r);
    const harness::Setup s = setup(
        tf::filled_state(), 0,
        [r](EeContext& c) {
          c.gpr[v0].lo = r;
          wr64(kSp - 0x20, 0x0123456789ABCDEFull);
          wr64(kSp - 0x10, 0x1000);
          c.gpr[ra].lo = 0x2222;  // the saved ra is the one that returns
        },
        {}, kSp - 0x20, 0x20);
    const harness::Outcome o = harness::checked_run(kAddTicked, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, r);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x0123456789ABCDEFull);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, s0, sp, gp, ra}));
    EXPECT_TRUE(o.calls.empty());
    // [1] [3]
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_EQ(tf::state_bytes(), tf::filled_state());
  }
}

// ---- the flag-bit OR ------------------------------------------------------------------------------------------

// None of a0's bits set in +0x24: the OR is stored and the routine goes on
// into 0x361968 at its own depth with the caller's ra; one of them set: it
// returns the OR, storing nothing.
TEST_F(Accessors, FlagBitsAreOredInUnlessOneIsSet) {
  const struct {
    u8 bits;
    u64 a0;
  } cases[] = {{0x81, 0},    {0x81, 2},     {0x81, 0x7E},   {0x81, 1},   {0x81, 0x80},
               {0x81, 0x181}, {0x81, 0x100}, {0x81, ~u64{0x81}}, {0x00, 0}, {0x00, 0xFF},
               {0xFF, 0x100000000ull}, {0x40, sx(0x80000040u)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(k.bits) << " | " << k.a0);
    answers_in_turn::answers[kNext] = {{0x7777, 0}};
    Bytes b = tf::filled_state();
    put8(b, kF24, k.bits);
    const harness::Outcome o =
        harness::checked_run(kOrBits, setup(b, 0, [&k](EeContext& c) { c.gpr[a0].lo = k.a0; }, {{kF24, 1}}));
    const bool goes_on = (k.a0 & k.bits) == 0;
    const u64 ored = k.a0 | k.bits;
    Bytes want = b;
    if (goes_on) put8(want, kF24, static_cast<u8>(ored));
    EXPECT_EQ(tf::state_bytes(), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, goes_on ? 0x7777u : ored) << "gone on: 0x361968's answer";
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.bits);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kRecord);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    if (goes_on) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kNext}));
      EXPECT_EQ(o.calls[0].depth, 0u) << "a jump, not a call";
      EXPECT_EQ(o.calls[0].a[0], k.a0);
      EXPECT_EQ(o.calls[0].a[1], kRecord);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].ra, 0x1000u) << "the caller's ra";
      EXPECT_EQ(seen[0].v0, ored);
      EXPECT_EQ(o.stores.size(), 1u);
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(o.stores.empty());
    }
    // [6] [2], either way
    EXPECT_EQ(o.cycles, 8u);
  }
}

// ---- both flags ----------------------------------------------------------------------------------------------

TEST_F(Accessors, BothFlagsNeedTheFlagAndBitZero) {
  const struct {
    u8 flag, bits;
    u64 v0;
  } cases[] = {{0, 0xFF, 0}, {0, 0x01, 0}, {1, 0x01, 1}, {1, 0xFE, 0}, {0x80, 0x81, 1}, {2, 0x03, 1}, {0xFF, 0x00, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(k.flag) << ", " << int(k.bits));
    Bytes b = tf::filled_state();
    put8(b, kF23, k.flag);
    put8(b, kF24, k.bits);
    const harness::Outcome o = harness::checked_run(kBoth, setup(b, 0, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.flag != 0 ? 1u : harness::register_mark(a0));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, s0, sp, gp, ra}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0));
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
    EXPECT_EQ(tf::state_bytes(), b);
    // [5] 0x3BFEE8 [3] [2], then [4]; or [2] 0x3BFEA0 [4] [2] [4]
    EXPECT_EQ(o.cycles, k.flag != 0 ? 5u + 3 + 2 + 2 + 4 + 2 + 4 : 5u + 3 + 2 + 4);
  }
}

// Each call leaves the return point its entry names in ra.
TEST_F(Accessors, BothFlagsCallsReturnToTheirEntries) {
  Bytes b = tf::filled_state();
  put8(b, kF23, 1);
  put8(b, kF24, 1);
  for (const auto& [callee, ret] : {std::pair{kFlag23, kBothBack}, std::pair{kBits, kBothBits}}) {
    SCOPED_TRACE(testing::Message() << std::hex << callee);
    const first_at::Watch watch(callee);
    const harness::Outcome o = harness::checked_run(kBoth, setup(b, 0, {}));
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(first_at::ctx().gpr[ra].lo, ret);
    EXPECT_EQ(first_at::ctx().gpr[sp].lo, kSp - 0x20) << "called inside the frame";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

// Entered where each call returns, with the frame made.
TEST_F(Accessors, BothFlagsFromTheirReturnPoints) {
  const struct {
    u32 start;
    u8 bits;
    u64 v0, want;
    u32 cycles;
  } cases[] = {
      {kBothBack, 0x01, 0, 0, 2 + 4},           {kBothBack, 0x01, 0x100000000ull, 1, 2 + 2 + 4 + 2 + 4},
      {kBothBack, 0xFE, 1, 0, 2 + 2 + 4 + 2 + 4}, {kBothBits, 0x00, 0, 0, 2 + 4},
      {kBothBits, 0x00, 0x8000000000000000ull, 1, 2 + 4}, {kBothBits, 0x00, 0x80, 1, 2 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " v0 " << k.v0);
    Bytes b = tf::filled_state();
    put8(b, kF24, k.bits);
    const harness::Setup s = setup(
        b, 0,
        [&k](EeContext& c) {
          c.gpr[v0].lo = k.v0;
          wr64(kSp - 0x20, 0x0123456789ABCDEFull);
          wr64(kSp - 0x10, 0x1000);
          c.gpr[ra].lo = 0x2222;  // the saved ra is the one that returns
        },
        {}, kSp - 0x20, 0x20);
    const harness::Outcome o = harness::checked_run(k.start, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x0123456789ABCDEFull);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the family as a whole -------------------------------------------------------------------------------

constexpr u32 kFirst = 0x3BFDC8, kEnd = 0x3BFF40;

TEST_F(Accessors, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kFirst, kEnd}});
  EXPECT_EQ(mine.size() - 1, 16u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               accessors_stand_in::restart();
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[s0].lo = kRecord;
                               c.gpr[a0].lo = 0;
                               Bytes b = tf::filled_state();
                               put16(b, kAcc, 0);
                               tf::write_state(b);
                               write_mode(0);
                               wr64(kSp + 0x10, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kAcc, 2}, {kF24, 1}},
                         .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
