// The kind switch B handlers of unit 0x358000 that fill the side entries
// from the pass records (with the harness probes): side_pair_match,
// row_first_free and kind_b_handler_1, _3, _5, _6 and _7. Units 0x3AC000
// and 0x3C0000 are the tests' stand-ins (u13_control: 0x3C0210 answers the
// value + 0x10); the other units are recording stubs with scripted answers.
// The control record, the pass records, the side entries and the gp bytes
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/00358000/control_support.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using namespace u13_358000;
using u13_tables::kGp;
using u13_tables::kSp;

// Entry points the tests start the emulated code at. They lie in ascending order, and kHandler3
// also serves as the end of side_draw_from_rows.
constexpr u32 kPairMatch = 0x359038, kHandler1 = 0x359380, kFirstFree = 0x3593B0, kHandler3 = 0x359698;
constexpr u32 kHandler5 = 0x359B98, kHandler6 = 0x359C00, kHandler7 = 0x359C08;
// Routines the code under test calls. Their addresses serve both to script an answer and to check
// the recorded call targets.
constexpr u32 kHalfByte = 0x3ADB70, kOrderByte = 0x3ADB88, kNumber = 0x3C12D0, kReplace = u13_control::kReplace;
constexpr u32 kTaken = 0x374530, kKept = 0x374540;
constexpr u32 kP = control::kAddress, kResult = kP + control::result.off;
// Two side entries of 0x60 bytes take 0xC0 bytes from 0x440940, so they end exactly where the pass
// records start, at 0x440A00. A store past side 1 would land in the first record.
constexpr u32 kSides = 0x440940, kSideBytes = 0x60, kPasses = 0x440A00;
// The side flags are halfwords, one per side, while the fill words are 32 bits wide, hence the
// steps of 2 and 4 in place.
constexpr u32 kSideFlags = kGp - 0x7448, kFillWords = kGp - 0x6A88, kResultByte = kGp - 0x7496;
constexpr u32 kNumberHalf = kGp - 0x743A;

// A side entry has two halves 0x30 bytes apart; word 0 of a half is its key and word 1 its value.
// The value of side 1, half 1 is at 0x440940 + 0x60 + 0x30 + 4 = 0x4409D4.
constexpr u32 side_at(u32 side, u32 half, u32 word) { return kSides + kSideBytes * side + 0x30 * half + 4 * word; }
// Pass records are packed five bytes apart without alignment: record 3 starts at 0x440A00 + 15 =
// 0x440A0F.
constexpr u32 pass_at(u32 w) { return kPasses + 5 * w; }

// Every unit registered: the calls that unwind at depth 192 resume through
// the dispatcher, which must find the stubs and stand-ins.
class SwitchB : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    u13_control::reset_answers();
    harness::script(kOrderByte, {.v0 = 1, .f0 = 0, .writes = {}});
    harness::script(kNumber, {.v0 = 0x12D0, .f0 = 0, .writes = {}});
  }
};


// Words 0 and 1 of a half. They are signed because the routine widens signed record bytes into
// them, so 0x85 has to compare as -0x7B.
struct Half {
  i32 key, value;
};

// The control record and the state side_pair_match reads.
struct Fixture {
  u8 slots = 1;
  u8 this_side = 0;  // P+0x1D
  i32 pass = 3;      // P+0x24
  // Keys of halves 0 and 1, then their values, then the number. The default gives the halves {3,
  // 2} and {5, 4} and the number 0x21.
  u8 record[5] = {3, 5, 2, 4, 0x21};
  // A nonzero word has that side filled from the pass record, provided the slot count is 1.
  u32 fill[2] = {0, 0};  // gp-0x6A88 + 4 side
  // Eight different values, none of them in the default record, so an untouched half is recognised
  // and no half coincides by accident.
  Half sides[2][2] = {{{0x70, 0x71}, {0x72, 0x73}}, {{0x74, 0x75}, {0x76, 0x77}}};
  // The value side_pair_match copies to the result, except in the case of no slot on pass 7, which
  // gives 0.
  u8 result_byte = 0x5C;
};

// Lays the fixture over filler patterns. The fills come before the fields they would otherwise
// overwrite, and 0xEE, 0x66, 0x4444 and 0x7777 left in place after a run show that nothing was
// stored there.
void place(const Fixture& f) {
  std::memset(ram(kP), 0xEE, 0x80);
  ram(kP + control::slot_count.off)[0] = f.slots;
  ram(kP + control::this_side.off)[0] = f.this_side;
  wr32(kP + control::pass_counter.off, static_cast<u32>(f.pass));
  std::memset(ram(kPasses), 0x66, 0x40);
  // Only the record picked by the pass counter is real. For pass 7 it takes bytes 35 to 39 of the
  // 0x40 filled, so it still fits.
  std::memcpy(ram(pass_at(static_cast<u32>(f.pass))), f.record, 5);
  for (u32 s = 0; s < 2; ++s) {
    wr32(kFillWords + 4 * s, f.fill[s]);
    wr16(kSideFlags + 2 * s, 0x4444);
    for (u32 h = 0; h < 2; ++h) {
      wr32(side_at(s, h, 0), static_cast<u32>(f.sides[s][h].key));
      wr32(side_at(s, h, 1), static_cast<u32>(f.sides[s][h].value));
    }
  }
  ram(kResultByte)[0] = f.result_byte;
  wr16(kNumberHalf, 0x7777);
}

// The memory the pair match and the short handlers may change. The side flags take 4 bytes for two
// halfwords, and of the control record only the single result byte is listed.
Spans match_writes() {
  return {{kSides, 2 * kSideBytes}, {kPasses, 0x40}, {kResult, 1}, {kSideFlags, 4}, {kNumberHalf, 2}};
}

// Runs a routine with P in a0, as the handlers expect. The fixture is placed inside the init
// callback, and the results stay in emulated memory for the test to read afterwards.
harness::Outcome run(u32 routine, const Fixture& f) {
  return u13_tables::run_marked(
      routine,
      [&](EeContext& c) {
        place(f);
        c.gpr[a0].lo = kP;
      },
      match_writes(), {{ram(kSides), 2 * kSideBytes}, {ram(kPasses), 0x40}});
}

void expect_side(u32 side, const Half (&want)[2]) {
  for (u32 h = 0; h < 2; ++h) {
    SCOPED_TRACE(testing::Message() << "side " << side << ", half " << h);
    EXPECT_EQ(static_cast<i32>(rd32(side_at(side, h, 0))), want[h].key);
    EXPECT_EQ(static_cast<i32>(rd32(side_at(side, h, 1))), want[h].value);
  }
}

// ---- side_pair_match ---------------------------------------------------------------------------

TEST_F(SwitchB, PairMatchWithoutOneSlotOnlySetsTheResult) {
  // With no slot, pass 7 clears the result and another pass copies the result byte. With two or
  // three slots the result byte is copied even on pass 7, and the number comes from a call to
  // 0x3C12D0.
  const struct {
    const char* what;
    u8 slots;
    i32 pass;
    u8 want;
    bool number;  // 0x3C12D0 called, its v0 at gp-0x743A
    u64 cycles;
  } cases[] = {
      {"no slot, pass 7", 0, 7, 0, false, 37},
      {"no slot", 0, 3, 0x5C, false, 38},
      {"two slots", 2, 7, 0x5C, true, 39},
      {"three slots", 3, 3, 0x5C, true, 39},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.slots = k.slots;
    f.pass = k.pass;
    // Both sides ask to be filled, yet the checks below expect them unchanged: without exactly one
    // slot the fill words have no effect.
    f.fill[0] = f.fill[1] = 1;
    const harness::Outcome o = run(kPairMatch, f);
    EXPECT_EQ(ram(kResult)[0], k.want);
    EXPECT_EQ(rd16(kNumberHalf), k.number ? 0x12D0u : 0x7777u);
    EXPECT_EQ(unit_test::call_targets(o), k.number ? std::vector<u32>{kNumber} : std::vector<u32>{});
    if (k.number) {
      EXPECT_EQ(o.calls[0].a[0], 0u);
      // The second argument is -1, sign-extended to the full 64-bit register.
      EXPECT_EQ(o.calls[0].a[1], sx(0xFFFFFFFFu));
      // The result byte is stored before the call.
      EXPECT_EQ(store_order::addresses(o, kSp), (std::vector<u32>{kResult, kNumberHalf}));
    }
    expect_side(0, f.sides[0]);
    expect_side(1, f.sides[1]);
    // This side is 0 here, so its flag is the one that one slot would have set to 1.
    EXPECT_EQ(rd16(kSideFlags), 0x4444u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SwitchB, PairMatchWithOneSlotAndNoSideToFill) {
  Fixture f;
  f.this_side = 1;
  // As a signed byte 0xF0 is -16, which is stored in the number halfword as 0xFFF0.
  f.record[4] = 0xF0;  // the number, signed
  const harness::Outcome o = run(kPairMatch, f);
  expect_side(0, f.sides[0]);
  expect_side(1, f.sides[1]);
  EXPECT_EQ(rd16(kNumberHalf), 0xFFF0u);
  // The flag belongs to this side, here side 1, so it is the second halfword; the first keeps its
  // filler.
  EXPECT_EQ(rd16(kSideFlags + 2), 1u);
  EXPECT_EQ(rd16(kSideFlags), 0x4444u);
  EXPECT_EQ(ram(kResult)[0], 0x5Cu);
  // With one slot the number is taken from the record, so 0x3C12D0 is not called, and with no side
  // to fill the order byte is not asked for either.
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 81u);
}

// Fills side 1 alone, with both answers of the order byte and with one or four negative record
// bytes. The fixture's side 0 shares no pair with the record, so nothing is replaced.
TEST_F(SwitchB, PairMatchFillsASideFromThePassRecord) {
  for (const bool all_negative : {false, true})
  for (const u64 order : {u64{1}, u64{0}}) {
    SCOPED_TRACE(testing::Message() << order << (all_negative ? " all four bytes negative" : ""));
    harness::script(kOrderByte, {.v0 = order, .f0 = 0, .writes = {}});
    Fixture f;
    f.fill[1] = 1;
    f.record[0] = 0x85;  // signed bytes become signed words
    if (all_negative) {
      // Together with 0x85 in byte 0, these read as -0x6B, -0x7E and -0x3C. Keys come from bytes 0
      // and 1 and values from bytes 2 and 3, so half 0 becomes {-0x7B, -0x7E}.
      f.record[1] = 0x95;
      f.record[2] = 0x82;
      f.record[3] = 0xC4;
    }
    const harness::Outcome o = run(kPairMatch, f);
    expect_side(0, f.sides[0]);
    if (all_negative) {
      expect_side(1, {{-0x7B, -0x7E}, {-0x6B, -0x3C}});
    } else {
      expect_side(1, {{-0x7B, 2}, {5, 4}});
    }
    EXPECT_EQ(rd16(kNumberHalf), 0x21u);
    // The order byte is asked for once per filled side, then 0x3ADB70 is called for each half with
    // side, half and a flag that is 1 when the order byte is 0.
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kOrderByte, kHalfByte, kHalfByte}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    for (u32 h = 0; h < 2; ++h) {
      EXPECT_EQ(o.calls[1 + h].a[0], 1u);
      EXPECT_EQ(o.calls[1 + h].a[1], h);
      EXPECT_EQ(o.calls[1 + h].a[2], order ? 0u : 1u);
    }
    // side 0 passes by (14), side 1 is filled with no half coinciding (124 with
    // the order byte set, 122 without).
    EXPECT_EQ(o.cycles, 24u + 14 + (order ? 124 : 122) + 7 + 3 + 4 + 3 + 12);
  }
}

// A half of the side being filled that equals a half of the other side in key
// and value gets the value of 0x3C0210, written back into the pass record.
TEST_F(SwitchB, PairMatchReplacesCoincidingHalves) {
  Fixture f;
  f.fill[0] = 1;
  // The pairs are crossed on purpose: a match has to be found between different half numbers, not
  // just between halves at the same index.
  f.sides[1][0] = {5, 4};  // the record's half 1
  f.sides[1][1] = {3, 2};  // the record's half 0
  const harness::Outcome o = run(kPairMatch, f);
  expect_side(0, {{3, 0x12}, {5, 0x14}});
  expect_side(1, f.sides[1]);
  const u32 rec = pass_at(3);
  EXPECT_EQ(ram(rec + 2)[0], 0x12u);
  EXPECT_EQ(ram(rec + 3)[0], 0x14u);
  EXPECT_EQ(ram(rec + 0)[0], 3u);
  // Each replacement is followed by another 0x3ADB70 call for the half that changed: half 1 after
  // the pair {5, 4}, then half 0 after {3, 2}.
  ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kOrderByte, kHalfByte, kHalfByte, kReplace, kHalfByte, kReplace, kHalfByte}));
  // The other side's half 0 meets this side's half 1 first.
  EXPECT_EQ(o.calls[3].a[0], 5u);
  EXPECT_EQ(o.calls[3].a[1], 4u);
  EXPECT_EQ(o.calls[4].a[1], 1u);
  EXPECT_EQ(o.calls[5].a[0], 3u);
  EXPECT_EQ(o.calls[5].a[1], 2u);
  EXPECT_EQ(o.calls[6].a[1], 0u);
  for (const u32 i : {4u, 6u}) {
    EXPECT_EQ(o.calls[i].a[0], 0u);
    EXPECT_EQ(o.calls[i].a[2], 0u);
  }
}

TEST_F(SwitchB, PairMatchWithBothSidesFromOneRecord) {
  Fixture f;
  // Side 0 is filled while side 1 still holds the fixture's keys 0x74 and 0x76, so it finds no
  // match. Side 1 then reads the same record and coincides with side 0 in both halves.
  f.fill[0] = f.fill[1] = 1;
  const harness::Outcome o = run(kPairMatch, f);
  // Side 0 from the record; side 1 the same, so both its halves are replaced.
  expect_side(0, {{3, 2}, {5, 4}});
  expect_side(1, {{3, 0x12}, {5, 0x14}});
  // The record ends with side 1's values, while side 0 keeps the 2 and 4 it read before they were
  // replaced.
  EXPECT_EQ(ram(pass_at(3) + 2)[0], 0x12u);
  EXPECT_EQ(ram(pass_at(3) + 3)[0], 0x14u);
  u32 replaced = 0;
  for (const harness::StubCall& k : o.calls) replaced += k.target == kReplace;
  // Two replacements in total, so none was made for side 0.
  EXPECT_EQ(replaced, 2u);
}

// ---- row_first_free ------------------------------------------------------------------------------

TEST_F(SwitchB, FirstFreePair) {
  // A flag of 0 means free and any other value used, which is why one row holds 0x80. The routine
  // returns the index of the first free pair below n, or -1 when there is none.
  const struct {
    const char* what;
    std::vector<u8> used;  // n = its size
    u8 beyond;             // the flag after the n-th
    i32 want;
  } cases[] = {
      {"an empty row", {}, 0, -1},
      {"the first pair free", {0, 1, 1}, 0, 0},
      {"the third pair free", {1, 0x80, 0}, 0, 2},
      {"all three used", {1, 1, 1}, 0, -1},
      {"a free flag beyond n is not looked at", {1, 1}, 0, -1},
  };
  constexpr u32 kRow = kP + 0x42;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(kFirstFree, [&](EeContext& c) {
      // The row is 30 bytes, with the used flags from 0x10 and the pair count at 0x1B. The 0xEE
      // filler is nonzero and so reads as used, leaving only the flags planted here able to be
      // free.
      std::memset(ram(kRow), 0xEE, 30);
      for (u32 i = 0; i < k.used.size(); ++i) ram(kRow + 0x10 + i)[0] = k.used[i];
      // With n = 0 this frees the very first flag, and the answer must still be -1 because the
      // count is tested before a flag is read.
      ram(kRow + 0x10 + static_cast<u32>(k.used.size()))[0] = k.beyond;
      ram(kRow + 0x1B)[0] = static_cast<u8>(k.used.size());
      c.gpr[a0].lo = kRow;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    const u64 n = k.used.size();
    // Each used flag passed costs 8 cycles: three used pairs take 5 + 24 = 29, and a free pair at
    // index 2 takes 9 + 16 = 25.
    EXPECT_EQ(o.cycles, n == 0 ? 5 : k.want < 0 ? 5 + 8 * n : 9 + 8 * static_cast<u64>(k.want));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

// ---- the short handlers --------------------------------------------------------------------------

TEST_F(SwitchB, ShortHandlersAfterThePairMatch) {
  // Result and number are what remains after side_pair_match and the handler. On pass 7 the pair
  // match leaves 0, yet handler 1 ends with 0x5C; handler 3 turns the 0x5C of pass 3 into 1;
  // handler 6 keeps what the pair match left; handler 7 sets 10 and 20.
  const struct {
    const char* what;
    u32 routine;
    i32 pass;
    u8 result;
    u16 number;
    u64 own;  // besides side_pair_match's 37 (pass 7) or 38
  } cases[] = {
      {"kind_b_handler_1", kHandler1, 3, 0x5C, 0x7777, 11},
      {"kind_b_handler_1, pass 7", kHandler1, 7, 0x5C, 0x7777, 11},
      {"kind_b_handler_3", kHandler3, 3, 1, 0x7777, 15},
      {"kind_b_handler_3, pass 7", kHandler3, 7, 0, 0x7777, 14},
      {"kind_b_handler_6", kHandler6, 3, 0x5C, 0x7777, 2},
      {"kind_b_handler_6, pass 7", kHandler6, 7, 0, 0x7777, 2},
      {"kind_b_handler_7", kHandler7, 3, 10, 20, 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    // With no slot side_pair_match makes no calls and costs a fixed 37 or 38 cycles, so the rest
    // of the total is the handler's own.
    f.slots = 0;
    f.pass = k.pass;
    const harness::Outcome o = run(k.routine, f);
    EXPECT_EQ(ram(kResult)[0], k.result);
    EXPECT_EQ(rd16(kNumberHalf), k.number);
    EXPECT_EQ(o.cycles, k.own + (k.pass == 7 ? 37 : 38));
    if (k.routine == kHandler1) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5Cu);
    }
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SwitchB, Handler5TakesTheNumberFromOneOfTwoRoutines) {
  // 0x80000000 shows that the answer is tested against zero and not by its sign or low bits.
  for (const u64 taken : {u64{0}, u64{1}, u64{0x80000000u}}) {
    SCOPED_TRACE(taken);
    harness::script(kTaken, {.v0 = taken, .f0 = 0, .writes = {}});
    harness::script(kKept, {.v0 = 0x4540, .f0 = 0, .writes = {}});
    Fixture f;
    f.this_side = 0;
    const harness::Outcome o = run(kHandler5, f);
    EXPECT_EQ(rd16(kSideFlags), 1u);
    EXPECT_EQ(rd16(kSideFlags + 2), 0x4444u);
    EXPECT_EQ(ram(kResult)[0], 0u);
    EXPECT_EQ(rd16(kNumberHalf), taken ? 0x4540u : 0x12D0u);
    // A nonzero answer from 0x374530 leads to 0x374540, and zero leads to 0x3C12D0 with 0 and -1,
    // the same arguments side_pair_match passes.
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kTaken, taken ? kKept : kNumber}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[0], 0u);
    if (!taken) {
      EXPECT_EQ(o.calls[1].a[1], sx(0xFFFFFFFFu));
    }
    // Here the result is stored last, after the number is known, whereas side_pair_match stores it
    // before asking for the number.
    EXPECT_EQ(store_order::addresses(o, kSp), (std::vector<u32>{kSideFlags, kNumberHalf, kResult}));
    EXPECT_EQ(o.cycles, taken ? 23u : 21u);
  }
}

// ---- side_draw_from_rows ------------------------------------------------------------------------

constexpr u32 kDrawFromRows = 0x3593F0, kKeyTally = 0x35CB70;
// The same byte at offset 0x402 in two slot records, which lie 0xB8A0 bytes apart.
constexpr u32 kSlotFlag0 = 0x879640 + 0x402, kSlotFlag1 = 0x884EE0 + 0x402;

// The arrays without initialisers are zero only because the tests create the fixture with empty
// braces. Bit n of mask selects side n for the key tally.
struct RowFixture {
  u8 slots = 2, this_side = 0, mask = 0;
  i32 pass = 0;
  u8 position = 2;  // P+0x40
  u8 keys[2][3], values[2][3], used[2][3];
  u8 n[2];
  // Indexed by side and half; a 0 keeps that half from being filled.
  u8 enabled[2][2] = {{1, 1}, {1, 1}};  // P+0x3C: 0x3AE420's bytes
  u8 order[2] = {0, 0};                  // gp-0x6388 + side
};

// Places the control record with both rows, the side entries and the flags. The 0xEE fill has to
// come first and spans 0x180 bytes, so that history halfwords not written read 0xEEEE.
void place_rows(const RowFixture& f) {
  std::memset(ram(kP), 0xEE, 0x180);
  ram(kP + control::slot_count.off)[0] = f.slots;
  ram(kP + control::slot_mask.off)[0] = f.mask;
  ram(kP + control::this_side.off)[0] = f.this_side;
  wr32(kP + control::pass_counter.off, static_cast<u32>(f.pass));
  ram(kP + control::history_position.off)[0] = f.position;
  for (u32 r = 0; r < 2; ++r) {
    const u32 row = kP + control::row(r);
    for (u32 i = 0; i < 3; ++i) {
      ram(row + control::keys.at(i))[0] = f.keys[r][i];
      ram(row + control::values.at(i))[0] = f.values[r][i];
      ram(row + control::used.at(i))[0] = f.used[r][i];
    }
    ram(row + control::pairs.off)[0] = f.n[r];
    for (u32 h = 0; h < 2; ++h) ram(u13_control::kHalfEnableBytes + 2 * r + h)[0] = f.enabled[r][h];
    ram(kGp + u13_control::kOrderBytes + r)[0] = f.order[r];
    for (u32 h = 0; h < 2; ++h) {
      wr32(side_at(r, h, 0), 0x100 + 0x10 * r + h);  // what a half not filled keeps
      wr32(side_at(r, h, 1), 0x200 + 0x10 * r + h);
    }
  }
  // The draw sets one of these when a side's row has no free pair, so both must start at 0.
  ram(kSlotFlag0)[0] = ram(kSlotFlag1)[0] = 0;
  wr16(kSideFlags, 0x4444);
  wr16(kSideFlags + 2, 0x4444);
}

// The whole 0x180 bytes of the control record are listed, since the draw changes used flags, the
// history, its position and the result there.
Spans draw_writes() {
  return {{kP, 0x180}, {kSides, 2 * kSideBytes}, {kSlotFlag0, 1}, {kSlotFlag1, 1}, {kSideFlags, 4}, {kNumberHalf, 2}};
}

// The fixture is captured by value, so the Setup carries its own copy and can lay out the memory
// afresh for each run; DrawFromRowsWithAFullRow runs one Setup twice.
harness::Setup draw_setup(const RowFixture& f) {
  return harness::Setup{.init = from_marked(kSp, kGp,
                                            [f](EeContext& c) {
                                              place_rows(f);
                                              c.gpr[a0].lo = kP;
                                            }),
                        .memory = {{ram(kP), 0x180}, {ram(kSides), 2 * kSideBytes}},
                        .writes = draw_writes()};
}

// One history block per position, with a halfword for each half: side 1, half 1 lies 6 bytes into
// its block. An entry is (key << 3) + value, cut to 16 bits.
u32 history_at(u32 position, u32 side, u32 half) {
  return kP + control::history.off + control::kHistoryBlockBytes * position + 4 * side + 2 * half;
}

// A full row on side 0 marks its slot record and fills no half; side 1 takes
// its halves from the free pairs. The second pass writes one halfword for
// side 0 (its other half's, as the order byte left by 0x3ADDC8 says) and two
// for side 1.
TEST_F(SwitchB, DrawFromRowsWithAFullRow) {
  RowFixture f{};
  f.mask = 0x02;  // side 1 tallies its keys
  // Both counted pairs of row 0 are used, which makes it full. Row 1 has three pairs with the
  // first used, so its halves take pairs 1 and 2: {11, 2} and {12, 3}.
  f.n[0] = 2;
  f.n[1] = 3;
  for (u32 i = 0; i < 3; ++i) {
    f.keys[0][i] = static_cast<u8>(20 + i);
    f.values[0][i] = 1;
    f.used[0][i] = 1;
    f.keys[1][i] = static_cast<u8>(10 + i);
    f.values[1][i] = static_cast<u8>(1 + i);
    f.used[1][i] = i == 0 ? 1 : 0;
  }
  const harness::Setup s = draw_setup(f);
  const harness::Outcome o = harness::checked_run(kDrawFromRows, s);
  EXPECT_EQ(ram(kSlotFlag0)[0], 1u);
  EXPECT_EQ(ram(kSlotFlag1)[0], 0u);
  for (u32 h = 0; h < 2; ++h) {
    EXPECT_EQ(rd32(side_at(0, h, 0)), 0x100u + h);  // side 0 not filled
    EXPECT_EQ(rd32(side_at(1, h, 0)), 11u + h);
    EXPECT_EQ(rd32(side_at(1, h, 1)), 2u + h);
    EXPECT_EQ(ram(kP + control::row(1) + control::used.at(1 + h))[0], 1u);
  }
  // Side 0: order byte 1 (the other half of half 0), one halfword, then its slot record stops it.
  EXPECT_EQ(rd16(history_at(2, 0, 1)), static_cast<u16>((0x101 << 3) + 0x201));
  EXPECT_EQ(rd16(history_at(2, 0, 0)), 0xEEEEu);
  EXPECT_EQ(rd16(history_at(2, 1, 0)), (11u << 3) + 2);
  EXPECT_EQ(rd16(history_at(2, 1, 1)), (12u << 3) + 3);
  EXPECT_EQ(ram(kP + control::history_position.off)[0], 3u);
  EXPECT_EQ(ram(kResult)[0], 0u);
  EXPECT_EQ(rd16(kNumberHalf), 0x12D0u);
  EXPECT_EQ(rd16(kSideFlags), 0x4444u);  // two slots: no side flag
  // Side 0 stops at its first half: the full row leads straight to the order and mark calls,
  // without asking about half 1. Side 1 tallies the key of each half, and the second pass then
  // asks for the order of both sides before the number is fetched.
  const std::vector<u32> want = {u13_control::kHalfEnabled, u13_control::kSetOrder, kHalfByte,
                                 u13_control::kHalfEnabled, kKeyTally, u13_control::kHalfEnabled, kKeyTally,
                                 u13_control::kOrder, u13_control::kOrder, kNumber};
  ASSERT_EQ(unit_test::call_targets(o), want);
  EXPECT_EQ(o.calls[1].a[1], 1u);  // the other half's order
  EXPECT_EQ(o.calls[2].a[2], 1u);
  EXPECT_EQ(o.calls[4].a[0], 11u);
  EXPECT_EQ(o.calls[6].a[0], 12u);
  EXPECT_EQ(harness::own_cycles(kDrawFromRows, kDrawFromRows, kHandler3, s).own, 268u);
}

// With a pass counter, every half filled is ordered (0x3ADDC8) and marked
// (0x3ADB70 with 0); a half whose byte at P+0x3C is 0 is only marked with 1.
TEST_F(SwitchB, DrawFromRowsOrdersTheHalvesOfALaterPass) {
  RowFixture f{};
  f.slots = 1;
  f.this_side = 1;
  f.pass = 2;
  f.position = 0;
  // Side 0 fills only half 0, from pair 0; pair 1 must stay free because the disabled half takes
  // none.
  f.enabled[0][1] = 0;
  f.n[0] = f.n[1] = 3;
  // Row 1 holds the pairs {4, 0}, {5, 1} and {6, 2}, all free, so side 1 takes the first two in
  // turn.
  for (u32 r = 0; r < 2; ++r)
    for (u32 i = 0; i < 3; ++i) {
      f.keys[r][i] = static_cast<u8>(4 * r + i);
      f.values[r][i] = static_cast<u8>(i);
      f.used[r][i] = 0;
    }
  const harness::Outcome o = harness::checked_run(kDrawFromRows, draw_setup(f));
  EXPECT_EQ(rd16(kSideFlags + 2), 1u);
  EXPECT_EQ(rd32(side_at(0, 0, 0)), 0u);
  EXPECT_EQ(rd32(side_at(0, 1, 0)), 0x101u);  // its byte was 0
  EXPECT_EQ(rd32(side_at(1, 0, 0)), 4u);
  EXPECT_EQ(rd32(side_at(1, 1, 0)), 5u);
  EXPECT_EQ(rd32(side_at(1, 1, 1)), 1u);
  EXPECT_EQ(ram(kP + control::row(0) + control::used.at(0))[0], 1u);
  EXPECT_EQ(ram(kP + control::row(0) + control::used.at(1))[0], 0u);
  const std::vector<u32> want = {u13_control::kHalfEnabled, u13_control::kSetOrder, kHalfByte,
                                 u13_control::kHalfEnabled, kHalfByte,
                                 u13_control::kHalfEnabled, u13_control::kSetOrder, kHalfByte,
                                 u13_control::kHalfEnabled, u13_control::kSetOrder, kHalfByte,
                                 u13_control::kOrder, u13_control::kOrder, kNumber};
  ASSERT_EQ(unit_test::call_targets(o), want);
  EXPECT_EQ(o.calls[2].a[2], 0u);
  EXPECT_EQ(o.calls[4].a[1], 1u);
  EXPECT_EQ(o.calls[4].a[2], 1u);
  // The order bytes the calls left: side 0 half 0, side 1 half 1 first.
  EXPECT_EQ(rd16(history_at(0, 0, 0)), 0u);
  EXPECT_EQ(rd16(history_at(0, 0, 1)), static_cast<u16>((0x101 << 3) + 0x201));
  // The order call for half 1 came last, so side 1 writes that half first: (5 << 3) + 1 = 41, then
  // 4 << 3 = 32 for half 0.
  EXPECT_EQ(rd16(history_at(0, 1, 1)), (5u << 3) + 1);
  EXPECT_EQ(rd16(history_at(0, 1, 0)), 4u << 3);
  // The bounds are the starts of blocks 0 and 1, which leaves the stores to the rows, the sides
  // and the flags out of the comparison.
  EXPECT_EQ(store_order::addresses(o, history_at(0, 0, 0), history_at(1, 0, 0)),
            (std::vector<u32>{history_at(0, 0, 0), history_at(0, 0, 1), history_at(0, 1, 1), history_at(0, 1, 0)}));
  EXPECT_EQ(ram(kP + control::history_position.off)[0], 1u);
}

// ---- entries -------------------------------------------------------------------------------------

TEST_F(SwitchB, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine =
      harness::entries_in<U>({{kPairMatch, 0x3596D8}, {kHandler5, 0x359C40}});
  ASSERT_EQ(mine.size() - 1, 25u + 16u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         Fixture f;
                         f.fill[0] = f.fill[1] = 1;
                         place(f);
                         // The 0xEE that place leaves here would send the history stores far
                         // outside the listed spans.
                         ram(kP + control::history_position.off)[0] = 0;
                         for (const u32 r : {0u, 1u}) {  // one free pair a row
                           ram(kP + control::row(r) + control::pairs.off)[0] = 1;
                           ram(kP + control::row(r) + control::used.off)[0] = 0;
                         }
                         // The routines keep ra at different frame offsets, so each of these slots
                         // gets the return address 0x1000 and whichever epilogue is reached finds
                         // it.
                         for (const u32 slot : {0x00u, 0x10u, 0xA0u, 0xB0u}) wr64(kSp + slot, 0x1000);  // ra in each frame
                         wr32(kSp + 0x08, 0);  // other - 1 and self + 1 as the side loop keeps them
                         wr32(kSp + 0x0C, 2);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         const u32 at = harness::sweep_address();
                         // 0x3593C8 lies inside row_first_free, whose a0 is a row address and not
                         // P.
                         c.gpr[a0].lo = at == 0x3593C8 ? kP + 0x42 : kP;
                         c.gpr[v1].lo = 1;
                         c.gpr[s5].lo = kP;
                         // self, other and the half counters inside side_pair_match and
                         // side_draw_from_rows; P in the handlers
                         const bool inside = at < 0x359380 || (at >= kDrawFromRows && at < kHandler3);
                         c.gpr[s0].lo = inside ? 0 : kP;
                         c.gpr[s1].lo = 1;
                         c.gpr[s2].lo = 0;
                         c.gpr[s3].lo = 0;
                         c.gpr[s6].lo = 0x440000;
                         c.gpr[s7].lo = kSides;
                         c.gpr[fp].lo = kSides + kSideBytes;
                         c.gpr[t2].lo = kSides + kSideBytes;
                         c.gpr[s4].lo = kSides;
                         // Overrides part of the values above, so it must come after them. In this
                         // routine s7 is the side stride 0x60, s4 the row size 30, t0 the half
                         // stride 0x30 and fp the 0xB8A0 between slot records, where
                         // side_pair_match keeps addresses in s4, s7 and fp.
                         if (at >= kDrawFromRows && at < kHandler3) {  // side_draw_from_rows' registers
                           c.gpr[s2].lo = kP + control::row(0);
                           c.gpr[s4].lo = 30;
                           c.gpr[s7].lo = 0x60;
                           c.gpr[fp].lo = 0xB8A0;
                           c.gpr[t0].lo = 0x30;
                           c.gpr[t1].lo = 0;
                           wr32(kSp, kP + control::history.off);  // the frame's history word
                         }
                       },
                   .max_dispatches = 300,
                   .writes = match_writes() + draw_writes(),
                   .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
