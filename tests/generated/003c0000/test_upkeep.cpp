// The per-side panel upkeep of unit 0x3C0000 (with the harness probes): the
// regeneration step 0x3C1900, the counter reset and scoring 0x3C1A78 with
// the pair scan of unit 0x3CC000 real over a fixture pair table, and the
// run-down of both sides 0x3C1B38. The state word (0x36E158), the pause bit
// (0x3A9698) and the side kind (0x3AE3C0) answer in turn; the panel and
// side records are the fixtures of items_fixtures.h.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003c0000/items_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(0036c000)
ANSWERS_IN_TURN_UNIT(003a8000)
ANSWERS_IN_TURN_UNIT(003ac000)

namespace {

using namespace unit_test;
using namespace items_fixtures;
using L = kit::UnitInfo<0x3C0000>;
using Call = return_addresses::Call;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kRegen = 0x3C1900, kScore = 0x3C1A78, kRunDown = 0x3C1B38, kEnd = 0x3C1C90;
constexpr u32 kState = 0x36E158, kPauseBit = 0x3A9698, kKind = 0x3AE3C0, kPairScan = 0x3CF278;
// Both pause words are addressed relative to gp, so they move with kGp: with 0x600000 they lie at
// 0x5F8DF0 and 0x5F8DF4. They are outside the panel and side fixtures, which is why setup() has to
// clear them itself.
constexpr u32 kPauseA = kGp - 0x7210, kPauseB = kGp - 0x720C;
// The table is 76 packed records of 5 bytes, 380 bytes in all. The tests that reach the pair scan
// write all 76, because a record left over from another case could match and change the score.
constexpr u32 kPairTable = 0x5207F0, kPairCount = 76;

// Rates / 6000 toward zero, on the host.
u32 plus_rate(u32 value, u32 rate) { return value + static_cast<u32>(static_cast<i32>(rate) / 6000); }
// The sum limited to the maximum (signed), as both slots limit it.
u32 limited(u32 sum, u32 max) { return static_cast<i32>(sum) > static_cast<i32>(max) ? max : sum; }

// The fixture shared by the tests. Its helpers depend on an order: answer() fills the queues
// before the run, and the init made by setup() rewinds them when the run starts.
class Upkeep : public answers_in_turn::Test {
 protected:
  // Replaces whatever an earlier case queued for this target. Without the clear, a loop over cases
  // would append to the old list and the next run would be answered with the first case's values.
  static void answer(u32 target, std::vector<u64> v0s) {
    auto& a = answers_in_turn::answers[target];
    a.clear();
    for (u64 v : v0s) a.push_back({v, 0});
  }

  // Builds the start state in a fixed order: answers rewound, both fixtures filled, pause words
  // cleared, then `more`. Since `more` comes last, a case can override anything before it,
  // including the pause words. The three regions are listed twice, by host pointer under memory
  // and by guest address under writes.
  static harness::Setup setup(std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  // Rewinding belongs in the init and not in answer(), because one
                                  // Setup may be run several times, as the scoring test does; each
                                  // run must start at the first answer again.
                                  answers_in_turn::restart();
                                  fill_panels();
                                  fill_sides();
                                  wr32(kPauseA, 0);
                                  wr32(kPauseB, 0);
                                  more(c);
                                }),
            .memory = {{ram(kPanels), kPanelBytes}, {ram(side_record(0)), kSideBytes}, {ram(side_record(1)), kSideBytes}},
            .writes = {{kPanels, kPanelBytes}, {side_record(0), kSideBytes}, {side_record(1), kSideBytes}}};
  }  // 0x3C1900 on side 1 with the slots `slots` sets: the selected record's
  // +0x0C and +0x10 from the side's regeneration, the other's +0x0C one up.
  static void expect_regen_on(const std::function<void(EeContext&)>& slots, u32 selected, u32 other) {
    SCOPED_TRACE("0x3C1900");
    answer(kState, {1});
    answer(kPauseBit, {0});
    answer(kKind, {0});
    // The rates give 40 + 12000 / 6000 = 42 for the selected slot and 7 + 6000 / 6000 = 8 for the
    // other, both below their maxima of 500 and 9. The halfword at +0xD2 must be zero, otherwise
    // the selected slot would wait. `slots` also has to put side 1 into a0.
    harness::checked_run(kRegen, setup([&](EeContext& c) {
                           slots(c);
                           wr16(side_record(1) + 0xD2, 0);
                           wr32(side_record(1) + 0x3F4, 40), wr32(side_record(1) + 0x3F8, 500);
                           wr32(side_record(1) + 0x3FC, 12000);
                           wr32(other + 0x0C, 7), wr32(other + 0x10, 9), wr32(other + 0x14, 6000);
                         }));
    EXPECT_EQ(rd32(side_record(1) + 0x3F4), 42u);
    EXPECT_EQ(rd32(selected + 0x0C), 42u);
    EXPECT_EQ(rd32(selected + 0x10), 500u);
    EXPECT_EQ(rd32(other + 0x0C), 8u);
  }


  // Reduces the call log to its targets in call order, so that a test can check both which calls
  // were made and which were skipped.
  static std::vector<u32> targets(const harness::Outcome& o) {
    std::vector<u32> t;
    for (const auto& k : o.calls) t.push_back(k.target);
    return t;
  }
};

// ---- 0x3C1900 the regeneration step ----------------------------------------------------------------------

struct Slot {
  u32 cur, max, rate;
};

// The step runs only when the state word is exactly 1, both pause words are zero and the pause bit
// is zero. The state is compared as a full 64-bit value: 0x100000001 has a low word of 1 and still
// stops the step.
TEST_F(Upkeep, RegenerationWaitsForTheStateWordAndEveryPause) {
  const struct {
    const char* what;
    u64 state;
    u32 pause_a, pause_b;
    u64 pause_bit;
    u64 cycles;
  } cases[] = {
      {"state 0", 0, 0, 0, 0, 9 + 10},
      {"state 2", 2, 0, 0, 0, 9 + 10},
      {"state 1 in the upper word too", 0x100000001ull, 0, 0, 0, 9 + 10},
      {"the first pause word", 1, 0x80000000u, 0, 0, 9 + 12},
      {"the first pause word with the second", 1, 1, 1, 0, 9 + 12},
      {"the second pause word", 1, 0, 0x00010000u, 0, 9 + 14},
      {"the pause bit", 1, 0, 0, 1, 9 + 11 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer(kState, {k.state});
    answer(kPauseBit, {k.pause_bit});
    answer(kKind, {0});
    // A rate of 600000 is a step of 100, so an unchanged record cannot be explained by a quotient
    // that rounds to zero.
    const harness::Outcome o = harness::checked_run(kRegen, setup([&k](EeContext& c) {
                                                      c.gpr[a0].lo = 0;
                                                      wr32(kPauseA, k.pause_a);
                                                      wr32(kPauseB, k.pause_b);
                                                      wr32(side_record(0) + 0x3FC, 600000);
                                                      wr32(panel(0, 1) + 0x14, 600000);
                                                    }));
    EXPECT_EQ(o.cycles, k.cycles);
    // The expected image is the fill pattern plus the one word the case wrote itself. Comparing
    // the whole region also catches writes to records the step has no business with.
    Image want = filled_panels();
    want.word(panel(0, 1) + 0x14, 600000);
    EXPECT_TRUE(same_bytes(panels(), want)) << "no panel byte changes";
    Image s0 = filled_side(0);
    s0.word(side_record(0) + 0x3FC, 600000);
    EXPECT_TRUE(same_bytes(side_bytes(0), s0));
    EXPECT_TRUE(same_bytes(side_bytes(1), filled_side(1)));
    // The state is asked first and the pause words are read next, so a nonzero pause word ends the
    // step before the pause bit is asked. Only a case that passes both gets a second call.
    const std::vector<u32> want_calls =
        k.state != 1 || k.pause_a || k.pause_b ? std::vector<u32>{kState} : std::vector<u32>{kState, kPauseBit};
    EXPECT_EQ(targets(o), want_calls);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, at, ra, k0, k1}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The selected slot is stepped in the side record, from +0x3F4, +0x3F8 and +0x3FC, and the result
// is copied to its panel record. The other slot is stepped in its panel record directly. The limit
// is an upper one only: 0 with rate 0x80000000 goes to -357913 and stays there.
TEST_F(Upkeep, RegenerationAddsRateOver6000TowardZeroUpToTheMaximum) {
  const struct {
    const char* what;
    u32 side, sel, oth;
    u64 kind;
    u16 hold;  // +0xD2
    Slot own;  // the side record's copy of the selected slot
    Slot other;
    u64 tail;  // the charge from the kind's return
  } cases[] = {
      {"a rate below 6000 adds nothing", 0, 0, 1, 0, 0, {100, 500, 5999}, {100, 500, 5999}, 62},
      {"6000 adds one", 0, 0, 1, 0, 0, {100, 500, 6000}, {100, 500, 12000}, 62},
      {"negative rates lower, toward zero", 0, 1, 0, 0, 0, {100, 500, 0xFFFFE890u}, {100, 500, 0xFFFFD11Fu}, 62},
      {"-5999 adds nothing", 1, 0, 1, 0, 0, {7, 500, 0xFFFFE891u}, {7, 500, 0xFFFFE891u}, 62},
      {"the sum equal to the maximum stays", 1, 1, 0, 0, 0, {499, 500, 6001}, {499, 500, 6001}, 62},
      {"above the maximum: the maximum", 0, 0, 1, 0, 0, {500, 500, 6000}, {500, 500, 0x7FFFFFFF}, 63},
      {"negative maxima, signed", 1, 0, 1, 0, 0, {0xFFFFFF00u, 0xFFFFFF80u, 0x7FFFFFFF}, {0xFFFFFF00u, 0xFFFFFF80u, 0x7FFFFFFF},
       63},
      {"the largest negative rate", 0, 1, 0, 0, 0, {0, 10, 0x80000000u}, {0, 10, 0x80000000u}, 62},
      {"a side kind: the selected slot waits", 0, 0, 1, 0xFFFFFFFFFFFFFFFFull, 0, {100, 500, 60000}, {100, 500, 60000}, 46},
      {"+0xD2 held: the selected slot waits", 1, 1, 0, 0, 0x8000, {100, 500, 60000}, {100, 500, 60000}, 48},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer(kState, {1});
    answer(kPauseBit, {0});
    answer(kKind, {k.kind});
    const u32 r = side_record(k.side);
    // Only the other slot's panel record receives values. The selected panel record keeps its fill
    // pattern, so the current value and maximum found there afterwards must have come from the
    // side record.
    const auto init = [&k, r](EeContext& c) {
      c.gpr[a0].lo = k.side;
      wr16(r + 0x00, static_cast<u16>(k.sel));
      wr16(r + 0x02, static_cast<u16>(k.oth));
      wr16(r + 0xD2, k.hold);
      wr32(r + 0x3F4, k.own.cur);
      wr32(r + 0x3F8, k.own.max);
      wr32(r + 0x3FC, k.own.rate);
      wr32(panel(k.side, k.oth) + 0x0C, k.other.cur);
      wr32(panel(k.side, k.oth) + 0x10, k.other.max);
      wr32(panel(k.side, k.oth) + 0x14, k.other.rate);
    };
    const harness::Outcome o = harness::checked_run(kRegen, setup(init));
    // The first three terms are the charges up to the returns of the three calls: state, pause bit
    // and kind. The tail is the rest, which depends on whether the selected slot steps and whether
    // a limit is applied.
    EXPECT_EQ(o.cycles, 9u + 11 + 11 + k.tail);

    // A nonzero kind or a nonzero +0xD2 holds back only the selected slot's step. Its unchanged
    // value and maximum are still copied to the panel, and the other slot still regenerates, so
    // the image below patches all of these in every case.
    const bool own_step = k.kind == 0 && k.hold == 0;
    const u32 own_cur = own_step ? limited(plus_rate(k.own.cur, k.own.rate), k.own.max) : k.own.cur;
    Image side = filled_side(k.side);
    // The slot numbers are halfwords stored low byte first. They are 0 or 1 here, so the high
    // bytes are zero.
    side.b[0] = static_cast<u8>(k.sel), side.b[1] = 0, side.b[2] = static_cast<u8>(k.oth), side.b[3] = 0;
    side.byte(r + 0xD2, static_cast<u8>(k.hold)), side.byte(r + 0xD3, static_cast<u8>(k.hold >> 8));
    side.word(r + 0x3F4, own_cur);
    side.word(r + 0x3F8, k.own.max);
    side.word(r + 0x3FC, k.own.rate);
    EXPECT_TRUE(same_bytes(side_bytes(k.side), side));
    EXPECT_TRUE(same_bytes(side_bytes(1 - k.side), filled_side(1 - k.side)));

    Image p = filled_panels();
    p.word(panel(k.side, k.sel) + 0x0C, own_cur);
    p.word(panel(k.side, k.sel) + 0x10, k.own.max);
    p.word(panel(k.side, k.oth) + 0x0C, limited(plus_rate(k.other.cur, k.other.rate), k.other.max));
    p.word(panel(k.side, k.oth) + 0x10, k.other.max);
    p.word(panel(k.side, k.oth) + 0x14, k.other.rate);
    EXPECT_TRUE(same_bytes(panels(), p));

    ASSERT_EQ(targets(o), (std::vector<u32>{kState, kPauseBit, kKind}));
    EXPECT_EQ(o.calls[2].a[0], r) << "the side record to the kind";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The list names the registers that may differ after the run; a0 is among them and ends as
    // 0x30 although it entered as the side. sp is listed too, which is why it has its own check
    // just above.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, t1, t2, at, ra, k0, k1}));
    // The other slot's division is the last one, so its results remain in LO and HI. For a rate of
    // -12001 the quotient is -2 and the remainder -1, both sign-extended to 64 bits.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(static_cast<i32>(k.other.rate) / 6000)))
        << "LO: the other slot's quotient";
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<i32>(k.other.rate) % 6000)))
        << "HI: the other slot's remainder, with the rate's sign";
    EXPECT_EQ(o.ctx.lo.hi, sx(0x30 * k.sel)) << "LO1: 0x30 sel";
    // The registers the copies and the other slot's step leave.
    const u32 sum = plus_rate(k.other.cur, k.other.rate);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x30u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, r) << "a1 = R";
    EXPECT_EQ(o.ctx.gpr[t0].lo, 6000u);
    EXPECT_EQ(o.ctx.gpr[t1].lo, sx(own_cur)) << "t1: the selected current value";
    EXPECT_EQ(o.ctx.gpr[a3].lo, sx(k.own.max)) << "a3: the selected maximum";
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.other.max)) << "v0: the other slot's maximum";
    EXPECT_EQ(o.ctx.gpr[v1].lo, static_cast<i32>(sum) > static_cast<i32>(k.other.max) ? 1u : 0u)
        << "v1: the sum above the maximum";
  }
}

// ---- 0x3C1A78 the counter reset and the score ---------------------------------------------------------------

struct Pair {
  u8 item_a, mask_a, item_b, mask_b;
  i8 effect;
};

// The pair scan as its own description gives it, on the host.
u32 host_score(const std::vector<Pair>& table, u8 ia, u8 va, u8 ib, u8 vb) {
  // The value starts at 300 and moves by 60 for each matching record. Item 34 in the table matches
  // any item, and the variant picks a bit of the mask. The shift needs a small variant; the
  // callers here pass 2 and 3.
  u32 value = 300;
  for (const Pair& p : table) {
    const bool a = (p.item_a == 34 || p.item_a == ia) && ((p.mask_a >> va) & 1);
    const bool b = (p.item_b == 34 || p.item_b == ib) && ((p.mask_b >> vb) & 1);
    if (!a || !b) continue;
    if (p.effect == -1) value -= 60;
    if (p.effect == 1) value += 60;
    // This effect clears the value but does not end the scan, so records further down still count
    // from zero.
    if (p.effect == -9) value = 0;
  }
  return value;
}

// 76 records: most name item 31, which no case uses; the few that match tell
// the item, the variant and the side of the pair apart.
std::vector<Pair> pair_table() {
  // The filler has full masks and a raising effect on purpose: if the scan matched one wrongly,
  // the score would be off by 60 or more.
  std::vector<Pair> t(kPairCount, Pair{31, 0xFF, 31, 0xFF, 1});
  t[0] = {5, 1 << 2, 9, 1 << 3, 1};     // A = 5 variant 2, B = 9 variant 3
  t[3] = {34, 0xFF, 9, 1 << 3, -1};     // any A
  t[10] = {5, 1 << 2, 34, 0xFF, 1};     // any B
  t[11] = {5, 1 << 1, 9, 0xFF, 1};      // A's variant 1 only
  t[20] = {9, 0xFF, 5, 0xFF, 1};        // the pair the other way round
  t[30] = {5, 0xFF, 9, 1 << 2, 1};      // B's variant 2 only
  t[40] = {0x105 & 0xFF, 0xFF, 9, 0xFF, 1};
  t[75] = {5, 0xFF, 0x09, 0xFF, 1};     // the last record counts
  return t;
}

// The other slot's counter becomes 100 whatever it held, even a negative number. The selected
// counter is compared as signed with 120: below that it stays as it is, from 120 on it is replaced
// by the score.
TEST_F(Upkeep, TheOtherCounterIsAlways100AndTheSelectedOneScoredFrom120) {
  const std::vector<Pair> table = pair_table();
  const struct {
    const char* what;
    u32 side, sel, oth;
    u32 counter;  // the selected slot's
  } cases[] = {
      {"119 only resets the other", 0, 0, 1, 119},
      {"a negative counter", 1, 1, 0, 0x80000000u},
      {"120 is scored", 0, 1, 0, 120},
      {"the largest counter is scored", 1, 0, 1, 0x7FFFFFFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 r = side_record(k.side);
    const u32 sel_p = panel(k.side, k.sel), oth_p = panel(k.side, k.oth);
    const auto init = [&](EeContext& c) {
      c.gpr[a0].lo = k.side;
      for (u32 i = 0; i < kPairCount; ++i) {
        const Pair& p = table[i];
        // The record is built byte by byte in the order the guest table has it: item A, mask A,
        // item B, mask B, effect. The effect is cast so that -1 is stored as 0xFF.
        const u8 rec[5] = {p.item_a, p.mask_a, p.item_b, p.mask_b, static_cast<u8>(p.effect)};
        std::memcpy(ram(kPairTable + 5 * i), rec, 5);
      }
      wr16(r + 0x00, static_cast<u16>(k.sel));
      wr16(r + 0x02, static_cast<u16>(k.oth));
      wr32(sel_p + 0x00, 0x12345605);  // item A 5: only the low byte counts
      wr32(sel_p + 0x04, 0xFFFFFF02);  // variant A 2
      wr32(oth_p + 0x00, 0xABCDEF09);  // item B 9
      wr32(oth_p + 0x04, 0x00000103);  // variant B 3
      wr32(sel_p + 0x28, k.counter);
      wr32(oth_p + 0x28, 0x80000001);
    };
    harness::Setup s = setup(init);
    const harness::Outcome o = harness::checked_run(kScore, s);
    const bool scored = static_cast<i32>(k.counter) >= 120;
    Image p = filled_panels();
    p.word(sel_p + 0x00, 0x12345605), p.word(sel_p + 0x04, 0xFFFFFF02);
    p.word(oth_p + 0x00, 0xABCDEF09), p.word(oth_p + 0x04, 0x00000103);
    p.word(oth_p + 0x28, 100);
    // Item A and variant A come from the selected slot, item B and variant B from the other one,
    // so swapping the slots would give a different score.
    p.word(sel_p + 0x28, scored ? host_score(table, 5, 2, 9, 3) : k.counter);
    EXPECT_TRUE(same_bytes(panels(), p));
    EXPECT_TRUE(same_bytes(side_bytes(1 - k.side), filled_side(1 - k.side)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (!scored) {
      EXPECT_EQ(o.cycles, 31u);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.counter));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "v0 = counter < 120";
      EXPECT_EQ(o.ctx.lo.lo, 0x30u * k.oth) << "LO ends with 0x30 oth";
      // This is the selected record's byte offset from kPanels: a record takes 0x30 bytes and a
      // side 0x60. Side 1 with slot 1, for example, gives 0x90.
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0x30u * k.sel + 0x60 * k.side) << "a1 = 0x30 sel + 0x60 side";
      EXPECT_EQ(o.ctx.gpr[a2].lo, k.sel) << "a2 = sel";
      EXPECT_EQ(o.ctx.gpr[t0].lo, 100u);
      EXPECT_EQ(o.ctx.gpr[t1].lo, kPanels);
      EXPECT_EQ(o.ctx.gpr[t2].lo, 0x30u * k.sel);
      continue;
    }
    // Records 0, 10, 40 and 75 raise the value and record 3 lowers it, which makes 480. Records
    // 11, 20 and 30 miss by a variant bit or by the order of the items. The sum is written out so
    // that an error in host_score cannot hide behind itself.
    EXPECT_EQ(host_score(table, 5, 2, 9, 3), 300u + 60 - 60 + 60 + 60 + 60) << "the fixture's own sum";
    // Counts only the cycles charged inside the routine's own address range, leaving out the pair
    // scan, which runs for real here. The same Setup then runs once more to log the scan's return
    // address and its first two arguments.
    EXPECT_EQ(harness::own_cycles(kScore, kScore, 0x3C1B38, s).own, 42u + 5);
    (void)return_addresses::watched_run(kScore, {kPairScan}, s);
    EXPECT_EQ(return_addresses::log(), (std::vector<Call>{{kPairScan, 0x3C1B20, 5, 2}}));
  }
}

// The score replaces the counter: a pair table that zeroes the value, then adds.
TEST_F(Upkeep, TheScoreIsWhatThePairScanReturns) {
  std::vector<Pair> table(kPairCount, Pair{31, 0xFF, 31, 0xFF, 1});
  // Record 2 sets the value to 0, record 50 adds 60 and record 51 has effect 0 and changes
  // nothing. The result is 60, with no trace of the starting 300 or of the old counter, 121.
  table[2] = {5, 0xFF, 9, 0xFF, -9};
  table[50] = {34, 0xFF, 34, 0xFF, 1};
  table[51] = {34, 0xFF, 34, 0xFF, 0};
  const auto init = [&](EeContext& c) {
    c.gpr[a0].lo = 1;
    for (u32 i = 0; i < kPairCount; ++i) {
      const u8 rec[5] = {table[i].item_a, table[i].mask_a, table[i].item_b, table[i].mask_b,
                         static_cast<u8>(table[i].effect)};
      std::memcpy(ram(kPairTable + 5 * i), rec, 5);
    }
    wr16(side_record(1), 0);
    wr16(side_record(1) + 2, 1);
    wr32(panel(1, 0), 5), wr32(panel(1, 0) + 4, 0);
    wr32(panel(1, 1), 9), wr32(panel(1, 1) + 4, 4);
    wr32(panel(1, 0) + 0x28, 121);
  };
  harness::checked_run(kScore, setup(init));
  EXPECT_EQ(rd32(panel(1, 0) + 0x28), 60u);
  EXPECT_EQ(rd32(panel(1, 1) + 0x28), 100u);
  // Side 0's counter must still hold its fill pattern, put together here low byte first, since the
  // routine was called for side 1 alone.
  EXPECT_EQ(rd32(panel(0, 0) + 0x28), static_cast<u32>(panel_byte(0x28)) | panel_byte(0x29) << 8 |
                                           panel_byte(0x2A) << 16 | static_cast<u32>(panel_byte(0x2B)) << 24);
}

// The four bytes reach the pair scan as unsigned bytes: with the top bit
// set, a sign-extending load would hand on 0xFFFF...85. a0/a1 come from the
// log; a2/a3 are read as the scan is reached, before it masks them.
u64 g_scan_a2 = 0, g_scan_a3 = 0;
// The hook is a plain function pointer and cannot capture anything, so the recorded arguments and
// the previous hook live in globals.
void (*g_scan_previous)(EeContext&, u32) = nullptr;
// Records the arguments when the scan's address comes up and hands every address on to the
// previous hook, so the probing that was installed before goes on working.
void scan_probe(EeContext& c, u32 a) {
  if (a == kPairScan) g_scan_a2 = c.gpr[a2].lo, g_scan_a3 = c.gpr[a3].lo;
  g_scan_previous(c, a);
}

// Each fixture word has nonzero upper bytes around the byte under test. A word load would
// therefore show as clearly as a sign-extending one.
TEST_F(Upkeep, TheItemBytesReachThePairScanUnsigned) {
  const struct {
    u8 item_a, variant_a, item_b, variant_b;
  } cases[] = {{0x85, 0x82, 0x89, 0x83}, {0xFF, 0x80, 0x80, 0xFF}, {0x7F, 0x01, 0x7E, 0x02}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "A 0x" << +k.item_a << "/0x" << +k.variant_a << ", B 0x"
                                    << +k.item_b << "/0x" << +k.variant_b);
    const auto init = [&](EeContext& c) {
      c.gpr[a0].lo = 0;
      for (u32 i = 0; i < kPairCount; ++i) {
        const u8 rec[5] = {31, 0xFF, 31, 0xFF, 1};  // no pair matches: the start value
        std::memcpy(ram(kPairTable + 5 * i), rec, 5);
      }
      wr16(side_record(0), 1), wr16(side_record(0) + 2, 0);
      wr32(panel(0, 1) + 0x00, 0xA5B6C700u | k.item_a);
      wr32(panel(0, 1) + 0x04, 0x91D2E300u | k.variant_a);
      wr32(panel(0, 0) + 0x00, 0xC4D5E600u | k.item_b);
      wr32(panel(0, 0) + 0x04, 0xB3A29100u | k.variant_b);
      // The counter has to be 120 or more, otherwise the routine returns before it reaches the
      // scan and nothing is recorded.
      wr32(panel(0, 1) + 0x28, 0x7FFFFFFF);
    };
    harness::Setup s = setup(init);
    // No byte argument can equal 0xDEAD, so the comparisons fail if the scan is never reached.
    g_scan_a2 = g_scan_a3 = 0xDEAD;
    // The previous hook must be saved before the probe is installed, because scan_probe calls it
    // without a check. It is put back right after the run so that the next case does not chain the
    // probe to itself.
    g_scan_previous = kit::probe_hook;
    kit::probe_hook = &scan_probe;
    (void)return_addresses::watched_run(kScore, {kPairScan}, s);
    kit::probe_hook = g_scan_previous;
    EXPECT_EQ(return_addresses::log(), (std::vector<Call>{{kPairScan, 0x3C1B20, k.item_a, k.variant_a}}));
    EXPECT_EQ(g_scan_a2, u64{k.item_b}) << "a2 = item B";
    EXPECT_EQ(g_scan_a3, u64{k.variant_b}) << "a3 = variant B";
    EXPECT_EQ(rd32(panel(0, 1) + 0x28), 300u);
    EXPECT_EQ(rd32(panel(0, 0) + 0x28), 100u);
  }
}

// ---- 0x3C1B38 the run-down of both sides ---------------------------------------------------------------------

struct Side {
  u32 sel, oth;
  u32 counter, other;  // the selected and the other slot's counters
};

// Unlike the regeneration step, this routine reads the pause words before it makes any call. A
// nonzero one therefore leaves the call log empty, and a set pause bit leaves just that one call.
TEST_F(Upkeep, RunDownWaitsForEveryPause) {
  const struct {
    const char* what;
    u32 pause_a, pause_b;
    u64 pause_bit;
    u64 cycles;
  } cases[] = {
      {"the first pause word", 0x80000000u, 0, 0, 27},
      {"both", 1, 1, 0, 27},
      {"the second pause word", 0, 1, 0, 29},
      {"the pause bit", 0, 0, 1, 20 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer(kPauseBit, {k.pause_bit});
    answer(kState, {1});
    // Both selected counters stand at 150, so a run-down that slipped through would show as 149,
    // and a reset as 100. The byte at +0x400 must keep its fill value as well: a paused run does
    // not even clear it.
    const harness::Outcome o = harness::checked_run(kRunDown, setup([&k](EeContext&) {
                                                      wr32(kPauseA, k.pause_a);
                                                      wr32(kPauseB, k.pause_b);
                                                      wr16(side_record(0), 0);
                                                      wr16(side_record(1), 1);
                                                      wr32(panel(0, 0) + 0x28, 150);
                                                      wr32(panel(1, 1) + 0x28, 150);
                                                    }));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd32(panel(0, 0) + 0x28), 150u);
    EXPECT_EQ(rd32(panel(1, 1) + 0x28), 150u);
    EXPECT_EQ(*ram(side_record(0) + 0x400), side_byte(0, 0x400));
    EXPECT_EQ(*ram(side_record(1) + 0x400), side_byte(1, 0x400));
    EXPECT_EQ(targets(o), k.pause_bit ? std::vector<u32>{kPauseBit} : std::vector<u32>{});
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, at, ra, k0, k1}));
  }
}

// Each side goes through two steps. A selected counter of 120 or more loses one and sets the byte
// at +0x400, otherwise the byte is cleared. Then, if the other counter is above 119 or the state
// is not 1, the selected counter becomes 100 and the byte 0. The reset also raises low counters,
// such as 50 in the third case.
TEST_F(Upkeep, RunDownFrom120AndTheResetsTo100) {
  const struct {
    const char* what;
    std::array<Side, 2> sides;
    std::vector<u64> states;  // 0x36E158's answers in turn
  } cases[] = {
      {"120 runs down while the state is 1", {{{0, 1, 120, 119}, {1, 0, 119, 0}}}, {1, 1}},
      {"the other above 119 resets", {{{1, 0, 120, 120}, {0, 1, 0x7FFFFFFF, 0x7FFFFFFF}}}, {}},
      {"a state other than 1 resets", {{{0, 1, 130, 100}, {1, 0, 50, 0x80000000u}}}, {0, 0x100000001ull}},
      {"negative counters stay", {{{0, 1, 0x80000000u, 119}, {0, 1, 0xFFFFFFFFu, 5}}}, {1, 1}},
      {"one side each way", {{{1, 0, 200, 1000}, {1, 0, 121, 0}}}, {2}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer(kPauseBit, {0});
    // The case without states expects no question at all, since both other counters are above 119.
    // It still gets one answer queued, and the call count at the end proves that it was not used.
    answer(kState, k.states.empty() ? std::vector<u64>{1} : k.states);
    const harness::Outcome o = harness::checked_run(kRunDown, setup([&k](EeContext&) {
                                                      for (u32 s = 0; s < 2; ++s) {
                                                        const Side& d = k.sides[s];
                                                        wr16(side_record(s), static_cast<u16>(d.sel));
                                                        wr16(side_record(s) + 2, static_cast<u16>(d.oth));
                                                        wr32(panel(s, d.sel) + 0x28, d.counter);
                                                        wr32(panel(s, d.oth) + 0x28, d.other);
                                                      }
                                                    }));
    // The rules on the host.
    Image p = filled_panels();
    // The total is 28 to begin with, a charge for each side and 12 to finish. In the first case
    // side 0 runs down and costs 26 + 4 + 6, side 1 costs 26 + 6, and the sum is 108.
    u64 cycles = 20 + 8;
    std::size_t call = 0;
    bool last_reset = false;
    for (u32 s = 0; s < 2; ++s) {
      SCOPED_TRACE(s);
      const Side& d = k.sides[s];
      u32 counter = d.counter;
      u8 byte = 0;
      const bool runs = static_cast<i32>(counter) >= 120;
      if (runs) counter -= 1, byte = 1;
      bool reset = static_cast<i32>(d.other) > 119;
      // The other counter is tested first, and the state is asked only when it is 119 or less. The
      // index into the queued answers therefore moves on this path alone, and the sides may use
      // fewer answers than there are sides.
      if (reset) {
        cycles += 34 + (runs ? 4 : 0);
      } else {
        ASSERT_LT(call, k.states.size());
        const bool one = k.states[call++] == 1;
        reset = !one;
        cycles += 26 + (runs ? 4 : 0) + (one ? 6 : 15);
      }
      // The reset comes after the run-down and overrides it: a counter of 130 passes through 129
      // and ends at 100 with the byte cleared.
      if (reset) counter = 100, byte = 0;
      last_reset = reset;
      p.word(panel(s, d.sel) + 0x28, counter);
      p.word(panel(s, d.oth) + 0x28, d.other);
      EXPECT_EQ(*ram(side_record(s) + 0x400), byte);
      Image side = filled_side(s);
      side.byte(side_record(s) + 0, static_cast<u8>(d.sel)), side.byte(side_record(s) + 1, 0);
      side.byte(side_record(s) + 2, static_cast<u8>(d.oth)), side.byte(side_record(s) + 3, 0);
      side.byte(side_record(s) + 0x400, byte);
      EXPECT_TRUE(same_bytes(side_bytes(s), side));
    }
    EXPECT_TRUE(same_bytes(panels(), p));
    EXPECT_EQ(o.cycles, cycles + 12);
    // LO: side 1's last product, 0x30 sel where it was reset, else 0x30 oth.
    EXPECT_EQ(o.ctx.lo.lo, 0x30u * (last_reset ? k.sides[1].sel : k.sides[1].oth));
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(answers_in_turn::calls_of(kState), call);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, at, ra, k0, k1}));
  }
}

// The byte tells whether this very call lowered the counter. The first call takes 120 to 119 and
// sets it; the second finds 119, below the limit, leaves the counter alone and clears the byte.
TEST_F(Upkeep, TheNextRunDownFinds119AndClearsTheByte) {
  answer(kPauseBit, {0});
  answer(kState, {1});
  const auto first = setup([](EeContext&) {
    wr16(side_record(0), 0), wr16(side_record(0) + 2, 1);
    wr16(side_record(1), 1), wr16(side_record(1) + 2, 0);
    wr32(panel(0, 0) + 0x28, 120), wr32(panel(0, 1) + 0x28, 119);
    wr32(panel(1, 1) + 0x28, 120), wr32(panel(1, 0) + 0x28, 100);
  });
  harness::checked_run(kRunDown, first);
  EXPECT_EQ(rd32(panel(0, 0) + 0x28), 119u);
  EXPECT_EQ(*ram(side_record(0) + 0x400), 1);
  EXPECT_EQ(*ram(side_record(1) + 0x400), 1);
  // The second call starts from what the first left.
  harness::Setup again{.init = from_marked(kSp, kGp, [](EeContext&) { answers_in_turn::restart(); }),
                       .writes = first.writes};
  const harness::Outcome o = harness::checked_run(kRunDown, again);
  EXPECT_EQ(rd32(panel(0, 0) + 0x28), 119u);
  EXPECT_EQ(rd32(panel(1, 1) + 0x28), 119u);
  EXPECT_EQ(*ram(side_record(0) + 0x400), 0);
  EXPECT_EQ(*ram(side_record(1) + 0x400), 0);
  EXPECT_EQ(o.cycles, 28u + 2 * (26 + 6) + 12);
}

// The frames' saved registers are doublewords: each slot's second eight
// bytes keep what the stack held. Every routine runs its whole length.
TEST_F(Upkeep, TheFramesSaveDoublewords) {
  const struct {
    const char* what;
    u32 start, size;
    std::vector<u32> saved;  // s0 ... in slot order, ra last
  } cases[] = {
      {"0x3C1900", kRegen, 0x60, {s0, s1, s2, s3, s4, ra}},
      {"0x3C1A78", kScore, 0x20, {s0, ra}},
      {"0x3C1B38", kRunDown, 0xA0, {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer(kState, {1, 1, 1});
    answer(kPauseBit, {0});
    answer(kKind, {0});
    harness::checked_run(k.start, setup([&k](EeContext& c) {
                           c.gpr[a0].lo = 1;
                           // The area below sp is filled with 0xEE before the run, so the upper
                           // half of a slot shows whether a wider store touched it.
                           std::memset(ram(kSp - k.size), 0xEE, k.size);
                           wr16(side_record(1), 1), wr16(side_record(1) + 2, 0);
                           wr16(side_record(0), 0), wr16(side_record(0) + 2, 1);
                           wr16(side_record(1) + 0xD2, 0);
                           // A selected counter of 10 keeps 0x3C1A78 from calling the pair scan,
                           // for which this test writes no table.
                           wr32(panel(1, 1) + 0x28, 10);
                         }));
    const u32 frame = kSp - k.size;
    for (u32 i = 0; i < k.saved.size(); ++i) {
      SCOPED_TRACE(i);
      const u32 r = k.saved[i];
      // ra holds the return address 0x1000 on entry, and the other saved registers hold the marks
      // given to them before the run.
      EXPECT_EQ(rd64(frame + 0x10 * i), r == ra ? 0x1000u : harness::register_mark(r));
      EXPECT_EQ(rd64(frame + 0x10 * i + 8), 0xEEEEEEEEEEEEEEEEull);
    }
  }
}

// The slots are signed halfwords: side 1 with the selected slot -1 works on
// the record below its first, panel (0, 1).
TEST_F(Upkeep, ASelectedSlotOfMinusOneIsTheRecordBelow) {
  const u32 below = panel(0, 1);
  const auto slots = [](EeContext& c) {
    c.gpr[a0].lo = 1;
    wr16(side_record(1), 0xFFFF), wr16(side_record(1) + 2, 0);
    // Side 0 uses slot 1 as its other, so one record is side 0's other and side 1's selected at
    // the same time. The run-down cases below depend on this sharing.
    wr16(side_record(0), 0), wr16(side_record(0) + 2, 1);
  };
  expect_regen_on(slots, below, panel(1, 0));
  {
    SCOPED_TRACE("0x3C1A78");
    harness::checked_run(kScore, setup([&](EeContext& c) {
                           slots(c);
                           for (u32 i = 0; i < kPairCount; ++i) {
                             const u8 rec[5] = {31, 0xFF, 31, 0xFF, 1};  // no pair matches: the start value
                             std::memcpy(ram(kPairTable + 5 * i), rec, 5);
                           }
                           wr32(below, 5), wr32(below + 4, 0), wr32(panel(1, 0), 9), wr32(panel(1, 0) + 4, 0);
                           wr32(below + 0x28, 120), wr32(panel(1, 0) + 0x28, 7);
                         }));
    EXPECT_EQ(rd32(below + 0x28), 300u);
    EXPECT_EQ(rd32(panel(1, 0) + 0x28), 100u);
  }
  const struct {
    const char* what;
    u64 state;
    u32 counter;
    u8 byte;
  } cases[] = {{"0x3C1B38 runs down", 1, 129, 1}, {"0x3C1B38 resets", 0, 100, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer(kPauseBit, {0});
    answer(kState, {k.state});
    // Side 0 is handled first and sees the shared counter at 130, so it resets without asking the
    // state. Side 1 then lowers the same counter to 129 and asks; answer 1 keeps 129, answer 0
    // makes it 100. That is why the state is asked exactly once.
    harness::checked_run(kRunDown, setup([&](EeContext& c) {
                           slots(c);
                           wr32(panel(0, 0) + 0x28, 50);
                           wr32(below + 0x28, 130);  // side 0's other, side 1's selected
                           wr32(panel(1, 0) + 0x28, 0);
                         }));
    EXPECT_EQ(rd32(panel(0, 0) + 0x28), 100u) << "side 0: its other above 119";
    EXPECT_EQ(rd32(below + 0x28), k.counter);
    EXPECT_EQ(*ram(side_record(1) + 0x400), k.byte);
    EXPECT_EQ(answers_in_turn::calls_of(kState), 1u);
  }
}

// The other slot is a signed halfword too: side 1 with the other slot -1
// works on the record below its first, panel (0, 1).
TEST_F(Upkeep, AnOtherSlotOfMinusOneIsTheRecordBelow) {
  const u32 below = panel(0, 1);
  const auto slots = [](EeContext& c) {
    c.gpr[a0].lo = 1;
    wr16(side_record(1), 0), wr16(side_record(1) + 2, 0xFFFF);
    wr16(side_record(0), 1), wr16(side_record(0) + 2, 0);
  };
  expect_regen_on(slots, panel(1, 0), below);
  {
    SCOPED_TRACE("0x3C1A78");
    // The selected counter of 7 is too low to be scored, so no pair table is needed. The negative
    // counter in the shared record must still become 100.
    harness::checked_run(kScore, setup([&](EeContext& c) {
                           slots(c);
                           wr32(panel(1, 0) + 0x28, 7), wr32(below + 0x28, 0x80000005);
                         }));
    EXPECT_EQ(rd32(below + 0x28), 100u);
    EXPECT_EQ(rd32(panel(1, 0) + 0x28), 7u);
  }
  {
    // Side 0 runs its selected (the record below) down to 129 and keeps it
    // (its other at 50, the state 1); side 1's other is then 129: its
    // selected is reset without asking the state.
    SCOPED_TRACE("0x3C1B38");
    answer(kPauseBit, {0});
    answer(kState, {1});
    harness::checked_run(kRunDown, setup([&](EeContext& c) {
                           slots(c);
                           wr32(panel(0, 0) + 0x28, 50);
                           wr32(below + 0x28, 130);
                           // Side 1's own counter of 125 is first lowered to 124 and then reset to
                           // 100, so its byte at +0x400 ends at 0.
                           wr32(panel(1, 0) + 0x28, 125);
                         }));
    EXPECT_EQ(rd32(panel(0, 0) + 0x28), 50u);
    EXPECT_EQ(rd32(below + 0x28), 129u);
    EXPECT_EQ(rd32(panel(1, 0) + 0x28), 100u);
    EXPECT_EQ(*ram(side_record(0) + 0x400), 1u);
    EXPECT_EQ(*ram(side_record(1) + 0x400), 0u);
    EXPECT_EQ(answers_in_turn::calls_of(kState), 1u);
  }
}

// ---- the entry sweep ---------------------------------------------------------------------------------------

TEST_F(Upkeep, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kRegen, kEnd}});
  // The list is expected to hold one element more than the ten entries of the range.
  EXPECT_EQ(mine.size() - 1, 10u);
  // The sweep also starts in the middle of the routines, where no prologue has run. The init
  // therefore supplies what the skipped code would have left: pointers and strides in the saved
  // registers, and a readable frame at sp.
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               fill_panels();
                               fill_sides();
                               for (u32 side = 0; side < 2; ++side) {
                                 wr16(side_record(side), static_cast<u16>(side));
                                 wr16(side_record(side) + 2, static_cast<u16>(1 - side));
                               }
                               // An entry past the prologue never lowers sp, so its epilogue reads
                               // the saved registers from kSp upwards. The zeroed area covers the
                               // largest frame, 0xA0 bytes.
                               std::memset(ram(kSp), 0, 0xA0);
                               // These are the ra slots of the three frames: 0x10 for the 0x20
                               // frame, 0x50 for the 0x60 frame and 0x90 for the 0xA0 frame. With
                               // 0x1000 in them, an epilogue entered directly returns to the usual
                               // return address.
                               wr64(kSp + 0x10, 0x1000);
                               wr64(kSp + 0x50, 0x1000);
                               wr64(kSp + 0x90, 0x1000);
                               const u32 at_ = harness::sweep_address();
                               if (at_ < kScore) c.gpr[s0].lo = side_record(0);  // R
                               // In this routine s0 points at the selected slot's counter, whereas
                               // in the regeneration step it holds the side record. The value
                               // therefore has to depend on the entry being swept.
                               if (at_ >= kScore && at_ < kRunDown) c.gpr[s0].lo = panel(0, 0) + 0x28;
                               // The run-down loop keeps its pointers and strides in saved
                               // registers: 0x30 from slot to slot, 0x60 and kSideStride from side
                               // to side. They are set here to the start of side 0.
                               if (at_ >= kRunDown) {
                                 c.gpr[s1].lo = side_record(0);
                                 c.gpr[s6].lo = kPanels;
                                 c.gpr[s2].lo = kPanels + 0x28;
                                 c.gpr[s3].lo = 0x30;
                                 c.gpr[s5].lo = 0x60;
                                 c.gpr[s7].lo = kSideStride;
                                 c.gpr[a0].lo = kPanels + 0x28;
                               }
                             },
                         .max_dispatches = 1000,
                         .writes = {{kPanels, kPanelBytes}, {side_record(0), kSideBytes}, {side_record(1), kSideBytes}},
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
