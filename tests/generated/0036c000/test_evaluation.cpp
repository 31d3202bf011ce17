// The evaluation of the paired records in unit 0x36C000 (with the harness
// probes): the end test 0x36F3C8, the flag bit 0x36F3F8, the levels 0x36F408
// with their divide guard, the flag halfword 0x36F570, the tie-break
// 0x36F678, the outcomes 0x36F6B8 with their jump into the overall outcome
// 0x36F860, and the tidying 0x36F8D8. The RatioEntry rows at 0x440948 are
// game data: the tests write them as fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;

// The routines are tested one at a time, but they feed each other through memory: the levels
// stored at +0x408 of each record are what the flag and outcome routines compare, and the outcome
// routine ends in the overall outcome when a finish test holds.
constexpr u32 kEndTest = 0x36F3C8, kFlagBit = 0x36F3F8, kLevels = 0x36F408, kFlags = 0x36F570, kTieBreak = 0x36F678,
              kOutcomes = 0x36F6B8, kOverall = 0x36F860, kTidy = 0x36F8D8;
constexpr u32 kRows = 0x440940;  // row i at kRows + 0x60 i, its entry j at + 8 + 0x30 j
constexpr u32 kModeBlock = 0x43B7F8;
// The state word is tested as signed, with 0 and below meaning over. The tie count and the goal
// are halfwords, while the limit is a full word.
constexpr u32 kStateWord = kGp - 0x74C0, kFlagHalf = kGp - 0x7444, kTieCount = kGp - 0x747E, kGoal = kGp - 0x7480,
              kLimit = kGp - 0x71EC, kTieMode = kGp - 0x7436, kTieByte = kGp - 0x7432, kPerIndex = kGp - 0x6A80;

class Evaluation : public UnitTest<0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // Each test starts from a fresh harness, so nothing recorded or scripted earlier can affect
    // it.
    harness::reset_run();
  }
  // The two records are passed in a0 and a1 before init runs, so a test can still replace them.
  // The writes argument names the places the routine may store to on the path under test.
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes = {}) {
    return {.init = from_marked(kSp, kGp,
                                [init = std::move(init)](EeContext& c) {
                                  c.gpr[a0].lo = kR0;
                                  c.gpr[a1].lo = kR1;
                                  init(c);
                                }),
            .memory = {{ram(kR0), 0x500}, {ram(kR1), 0x500}, {ram(kModeBlock), 0x40}},
            .writes = std::move(writes)};
  }
  // Goes through checked_run; the level test calls the harness directly instead, because it has to
  // count messages from one single run.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes = {}) {
    return harness::checked_run(start, setup(std::move(init), std::move(writes)));
  }
};

// ---- 0x36F3C8, 0x36F3F8 -----------------------------------------------------------------------

TEST_F(Evaluation, EndTestAndFlagBit) {
  // The routine leaves at the first condition that holds: R0's word is 0 at 5 cycles, R1's is 0 at
  // 8, and a state of 0 or below at 10. The words at +0x40C are tested against 0 only, so
  // 0x80000000 there does not end anything, while the same value in the state does.
  const struct {
    u32 r0, r1, state;
    u64 over, cycles;
  } cases[] = {{0, 5, 9, 1, 5},           {5, 0, 9, 1, 8},         {5, 5, 0, 1, 10},
               {5, 5, 0x80000000u, 1, 10}, {5, 5, 1, 0, 10},        {0x80000000u, 1, 0x7FFFFFFF, 0, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.r0 << " " << k.r1 << " " << k.state);
    const harness::Outcome o = run(kEndTest, [&k](EeContext&) {
      wr32(kR0 + 0x40C, k.r0);
      wr32(kR1 + 0x40C, k.r1);
      wr32(kStateWord, k.state);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.over);
    // The answer is expected in v1 as well as in v0.
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.over);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
  // 0xFFFF and 0xFFFE differ in bit 0 alone, so the other fifteen bits must be masked away.
  for (const u16 f : {0xFFFFu, 0xFFFEu, 0x0001u}) {
    const harness::Outcome o = run(kFlagBit, [f](EeContext&) { wr16(kFlagHalf, f); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, f & 1u);
    EXPECT_EQ(o.cycles, 3u);
  }
}

// ---- 0x36F408 ---------------------------------------------------------------------------------

struct Ratio {
  // active counts just when it equals 1; x is the numerator and y the denominator, both read as
  // signed words.
  u32 active, x, y;
};
void place_rows(const Ratio (&e)[2][2]) {
  // 0xC8 bytes are the 8 before the first entry plus two rows of 0x60. The filler is nonzero, so a
  // read of a word that the rows do not define disturbs the result.
  std::memset(ram(kRows), 0xCD, 0xC8);
  for (u32 i = 0; i < 2; ++i)
    for (u32 j = 0; j < 2; ++j) {
      const u32 at = kRows + 8 + 0x60 * i + 0x30 * j;
      wr32(at, e[i][j].active);
      wr32(at + 4, e[i][j].x);
      // y lies at +0xC, not next to x at +4; the word at +8 keeps the filler.
      wr32(at + 0xC, e[i][j].y);
    }
}
// The level of a row as the description computes it, in the host's arithmetic.
u16 level(const Ratio (&row)[2], u32* guards) {
  // An inactive entry leaves its ratio at 0, which lets both formulas below use the two slots
  // without asking which one was active.
  u32 ratio[2] = {0, 0};
  u32 count = 0;
  bool zero = false;
  for (u32 j = 0; j < 2; ++j) {
    if (row[j].active != 1) continue;
    ++count;
    const i32 x = static_cast<i32>(row[j].x), y = static_cast<i32>(row[j].y);
    // The zero is remembered rather than returned at once, because the division still takes place
    // and may still hit the guard. The entry {1, 0, 1} gives level 0 and one guard message.
    zero = zero || x == 0;
    // Both values are halved toward zero as signed, then used as unsigned. For x = -5 and y = 4:
    // -2 * 4096 is 0xFFFFE000, divided by 2 is 0x7FFFF000, and the low half is 0xF000.
    const u32 p = static_cast<u32>(x / 2) * 4096u, q = static_cast<u32>(y / 2);
    // Denominators of 1, 0 and -1 all halve to 0, so each of them triggers the guard.
    if (q == 0) ++*guards;
    // With a divisor of 0 the quotient is all ones, which is what the routine goes on with after
    // the guard.
    ratio[j] = q == 0 ? 0xFFFFFFFFu : p / q;
  }
  // A single ratio is cut to its low half. The sum of two wraps at 32 bits before it is halved:
  // 0x1000 + 0xFFFFFFFF is 0xFFF, and the mean is 0x7FF.
  const u32 l = count == 1 ? (ratio[0] & 0xFFFF) + (ratio[1] & 0xFFFF) : (ratio[0] + ratio[1]) >> 1;
  if (zero) return 0;
  // A level of 0 is reserved for x = 0, so a low half that happens to be 0 is raised to 1. For x =
  // 32 and y = 2, 16 * 4096 / 1 is 0x10000, whose low half is 0.
  return (l & 0xFFFF) == 0 ? 1 : static_cast<u16>(l);
}

TEST_F(Evaluation, LevelsFromTheRatioRows) {
  const Ratio off{0, 0, 0};
  const struct {
    const char* what;
    Ratio rows[2][2];
    u16 l0, l1;  // as stated or worked out by hand
  } cases[] = {
      {"no active entry gives 1", {{off, off}, {off, off}}, 1, 1},
      {"equal numerator and denominator give 4096", {{{1, 3, 3}, off}, {off, {1, 8, 8}}}, 4096, 4096},
      {"the mean of two", {{{1, 4, 2}, {1, 2, 4}}, {off, off}}, (8192 + 2048) / 2, 1},
      {"x = 0 wins over a large entry", {{{1, 0x4000, 2}, {1, 0, 9}}, {{1, 0, 1}, off}}, 0, 0},
      {"a denominator of -1", {{{1, 2, 0xFFFFFFFFu}, off}, {off, off}}, 0xFFFF, 1},
      {"a denominator of 0 beside an active entry", {{{1, 4, 4}, {1, 2, 0}}, {off, off}}, 0x7FF, 1},
      {"a denominator of 1", {{off, {1, 2, 1}}, {off, off}}, 0xFFFF, 1},
      {"a low half of 0 becomes 1", {{{1, 32, 2}, off}, {off, off}}, 1, 1},
      {"an active word of 2 counts as inactive", {{{2, 4, 2}, off}, {{1, 6, 4}, {0xFFFFFFFFu, 0, 9}}}, 1, 6144},
      {"a negative numerator", {{{1, 0xFFFFFFFBu, 4}, off}, {off, off}}, 0xF000, 1},
      // -4 halves to -2: 0xFFFFF000 / 0xFFFFFFFE is 0, and the mean (3 + 0) >> 1 is 1.
      {"a negative denominator beside a ratio of 3", {{{1, 6, 8192}, {1, 0x7FFFFFFEu, 0xFFFFFFFCu}}, {off, off}}, 1,
       1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u32 guards = 0;
    // The host model is first checked against the values worked out by hand. It also counts the
    // guards of both rows, and that count is needed for the message check below.
    EXPECT_EQ(level(k.rows[0], &guards), k.l0);
    EXPECT_EQ(level(k.rows[1], &guards), k.l1);
    harness::Setup s = setup([&k](EeContext&) { place_rows(k.rows); }, {{kR0 + 0x408, 2}, {kR1 + 0x408, 2}});
    harness::Outcome o;
    {
      testsupport::StderrCapture cap;
      // A single plain run is used here because repeated runs would print the guard messages again
      // and spoil the count.
      o = harness::run(kLevels, harness::Mode::plain, s);
      const std::vector<std::string> lines = cap.lines();
      EXPECT_EQ(lines.size(), guards);
      // Each message must come from the same guard inside the routine, with the caller's return
      // address unchanged.
      for (const std::string& l : lines) EXPECT_EQ(l, "[ee] break at 0x0036F4DC (ra 0x00001000)");
    }
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(rd16(kR0 + 0x408), k.l0);
    EXPECT_EQ(rd16(kR1 + 0x408), k.l1);
    // The runs in the other modes print the same messages, so they are captured without being
    // counted.
    testsupport::StderrCapture quiet;
    EXPECT_TRUE(harness::same_in_all_modes(kLevels, s));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a2, a3, t0, t1, t2, t3, sp, gp, a0, a1, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Evaluation, LevelsChargeTheirRowsAndEntries) {
  const Ratio off{0, 0, 0};
  const Ratio none[2][2] = {{off, off}, {off, off}};
  // With no active entry this is the fixed cost of walking two rows of two entries, and the base
  // for the sum below.
  EXPECT_EQ(run(kLevels, [&none](EeContext&) { place_rows(none); }, {{kR0 + 0x408, 2}, {kR1 + 0x408, 2}}).cycles,
            100u);
  // Each active entry adds 18; a count of 1 adds 3 at the level; a non-zero level saves 1.
  const Ratio one[2][2] = {{{1, 3, 3}, off}, {off, off}};
  EXPECT_EQ(run(kLevels, [&one](EeContext&) { place_rows(one); }, {{kR0 + 0x408, 2}, {kR1 + 0x408, 2}}).cycles,
            100u + 18 + 3 - 1);
}

// ---- 0x36F570 ---------------------------------------------------------------------------------

TEST_F(Evaluation, FlagHalfwordFromTheLevels) {
  // Equal levels give 0x20, or 0x26 when both are 0. With different levels, a smaller one of 0
  // sets bit 1, and then bit 3 if both word pairs of the larger record's row match and its
  // per-index word is 0, or else bit 4 if the larger level is below 0xCD. Bit 0 marks the state as
  // over, but just where the smaller level is nonzero.
  const struct {
    const char* what;
    u16 h0, h1;
    u32 state;
    int same_words;  // 1: row k's words +0x2C = +0x10 and +0x5C = +0x40; 2: only the first pair
    u32 per_index;    // gp-0x6A80 + 4k
    u16 f;
  } cases[] = {
      {"equal non-zero", 7, 7, 1, false, 0, 0x20},
      {"equal non-zero, state over", 7, 7, 0, false, 0, 0x21},
      {"equal zero", 0, 0, 0, false, 0, 0x26},
      {"a smaller non-zero level", 9, 3, 1, false, 0, 0},
      {"a smaller non-zero level, state over", 3, 9, 0xFFFFFFFFu, false, 0, 1},
      {"R1 at 0, R0 high", 0x1000, 0, 1, false, 0, 0x02},
      {"R1 at 0, R0 at 0xCC", 0xCC, 0, 1, false, 0, 0x12},
      {"R0 at 0, R1 at 0xCD", 0, 0xCD, 1, false, 0, 0x02},
      {"equal row words", 0, 0x1000, 1, true, 0, 0x0A},
      {"equal row words, per-index word set", 0, 5, 0, true, 1, 0x12},
      {"R0 larger with equal row words", 0x50, 0, 0, true, 0, 0x0A},
      {"equal first row words only", 0, 0x1000, 1, 2, 0, 0x02},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // This is the index of the record with the larger level, whose row is examined. For equal
    // levels it comes out as 1, which does not matter because their expected flags do not depend
    // on the rows.
    const u32 big = k.h0 > k.h1 ? 0 : 1;
    const harness::Outcome o = run(
        kFlags,
        [&k, big](EeContext&) {
          wr16(kR0 + 0x408, k.h0);
          wr16(kR1 + 0x408, k.h1);
          wr32(kStateWord, k.state);
          for (u32 i = 0; i < 2; ++i) {
            const u32 b = kRows + 0x60 * i;
            // The four words differ, so no pair matches until the case copies a value below.
            wr32(b + 0x10, 0x11), wr32(b + 0x2C, 0x22), wr32(b + 0x40, 0x33), wr32(b + 0x5C, 0x44);
            // The per-index word of the other record stays nonzero. A routine that looked at the
            // wrong index would then miss bit 3.
            wr32(kPerIndex + 4 * i, 0x99);
          }
          const u32 b = kRows + 0x60 * big;
          if (k.same_words) wr32(b + 0x2C, 0x11);
          // Both pairs must match; with the first pair alone the expected flags stay at 0x02.
          if (k.same_words == 1) wr32(b + 0x5C, 0x33);
          wr32(kPerIndex + 4 * big, k.per_index);
          // The old value has bits set that no case expects, so the routine has to replace the
          // whole halfword and not merge into it.
          wr16(kFlagHalf, 0x5A5A);
        },
        {{kFlagHalf, 2}});
    EXPECT_EQ(rd16(kFlagHalf), k.f);
    // The result is built up in registers and stored once, so a half-finished value is never seen
    // in memory.
    EXPECT_EQ(o.stores.size(), 1u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a2, a3, t0, t1, t2, t3, t4, t5, a0, a1, sp, gp, ra}));
  }
  const harness::Outcome zero = run(
      kFlags, [](EeContext&) { wr16(kR0 + 0x408, 0), wr16(kR1 + 0x408, 0), wr32(kStateWord, 1); }, {{kFlagHalf, 2}});
  EXPECT_EQ(zero.cycles, 14u);
  const harness::Outcome apart = run(
      kFlags, [](EeContext&) { wr16(kR0 + 0x408, 9), wr16(kR1 + 0x408, 3), wr32(kStateWord, 1); }, {{kFlagHalf, 2}});
  EXPECT_EQ(apart.cycles, 17u);
}

// ---- 0x36F678, 0x36F860 -----------------------------------------------------------------------

TEST_F(Evaluation, TieBreakByTheModeHalfword) {
  // H = 1 answers 1, H = 3 answers the byte as it stands, and other values answer 0. The row with
  // 0x103 shows that the whole halfword is compared, since its low byte alone would be 3.
  const struct {
    u16 h;
    u8 byte;
    u64 v0, cycles;
  } cases[] = {{1, 0xA7, 1, 6}, {2, 0xA7, 0, 9}, {3, 0xA7, 0xA7, 10}, {3, 0, 0, 10}, {0, 1, 0, 9}, {0x103, 1, 0, 9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.h);
    const harness::Outcome o = run(kTieBreak, [&k](EeContext&) {
      wr16(kTieMode, k.h);
      ram(kTieByte)[0] = k.byte;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, a0, a1, ra}));
  }
}

TEST_F(Evaluation, OverallOutcomeFromTheCounters) {
  // The code is 1 when R0's signed counter is larger, 2 when R1's is and 3 when they are equal.
  // The second byte is the leading index, taken from the tie-break on equality, and the third is
  // the inverse of its low bit: 0xA6 gives 1 and 0x81 gives 0.
  const struct {
    const char* what;
    i16 c0, c1;
    u16 h;
    u8 byte;
    u8 code, second, third;
  } cases[] = {{"R0 ahead", 5, -3, 1, 0, 1, 0, 1},          {"R1 ahead", -3, 5, 1, 0, 2, 1, 0},
               {"equal, H = 1", 4, 4, 1, 0, 3, 1, 0},       {"equal, H = 2", 4, 4, 2, 0, 3, 0, 1},
               {"equal, H = 3, byte 0xA6", 0, 0, 3, 0xA6, 3, 0xA6, 1}, {"equal, H = 3, byte 0x81", 0, 0, 3, 0x81, 3, 0x81, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    run(
        kOverall,
        [&k](EeContext&) {
          wr16(kR0 + 0x5A, static_cast<u16>(k.c0));
          wr16(kR1 + 0x5A, static_cast<u16>(k.c1));
          wr16(kTieMode, k.h);
          ram(kTieByte)[0] = k.byte;
          // Five bytes are filled around the three that are written, so a store that is too wide
          // or misplaced shows at +0x1E or +0x22.
          std::memset(ram(kModeBlock + 0x1E), 0xEE, 5);
        },
        {{kModeBlock + 0x1F, 3}});
    EXPECT_EQ(ram(kModeBlock)[0x1F], k.code);
    EXPECT_EQ(ram(kModeBlock)[0x20], k.second);
    EXPECT_EQ(ram(kModeBlock)[0x21], k.third);
    EXPECT_EQ(ram(kModeBlock)[0x1E], 0xEEu);
    EXPECT_EQ(ram(kModeBlock)[0x22], 0xEEu);
  }
}

// ---- 0x36F6B8 ---------------------------------------------------------------------------------

struct Pass {
  // Members with defaults stand between ones without, so every row spells out the values up to
  // finish; the last byte alone may be left off.
  const char* what;
  u16 h0, h1;
  i16 c0, c1;     // counters before
  u16 h = 2;      // tie mode (R0 leads on equal counters)
  u8 mode5 = 0;   // ModeBlock +0x05
  u16 n = 100;    // gp-0x7480
  u16 ties = 10;  // gp-0x747E before
  u32 limit = 0;  // gp-0x71EC
  i16 o0, o1;     // outcomes after
  i16 d0, d1;     // counters after
  bool finish;
  u8 byte = 0;  // gp-0x7432
};

TEST_F(Evaluation, OutcomesCountersAndTheFinishTest) {
  // A higher level gives its record +1 and one step on the counter. A tie steps both counters,
  // gives -1 to both and lowers the tie count. If a tie brings the leader to N, the leader gets +1
  // and the other counter takes its step only when +0x05 is set. With +0x05 set and both at N,
  // both outcomes stay -1.
  const Pass cases[] = {
      {"R0 higher", 9, 3, 0, 0, 2, 0, 100, 10, 0, 1, -1, 1, 0, false},
      {"R1 higher", 3, 9, 0, 7, 2, 0, 100, 10, 0, -1, 1, 0, 8, false},
      {"R1 higher reaches N", 3, 9, 0, 99, 2, 0, 100, 10, 0, -1, 1, 0, 100, true},
      {"a tie, R1's counter leads", 5, 5, 1, 3, 2, 0, 100, 10, 0, -1, -1, 2, 4, false},
      {"a tie on equal counters, H = 1: R1 leads", 5, 5, 3, 3, 1, 0, 4, 10, 0, -1, 1, 3, 4, true},
      {"a tie on equal counters, H = 2: R0 leads", 5, 5, 3, 3, 2, 0, 4, 10, 0, 1, -1, 4, 3, true},
      {"a tie on equal counters, H = 3, byte 0x80: R1 leads", 5, 5, 3, 3, 3, 0, 4, 10, 0, -1, 1, 3, 4, true, 0x80},
      {"a tie on equal counters, H = 3, byte 0: R0 leads", 5, 5, 3, 3, 3, 0, 4, 10, 0, 1, -1, 4, 3, true, 0},
      {"a tie with +0x05 set, N between", 0, 0, 6, 2, 2, 1, 7, 10, 0, 1, -1, 7, 3, true},
      {"a tie with +0x05 set, both at N", 0, 0, 6, 6, 2, 1, 7, 10, 0, -1, -1, 7, 7, true},
      {"a tie with +0x05 clear, both at N", 0, 0, 6, 6, 2, 0, 7, 10, 0, 1, -1, 7, 6, true},
      {"a tie count at the limit", 5, 5, 0, 0, 2, 0, 100, 6, 5, -1, -1, 1, 1, true},
      {"a tie count above the limit", 5, 5, 0, 0, 2, 0, 100, 7, 5, -1, -1, 1, 1, false},
      {"the tie count wraps from 0 to 65535", 5, 5, 0, 0, 2, 0, 100, 0, 0xFFFF, -1, -1, 1, 1, true},
      {"65535 above a limit of 65534", 5, 5, 0, 0, 2, 0, 100, 0, 0xFFFE, -1, -1, 1, 1, false},
      {"negative counters", 5, 5, -5, -2, 2, 0, 0, 10, 0, -1, -1, -4, -1, false},
      {"a tie, R0's counter below zero: R1 leads", 5, 5, -3, 2, 2, 0, 100, 10, 0, -1, -1, -2, 3, false},
      {"a tie, R1's counter below zero: R0 leads", 5, 5, 2, -3, 2, 0, 100, 10, 0, -1, -1, 3, -2, false},
      {"a tie with +0x05 set, A below N", 0, 0, 3, 2, 2, 1, 7, 10, 0, -1, -1, 4, 3, false},
      {"a tie with +0x05 set, A at N, O below zero", 0, 0, 8, -5, 2, 1, 7, 10, 0, 1, -1, 9, -4, true},
      {"a tie, N with the top bit", 0, 0, 3, 2, 2, 0, 0x8000, 10, 0, -1, -1, 4, 3, false},
      {"a limit below zero", 9, 3, 0, 0, 2, 0, 100, 10, 0xFFFFFFFFu, 1, -1, 1, 0, false},
  };
  for (const Pass& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        kOutcomes,
        [&k](EeContext&) {
          wr16(kR0 + 0x408, k.h0), wr16(kR1 + 0x408, k.h1);
          wr16(kR0 + 0x5A, static_cast<u16>(k.c0)), wr16(kR1 + 0x5A, static_cast<u16>(k.c1));
          // 0x7777 is neither 1 nor -1, so an outcome that was not stored would be noticed.
          wr16(kR0 + 0xB4, 0x7777), wr16(kR1 + 0xB4, 0x7777);
          wr16(kTieMode, k.h);
          ram(kTieByte)[0] = k.byte;
          ram(kModeBlock)[5] = k.mode5;
          // N is read as unsigned: 0x8000 is 32768, and counters of 4 and 3 stay below it. The
          // counters themselves are signed.
          wr16(kGoal, k.n);
          wr16(kTieCount, k.ties);
          // The tie count is zero-extended and compared with this signed word; at or below it the
          // run finishes. So 65535 finishes at a limit of 65535 but not at 65534, and 10 stays
          // above -1.
          wr32(kLimit, k.limit);
          // The filler shows whether the overall outcome was reached, as that routine overwrites
          // these bytes with codes from 1 to 3.
          std::memset(ram(kModeBlock + 0x1F), 0xEE, 3);
        },
        {{kR0 + 0x5A, 2}, {kR1 + 0x5A, 2}, {kR0 + 0xB4, 2}, {kR1 + 0xB4, 2}, {kTieCount, 2}, {kModeBlock + 0x1F, 3}});
    EXPECT_EQ(static_cast<i16>(rd16(kR0 + 0xB4)), k.o0);
    EXPECT_EQ(static_cast<i16>(rd16(kR1 + 0xB4)), k.o1);
    EXPECT_EQ(static_cast<i16>(rd16(kR0 + 0x5A)), k.d0);
    EXPECT_EQ(static_cast<i16>(rd16(kR1 + 0x5A)), k.d1);
    const bool tie = k.h0 == k.h1;
    // The cast repeats the 16-bit wrap, in which 0 - 1 becomes 65535. Without a tie the count must
    // be untouched.
    EXPECT_EQ(rd16(kTieCount), tie ? static_cast<u16>(k.ties - 1) : k.ties);
    if (k.finish) {
      // The code must agree with the counters after this pass, not with the ones it started from.
      EXPECT_EQ(ram(kModeBlock)[0x1F], k.d0 > k.d1 ? 1u : k.d0 < k.d1 ? 2u : 3u);
    } else {
      EXPECT_EQ(ram(kModeBlock)[0x1F], 0xEEu);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x1111111111111111ull * 2);  // kept (the mark of r16)
  }
  // The higher R0 without a finish, through each of the three finish tests.
  const Pass& first = cases[0];
  const harness::Outcome o = run(
      kOutcomes,
      [&first](EeContext&) {
        wr16(kR0 + 0x408, first.h0), wr16(kR1 + 0x408, first.h1);
        wr16(kR0 + 0x5A, 0), wr16(kR1 + 0x5A, 0);
        wr16(kGoal, 100), wr16(kTieCount, 10), wr32(kLimit, 0);
      },
      {{kR0 + 0x5A, 2}, {kR1 + 0xB4, 2}, {kR0 + 0xB4, 2}});
  // The parts add up to 35 cycles for a pass on which every finish test is tried and fails.
  EXPECT_EQ(o.cycles, 11u + 7 + 5 + 4 + 3 + 5);
}

// ---- 0x36F8D8 ---------------------------------------------------------------------------------

TEST_F(Evaluation, TidyDropsThePendingRecordOnlyWhenAllThreeHold) {
  // The pending word and the record's +0xC0 both point at this catalog record, so its byte +0x18
  // is the source to be copied.
  const u32 cat = object_records::catalog::record(7);
  // The three conditions are tested in this order, and each one that fails leaves two cycles
  // earlier than the next: a pending word, a zero at +0x12F and a nonzero byte at +0x4D2. The
  // value 0x80 shows that the whole last byte counts and not just bit 0.
  const struct {
    u32 pending;
    u8 b12f, b4d2;
    bool acts;
    u64 cycles;
    u8 b18 = 0xF3;  // the CatalogRecord's byte +0x18
  } cases[] = {{0, 0, 1, false, 5},
               {cat, 1, 1, false, 7},
               {cat, 0, 0, false, 9},
               {cat, 0, 0x80, true, 11},
               {cat, 0, 1, true, 11, 0x73}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.pending << " " << int{k.b12f} << " " << int{k.b4d2});
    const harness::Outcome o = run(
        kTidy,
        [&k, cat](EeContext&) {
          wr32(kR0 + 0x188, k.pending);
          ram(kR0)[0x12F] = k.b12f;
          ram(kR0)[0x4D2] = k.b4d2;
          wr32(kR0 + 0xC0, cat);
          ram(cat)[0x18] = k.b18;
          // This marker must survive whenever the routine does not act.
          wr16(kR0 + 0x178, 0x1234);
        },
        {{kR0 + 0x188, 4}, {kR0 + 0x178, 2}});
    EXPECT_EQ(rd32(kR0 + 0x188), k.acts ? 0u : k.pending);
    // The byte is widened without its sign, so 0xF3 must arrive as 0x00F3.
    EXPECT_EQ(rd16(kR0 + 0x178), k.acts ? k.b18 : 0x1234u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep ------------------------------------------------------------------------

TEST_F(Evaluation, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         std::memset(ram(kR0), 0, 0x500);
                         std::memset(ram(kR1), 0, 0x500);
                         // With the rows cleared no entry is active, so the level loops run
                         // through without dividing unless they are entered past that test.
                         std::memset(ram(kRows), 0, 0xC8);
                         // Entries beyond a prologue reload ra from the frame, so the return
                         // address must already lie at the offsets their epilogues use.
                         for (const u32 at : {0x00u, 0x20u}) wr64(kSp + at, 0x1000);  // ra in the frames
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kR0;
                         c.gpr[a1].lo = kR1;
                         // These registers hold record addresses in the middle of the routines, so
                         // they must point at a mapped record when the prologue is skipped.
                         for (const u32 r : {s0, s1, t5, t6}) c.gpr[r].lo = kR0;
                         c.gpr[s2].lo = 1;
                         // s3 and t2 stand for the row pointer and start at the first entry of row
                         // 0, which lies 8 bytes into the table.
                         c.gpr[s3].lo = kRows + 8;
                         c.gpr[t1].lo = kSp;
                         c.gpr[t2].lo = kRows + 8;
                         c.gpr[t0].lo = 0;
                       },
                   .max_dispatches = 1000,
                   .writes = {{kR0 + 0x408, 2}, {kR1 + 0x408, 2}, {kR0 + 0x5A, 2}, {kR1 + 0x5A, 2}, {kR0 + 0xB4, 2},
                              {kR1 + 0xB4, 2}, {kR0 + 0x178, 2}, {kR0 + 0x188, 4}, {kFlagHalf, 2}, {kTieCount, 2},
                              {kModeBlock + 0x1F, 3}},
                   .frame = 0x70};
  const std::vector<u32> mine = harness::entries_in<M>({{kEndTest, 0x36F918}});
  // The fixed count guards against a sweep that quietly covers fewer entries; as the list has one
  // extra element, 1 is taken off.
  EXPECT_EQ(mine.size() - 1, 12u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
