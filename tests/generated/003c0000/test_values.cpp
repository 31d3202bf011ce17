// The panel values of unit 0x3C0000: the item value 0x3C1350, the refresh
// 0x3C1470, the boosts and limits 0x3C1620 and the slot-byte set 0x3C18B8
// (with the harness probes). Unit 0x3AC000 runs real for the slot-byte
// accessors 0x3AE400 and 0x3AE420 (charge 7 each); every other unit is a
// recording stub. The game's tables are fixtures the tests write: the jump
// table 0x51F650, the base values 0x51F5A0 and 0x51F5B0 and the percentages
// 0x51F5C0; so are the panel records, the side records, the mode bytes and
// the small-data halfwords and words.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/marked_areas.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using marked_areas::Area;
using marked_areas::expect_marks;
using marked_areas::fill;
using marked_areas::Image;
using L = kit::UnitInfo<0x3C0000>;
namespace pr = panel_records;

// The stack pointer and the global pointer the runs start with. The small-data words are reached
// below kGp, so the 0x8000 bytes under it belong to the fixture and SetUp clears them.
constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// A negative offset becomes a large unsigned number and the sum wraps back under kGp:
// gp_at(-0x7494) is 0x600000 - 0x7494 = 0x5F8B6C.
constexpr u32 gp_at(i32 off) { return kGp + static_cast<u32>(off); }

constexpr u32 kValue = 0x3C1350, kRefresh = 0x3C1470, kBoost = 0x3C1620, kMarkAll = 0x3C18B8;
constexpr u32 kSetByte = 0x3AE400, kGetByte = 0x3AE420;
constexpr u64 kAccessor = 7;  // each slot-byte accessor's charge

// The mode byte picks the jump-table word or the kind of boost. The bytes 0x43B817 to 0x43B819
// matter to the boosts, and the halfwords at kSideHalves lie six bytes apart, side 0 at +0 and
// side 1 at +6.
constexpr u32 kMode = 0x43B7F8, kState812 = 0x43B812, kState817 = 0x43B817, kSide818 = 0x43B818,
              kSide819 = 0x43B819, kSideHalves = 0x43B83A;
constexpr u32 kJumpTable = 0x51F650, kBases = 0x51F5A0, kFixedBase = 0x51F5B0, kPercents = 0x51F5C0;
// Two neighbouring index halfwords, then one pause word per side, side 1's four bytes on. The
// state byte 0x43B812 decides which index halfword the value routine takes.
constexpr u32 kIndexA = gp_at(-0x7494), kIndexB = gp_at(-0x7492), kPauseWords = gp_at(-0x6A88);

// The three cases the table's words lead to.
constexpr u32 kByIndex = 0x3C138C, kBySide = 0x3C13B8, kFixed = 0x3C13EC;

// The mode bytes 0x43B7F8..0x43B831 and the side halfwords 0x43B83A..0x43B845.
const Area kModeArea{kMode, 0x3A}, kHalvesArea{kSideHalves, 0x0C};

// One word per mode 0 to 9, four bytes apart, so mode 9 reads 0x51F650 + 36 = 0x51F674. Modes from
// 10 up have no word here.
void write_jump_table(const std::array<u32, 10>& cases) {
  for (u32 m = 0; m < 10; ++m) wr32(kJumpTable + 4 * m, cases[m]);
}

// Fixture: base values by index, the fixed base, and a percentage per item
// (items 0..35; each differs from its neighbours).
constexpr std::array<i32, 4> kBaseValues = {1200, -3500, 70000, 0x7FFF0};
// With 5000 as base and whole percentages the division by 100 leaves no remainder, so a refreshed
// value depends on the item in a way that is easy to follow.
constexpr i32 kFixedValue = 5000;
// Item 0 has 40 %, item 3 has 61 % and item 35 has 285 %. Neighbours differ by 7, so a percentage
// read one word off gives another value.
i32 percent_of(u32 item) { return static_cast<i32>(40 + 7 * item); }

// Writes all the tables in one go. A test that needs its own base or percentage must write it
// after this call, or the fixture's value replaces it.
void write_tables(const std::array<u32, 10>& cases) {
  write_jump_table(cases);
  for (u32 i = 0; i < 4; ++i) wr32(kBases + 4 * i, static_cast<u32>(kBaseValues[i]));
  wr32(kFixedBase, static_cast<u32>(kFixedValue));
  for (u32 item = 0; item < 36; ++item) wr32(kPercents + 4 * item, static_cast<u32>(percent_of(item)));
}

// A 32-bit product divided toward zero, as the routine's MULT and DIV make it.
i32 scaled(i32 x, i32 factor, i32 divisor) {
  // The multiplication is done unsigned because signed overflow is undefined in C++, and some
  // cases do overflow. 187904000 * 12 = 2254848000 does not fit in 32 signed bits and becomes
  // -2040119296, which divided by 100 is -20401192.
  const i32 p = static_cast<i32>(static_cast<u32>(x) * static_cast<u32>(factor));
  return p / divisor;
}

// Shared start for the tests: a reset harness and cleared small data. The tables, panels and mode
// bytes are left to the setup of each test.
class Values : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Zeroes 0x5F8000 to 0x5FFFFF, which holds both index halfwords and the pause words, so an
    // index or pause word set by an earlier test cannot steer this one.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- 0x3C1350 -------------------------------------------------------------------------------------------

struct ValueCase {
  // The cases fill this struct by position, and most fields are integers that convert into one
  // another. Moving or inserting a field therefore shifts the tables below, often without a
  // compile error.
  const char* what;
  // Selects the word of the jump table while it is below 10. From 10 up the base is 0 and the
  // table is not consulted.
  u8 mode;
  u32 table_case;   // what the table's word for the mode leads to (0: not read)
  u8 state;         // 0x43B812
  u16 index_a, index_b;
  u16 half0, half1;  // 0x43B83A, 0x43B840
  // The two arguments, passed in a0 and a1. The item picks the percentage word; the side picks the
  // halfword and the side record.
  u32 item, side;
  i32 percent;       // the item's percentage word
  i8 byte401;        // the side's byte +0x401
  i32 base;          // the base the mode gives
  // 2 for the fixed base, 13 for the side halfword, 10 for the index table, or 11 when state 2
  // picks the second index. It is 0 for a mode without a case.
  u64 case_charge;   // the case's charge after the JR
};

// The expected result, built from the case's own base rather than from the tables. The percentage
// is applied and cut off first, then the factor for item 33: -3500 at 7 % is -245, and -245 * 15 /
// 10 is -367.
i32 value_of(const ValueCase& k) {
  const i32 v = scaled(k.base, k.percent, 100);
  // Both conditions are needed. Item 32 with byte 0 and item 33 with byte 1 or -128 keep the plain
  // percentage.
  return k.item == 33 && k.byte401 == 0 ? scaled(v, 15, 10) : v;
}

// The charge splits at the point where the base is known. A mode below 10 adds 7 and its case's
// charge to the first 8; the rest depends on the item and the side byte. Mode 2 with item 33 and
// byte 0 gives 8 + 7 + 2 + 31 = 48.
u64 value_cycles(const ValueCase& k) {
  const u64 head = k.mode < 10 ? 8 + 7 + k.case_charge : 8;
  const u64 tail = k.item != 33 ? 16 : k.byte401 != 0 ? 24 : 31;
  return head + tail;
}

// Runs the value routine once on a state made from the case. The optional callback runs last in
// the setup, so what it writes wins over the fixture.
harness::Outcome run_value(const ValueCase& k, std::function<void()> more = {}) {
  // Every mode's word leads to the case under test; words past the table
  // would lead nowhere.
  std::array<u32, 10> cases;
  // A case without a table word gets 0xDEAD0 throughout, so a mode of 10 or more that went through
  // the table after all would jump to an address that is no case.
  cases.fill(k.table_case ? k.table_case : 0xDEAD0);
  return harness::checked_run(kValue, {.init = from_marked(kSp, kGp, [k, cases, more](EeContext& c) {
                                         write_tables(cases);
                                         // Words 10 to 15 lie just past the table. Mode 10 would
                                         // pick the first of them if the range check let it
                                         // through.
                                         for (u32 w = 10; w < 16; ++w) wr32(kJumpTable + 4 * w, 0xDEAD0);
                                         // The marks go in before the mode, state and side values.
                                         // Filling afterwards would overwrite the values under
                                         // test.
                                         fill(kModeArea);
                                         fill(kHalvesArea);
                                         ram(kMode)[0] = k.mode;
                                         ram(kState812)[0] = k.state;
                                         wr16(kIndexA, k.index_a);
                                         wr16(kIndexB, k.index_b);
                                         wr16(kSideHalves, k.half0);
                                         // Side 1's halfword is six bytes after side 0's, at
                                         // 0x43B840.
                                         wr16(kSideHalves + 6, k.half1);
                                         // Must follow write_tables, which has just given this
                                         // item its default percentage.
                                         wr32(kPercents + 4 * k.item, static_cast<u32>(k.percent));
                                         // The bytes around +0x401 and the other side's +0x401 are
                                         // all non-zero. When the case's byte is 0, a read from a
                                         // neighbouring offset or from the other side would lose
                                         // the factor of one and a half and show in the result.
                                         for (u32 s = 0; s < 2; ++s) {
                                           ram(pr::side_record(s) + 0x400)[0] = 0x11;
                                           ram(pr::side_record(s) + 0x401)[0] = 0x22;
                                           ram(pr::side_record(s) + 0x402)[0] = 0x33;
                                         }
                                         ram(pr::side_record(k.side) + 0x401)[0] = static_cast<u8>(k.byte401);
                                         c.gpr[a0].lo = k.item;
                                         c.gpr[a1].lo = k.side;
                                         // Last, so that a callback can replace table words
                                         // written above.
                                         if (more) more();
                                       })});
}

// The index cases give the two index halfwords different values, so the base shows which was read:
// state 2 takes gp-0x7492, while 0, 3 and 0x82 take gp-0x7494. The side halfword counts as
// unsigned, since 0x8000 read as signed would give -187904000. At 100 % the large bases wrap too:
// 187904000 * 100 comes out as 1610530816, so the value is 16105308 and not the base.
TEST_F(Values, TheValueFollowsTheModeTheItemAndTheSide) {
  // (32768 * 140) / 100 = 45875, in 20.12 187904000; 0x7FFF: 45873 -> 187895808.
  const ValueCase cases[] = {
      {"index table, state 0: gp-0x7494", 0, kByIndex, 0, 1, 3, 0, 0, 5, 0, 100, 9, -3500, 10},
      {"index table, state 2: gp-0x7492", 3, kByIndex, 2, 1, 3, 0, 0, 5, 1, 100, 9, 0x7FFF0, 11},
      {"index table, state 3", 9, kByIndex, 3, 2, 0, 0, 0, 0, 0, 77, 5, 70000, 10},
      {"index table, state 0x82", 9, kByIndex, 0x82, 0, 2, 0, 0, 0, 0, 77, 5, 1200, 10},
      {"side halfword, side 0, bit 15 set", 1, kBySide, 2, 1, 3, 0x8000, 0x0100, 7, 0, 100, 9, 187904000, 13},
      {"side halfword, side 1", 7, kBySide, 0, 1, 3, 0x8000, 0x7FFF, 7, 1, 100, 9, 187895808, 13},
      {"side halfword, the product wrapping negative", 7, kBySide, 0, 1, 3, 0x8000, 0, 2, 0, 12, 9,
       187904000, 13},
      {"fixed base", 2, kFixed, 2, 1, 3, 0, 0, 34, 1, 100, 9, kFixedValue, 2},
      {"fixed base, a negative percentage", 8, kFixed, 0, 1, 3, 0, 0, 1, 1, -33, 9, kFixedValue, 2},
      {"mode 10: no base", 10, 0, 2, 1, 3, 0x8000, 0x8000, 5, 0, 100, 9, 0, 0},
      {"mode 0xFF: no base", 0xFF, 0, 0, 1, 3, 0, 0, 5, 1, 100, 9, 0, 0},
      // Item 33: one and a half times while the byte is 0 (toward zero).
      {"item 33, byte 0", 2, kFixed, 0, 1, 3, 0, 0, 33, 0, 7, 0, kFixedValue, 2},
      {"item 33, byte 0, negative", 0, kByIndex, 0, 1, 3, 0, 0, 33, 1, 7, 0, -3500, 10},
      {"item 33, byte 1", 2, kFixed, 0, 1, 3, 0, 0, 33, 0, 7, 1, kFixedValue, 2},
      {"item 33, byte -128", 1, kBySide, 0, 1, 3, 0, 0x8000, 33, 1, 100, -128, 187904000, 13},
      {"item 33, mode 10", 10, 0, 0, 1, 3, 0, 0, 33, 1, 100, 0, 0, 0},
      {"item 32, byte 0", 2, kFixed, 0, 1, 3, 0, 0, 32, 0, 7, 0, kFixedValue, 2},
  };
  for (const ValueCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_value(k);
    const i32 want = value_of(k);
    // 32-bit results sit sign-extended in 64-bit registers, so a negative value must fill the
    // upper half as well. Comparing the whole doubleword catches a zero-extended result.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want)));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(want)));
    // The arguments are found again in t0 and t1, as a0 and a1 are reused for the divisor or side
    // byte and for the constant 33.
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.item);
    EXPECT_EQ(o.ctx.gpr[t1].lo, k.side);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kMode);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 33u);
    // LO1 the percentage's quotient; item 33 with byte 0 also LO = 1.5 times it.
    EXPECT_EQ(o.ctx.lo.hi, sx(static_cast<u32>(scaled(k.base, k.percent, 100))));
    // Item 33 goes on to read the side byte, so v1 and a0 end differently. With byte 0 the second
    // division leaves its divisor 10 in v1; otherwise v1 still holds the side record's address.
    if (k.item == 33) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.byte401 == 0 ? 10 : pr::side_record(k.side));
      // The byte is read as signed: -128 must appear as a full 64-bit -128, not as 0x80.
      EXPECT_EQ(o.ctx.gpr[a0].lo, sx(static_cast<u32>(static_cast<i32>(k.byte401))));
    } else {
      // For other items nothing follows the percentage, so its divisor 100 and the address of its
      // table word are still in place.
      EXPECT_EQ(o.ctx.gpr[a0].lo, 100u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, kPercents + 4 * k.item);
    }
    // HI1 the percentage's remainder; item 33 with byte 0 also HI = the remainder of 15 times by 10.
    const i32 product = static_cast<i32>(static_cast<u32>(k.base) * static_cast<u32>(k.percent));
    // The remainder takes the sign of the dividend, in C++ as in DIV. The wrapped product
    // 1610530816 leaves 16.
    EXPECT_EQ(o.ctx.hi.hi, sx(static_cast<u32>(product % 100)));
    if (k.item == 33 && k.byte401 == 0) {
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(want)));
      const i32 v = scaled(k.base, k.percent, 100);
      // For -3500 at 7 % the first quotient is -245, fifteen times that is -3675, and the
      // remainder by 10 is -5.
      EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<i32>(static_cast<u32>(v) * 15u) % 10)));
    }
    EXPECT_EQ(o.cycles, value_cycles(k));
    // The list names the registers exempt from the check, v0 with the result among them. A
    // register outside it has to come back as it was set.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1}));
    // The routine reads and returns; it stores nothing in memory.
    EXPECT_TRUE(o.stores.empty());
    // Names just the bytes the setup wrote itself. The rest of the area must still carry its
    // marks.
    expect_marks(kModeArea, {{kMode, k.mode}, {kState812, k.state}});
    expect_marks(kHalvesArea, {{kSideHalves, static_cast<u8>(k.half0)},
                               {kSideHalves + 1, static_cast<u8>(k.half0 >> 8)},
                               {kSideHalves + 6, static_cast<u8>(k.half1)},
                               {kSideHalves + 7, static_cast<u8>(k.half1 >> 8)}});
  }
}

// The expected numbers are written out instead of taken from value_of, so an error shared by the
// routine and that helper would still show.
TEST_F(Values, TheEdgeCasesGiveTheirValues) {
  // Literal values: no base past mode 9, item 33 rounding toward zero, the wrapping product.
  struct Literal {
    const char* what;
    ValueCase k;
    // The result as a plain number. The base field of a case matters here for the index-table
    // cases alone; the wrapping case leaves it 0 because its base comes from the halfword 0x8000.
    i32 want;
  };
  const Literal cases[] = {
      {"mode 10 gives 0", {"", 10, 0, 0, 0, 0, 0, 0, 33, 0, 100, 0, 0, 0}, 0},
      {"item 33 at 7 % of 5000 with byte 0: 350 * 1.5", {"", 2, kFixed, 0, 0, 0, 0, 0, 33, 0, 7, 0, 5000, 2}, 525},
      {"item 33, 21 % of 50 is 10, 1.5 times is 15", {"", 0, kByIndex, 0, 1, 0, 0, 0, 33, 0, 21, 0, 50, 10}, 15},
      {"item 33, 9 % of 100 is 9, 13.5 toward zero", {"", 0, kByIndex, 0, 1, 0, 0, 0, 33, 0, 9, 0, 100, 10},
       13},
      {"item 33, -9 % of 100 is -9, -13.5 toward zero",
       {"", 0, kByIndex, 0, 1, 0, 0, 0, 33, 0, -9, 0, 100, 10},
       -13},
      {"byte 5: the plain value", {"", 0, kByIndex, 0, 1, 0, 0, 0, 33, 0, 9, 5, 100, 10}, 9},
      {"the product wraps: 187904000 * 12 / 100", {"", 1, kBySide, 0, 0, 0, 0x8000, 0, 4, 0, 12, 0, 0, 13},
       -20401192},
  };
  for (const Literal& l : cases) {
    SCOPED_TRACE(l.what);
    ValueCase k = l.k;
    // The other cases take their base from the halfword or the fixed word and need no index.
    if (k.table_case == kByIndex) {
      // The index halfword 1 picks the base written here.
      k.index_a = 1;
    }
    // The index cases need bases of 50 or 100, which kBaseValues does not have, so they get a
    // setup of their own. It puts the base in word 1 of the table and points the index at it; the
    // remaining cases go through run_value.
    const harness::Outcome o = [&] {
      if (k.table_case != kByIndex) return run_value(k);
      std::array<u32, 10> cases10;
      cases10.fill(kByIndex);
      return harness::checked_run(kValue, {.init = from_marked(kSp, kGp, [k, cases10](EeContext& c) {
                                             write_tables(cases10);
                                             // Replaces the -3500 that write_tables has just put
                                             // in word 1, so the order of these two lines matters.
                                             wr32(kBases + 4, static_cast<u32>(k.base));
                                             ram(kMode)[0] = k.mode;
                                             // State 0 makes the routine take its index from
                                             // gp-0x7494, which the next line sets to 1.
                                             ram(kState812)[0] = 0;
                                             wr16(kIndexA, 1);
                                             wr32(kPercents + 4 * k.item, static_cast<u32>(k.percent));
                                             ram(pr::side_record(k.side) + 0x401)[0] = static_cast<u8>(k.byte401);
                                             c.gpr[a0].lo = k.item;
                                             c.gpr[a1].lo = k.side;
                                           })});
    }();
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(l.want)));
  }
}

// Shows that the table in memory is followed and that no mode is tied to a fixed case: mode 6
// gives three different bases as its word changes.
TEST_F(Values, TheModeReachesItsCaseThroughTheGamesTable) {
  // One mode byte, two tables: the word read at run time decides the case.
  for (const auto& [word, want, charge] : {std::tuple{kByIndex, 70000, 10}, std::tuple{kFixed, kFixedValue, 2},
                                           std::tuple{kBySide, 187904000, 13}}) {
    SCOPED_TRACE(testing::Message() << std::hex << word);
    // One state serves all three words: index 2 gives 70000, halfword 0x8000 gives 187904000, and
    // the fixed word gives 5000. Just the table word, the expected base and the charge vary.
    ValueCase k{"", 6, word, 0, 2, 0, 0x8000, 0, 0, 0, 100, 9, want, static_cast<u64>(charge)};
    const harness::Outcome o = run_value(k);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(value_of(k))));
    // Written out instead of calling value_cycles. Item 0 ends with 16, so the totals are 41, 33
    // and 44.
    EXPECT_EQ(o.cycles, 8 + 7 + static_cast<u64>(charge) + 16);
  }
}

// The index halfwords are unsigned: 0x8001 and 0xFFFF reach past the table,
// not before it.
TEST_F(Values, TheIndexHalfwordsAreReadUnsigned) {
  // State 0 tests the first index halfword and state 2 the second, so both loads are covered.
  for (const auto& [state, index] : {std::pair<u8, u16>{0, 0x8001}, std::pair<u8, u16>{2, 0xFFFF}}) {
    SCOPED_TRACE(testing::Message() << "state " << int(state) << " index " << std::hex << index);
    // Two recognisable values, one for each reading of the halfword, so a signed read returns the
    // negative one and fails clearly.
    const i32 past = 0x1234 + index, before = -0x777;
    // Index 0x8001 unsigned lands at 0x51F5A0 + 0x20004 = 0x53F5A4.
    const u32 past_at = kBases + 4u * index;
    // The same halfword taken as signed is -32767 and would land at 0x4FF5A4; 0xFFFF would be -1,
    // the word right before the table.
    const u32 before_at = kBases + 4u * static_cast<u32>(static_cast<i32>(static_cast<i16>(index)));
    ValueCase k{"", 5, kByIndex, state, 1, 1, 0, 0, 6, 0, 100, 9, past, state == 2 ? 11u : 10u};
    // The halfword not under test stays 1, which leads to -3500, so reading the wrong one also
    // shows.
    if (state == 2) k.index_b = index; else k.index_a = index;
    const harness::Outcome o = run_value(k, [=] {
      wr32(past_at, static_cast<u32>(past));
      wr32(before_at, static_cast<u32>(before));
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(value_of(k))));
    EXPECT_EQ(o.cycles, value_cycles(k));
  }
}

// ---- 0x3C1470 -------------------------------------------------------------------------------------------

// Panel records with every field distinct; items whose percentages of the
// fixed base differ.
const std::array<pr::Panel, 4> kPanelsBefore = {{
    {3, 111, 122, 133, 144, 155, 166},
    {12, -211, -222, -233, -244, -255, -266},
    {27, 0x31110, 0x31220, 0x31330, 0x31440, 0x31550, 0x31660},
    {35, 411, 422, 433, 444, 455, 466},
}};

// The value a refresh gives when the mode leads to the fixed base: item 3 has 61 %, so 3050, and
// item 12 has 124 %, so 6200. The factor for item 33 is not included; a test with that item
// applies it itself.
i32 fresh_value(u32 item) { return scaled(kFixedValue, percent_of(item), 100); }

struct RefreshCase {
  const char* what;
  // The slot bytes in the order side 0 slot 0, side 0 slot 1, side 1 slot 0, side 1 slot 1. The
  // index is 2 * side + slot, as for the panels.
  std::array<u8, 4> bytes;
  i16 selected0, selected1;
};

// Setup shared by the refresh tests. The default side bytes are non-zero, so the factor for item
// 33 stays out unless a test passes a 0.
harness::Setup refresh_setup(const RefreshCase& k, const std::array<pr::Panel, 4>& panels = kPanelsBefore,
                             std::array<i8, 2> byte401 = {0x40, 0x41}) {
  std::array<u32, 10> cases;
  // With all words on the fixed base, a fresh value depends on the item and, for item 33, on the
  // side byte.
  cases.fill(kFixed);
  // The places the refresh may store to: the panels, each side record's three copies at +0x3F4 and
  // its word at +0x40C, and the slot bytes.
  const harness::Spans writes = {{pr::kPanels, 4 * pr::kPanelBytes},
                                 {pr::side_record(0) + 0x3F4, 12},
                                 {pr::side_record(0) + 0x40C, 4},
                                 {pr::side_record(1) + 0x3F4, 12},
                                 {pr::side_record(1) + 0x40C, 4},
                                 {pr::kSlotBytes, 4}};
  return {.init = from_marked(kSp, kGp,
                              [k, cases, panels, byte401](EeContext&) {
                                // Empties the call log as the setup begins, so the comparison sees
                                // the calls of this run alone.
                                return_addresses::clear();
                                write_tables(cases);
                                ram(kMode)[0] = 4;
                                pr::write_panels(panels);
                                pr::write_side(0, k.selected0, byte401[0]);
                                pr::write_side(1, k.selected1, byte401[1]);
                                pr::write_slot_bytes(k.bytes);
                              }),
          .writes = writes};
}

// Replays the refresh slot by slot in a model that builds memory, calls and cycles together, then
// compares all three. Just a byte equal to 1 counts as marked: 2, 0x10, 0x81 and 0xFF leave the
// slot's values alone.
TEST_F(Values, TheRefreshGivesFreshValuesToTheSlotsMarkedOne) {
  const RefreshCase cases[] = {
      {"all four marked", {1, 1, 1, 1}, 0, 1},
      {"none marked", {0, 0, 0, 0}, 1, 0},
      {"bytes 2, 0x81, 0xFF and 0x01 of another side", {2, 0x81, 0xFF, 1}, 1, 1},
      {"the first of each side", {1, 0, 1, 0x10}, 0, 0},
      // The selected slot is a signed halfword: -1 on side 1 is side 0's second record.
      {"side 1 selecting slot -1", {0, 1, 1, 1}, 1, -1},
  };
  for (const RefreshCase& k : cases) {
    SCOPED_TRACE(k.what);
    return_addresses::Watch watch({kGetByte, kSetByte, kValue});
    const harness::Outcome o = harness::checked_run(kRefresh, refresh_setup(k));
    Image im;
    // Changed in step with the model, so the side copies further down are taken from the records
    // after the refresh.
    std::array<pr::Panel, 4> after = kPanelsBefore;
    std::vector<return_addresses::Call> want;
    u64 cycles = 18 + 12;
    // n counts the slots in the order the routine visits them: its upper bit is the side, its
    // lower bit the slot.
    for (u32 n = 0; n < 4; ++n) {
      const u32 side = n >> 1, slot = n & 1;
      if (slot == 0) cycles += 8 + 4;
      // The byte is asked for on each slot, marked or not. The second number is the return
      // address, which tells one call site from another.
      want.push_back({kGetByte, 0x3C14EC, side, slot});
      cycles += 5 + kAccessor + 4 + 29;
      if (k.bytes[n] == 1) {
        // The mark is cleared before the value is worked out, and the log comparison holds the
        // routine to that order.
        want.push_back({kSetByte, 0x3C1504, side, slot});
        want.push_back({kValue, 0x3C1514, static_cast<u64>(after[n].item), side});
        const i32 r = fresh_value(static_cast<u32>(after[n].item));
        after[n].first = after[n].second = after[n].third = r;
        // Both saved copies go to 0 with a refresh, so nothing of an earlier boost stays in the
        // record.
        after[n].first_copy = after[n].second_copy = 0;
        im.put8(pr::kSlotBytes + n, 0);
        // The bracket is the value routine's own charge for the fixed base and an item other than
        // 33: 33 cycles. With the rest a marked slot costs 67 more than an unmarked one.
        cycles += 2 + kAccessor + 4 + (8 + 7 + 2 + 16) + 21;
      } else {
        im.put8(pr::kSlotBytes + n, k.bytes[n]);
      }
      // Outside the branch on purpose: the counter becomes 100 for slots that keep their values
      // too.
      after[n].counter = 100;
    }
    for (u32 n = 0; n < 4; ++n) pr::put_panel(im, n >> 1, n & 1, after[n]);
    for (u32 side = 0; side < 2; ++side) {
      const i16 sel = side ? k.selected1 : k.selected0;
      // The sum is unsigned and wraps. For side 1 with slot -1 it is 2 + 0xFFFFFFFF = 1, which is
      // side 0's second record, the same one the routine reaches by stepping back from side 1.
      const pr::Panel& p = after[2 * side + static_cast<u32>(sel)];
      const u32 rec = pr::side_record(side);
      im.put32(rec + 0x3F4, static_cast<u32>(p.first));
      im.put32(rec + 0x3F8, static_cast<u32>(p.second));
      im.put32(rec + 0x3FC, static_cast<u32>(p.third));
      // Set to 1 on both sides, whatever the slot bytes say.
      im.put32(rec + 0x40C, 1);
      // The selected slot and the byte at +0x401 are inputs. They are put into the image so that a
      // change to them would be noticed.
      im.put16(rec, static_cast<u16>(sel));
      im.put8(rec + 0x401, 0x40 + side);
    }
    const Area areas[] = {pr::kPanelArea, pr::side_fields(0), pr::side_fields(1), pr::side_head(0),
                          pr::side_head(1), pr::kSlotByteArea};
    im.expect(areas);
    EXPECT_EQ(return_addresses::log(), want);
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // As the last passes leave them: the loop tests 0, the copies of side 1's
    // selected record, a2 the last refreshed record's +0x18 address (0 when
    // the last slot kept its values), LO = 0x30 times the selected slot.
    const pr::Panel& last = after[2 + static_cast<u32>(k.selected1)];
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(static_cast<u32>(last.first)));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(last.second)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(static_cast<u32>(last.third)));
    // Follows the last slot's byte alone, because each pass sets a2 anew.
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.bytes[3] == 1 ? pr::panel(1, 1) + pr::kFirstCopy : 0u);
    // Signed as well: slot -1 leaves -0x30, sign-extended to 64 bits.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(0x30 * k.selected1)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1}));
  }
}

// The side-record copies come from the slot the record selects, after both
// slots of that side have had their pass.
TEST_F(Values, TheCopiesFollowTheSelectedSlotOfEachSide) {
  // The copies are made in the pass of both slots, so the second pass leaves the final ones. With
  // slot 1 selected on side 0, the first pass still copies the old -211 and the second replaces it
  // with 6200.
  for (const i16 sel : {0, 1}) {
    SCOPED_TRACE(sel);
    // One slot is marked on each side, the second on side 0 and the first on side 1. Either
    // selection thus meets a refreshed record on one side and an old one on the other.
    const harness::Outcome o = harness::checked_run(kRefresh, refresh_setup({"", {0, 1, 1, 0}, sel, sel}));
    const pr::Panel& s0 = sel ? kPanelsBefore[1] : kPanelsBefore[0];
    const i32 fresh0 = fresh_value(static_cast<u32>(kPanelsBefore[1].item));
    EXPECT_EQ(rd32(pr::side_record(0) + 0x3F4), static_cast<u32>(sel ? fresh0 : s0.first));
    EXPECT_EQ(rd32(pr::side_record(0) + 0x3FC), static_cast<u32>(sel ? fresh0 : s0.third));
    const i32 fresh1 = fresh_value(static_cast<u32>(kPanelsBefore[2].item));
    EXPECT_EQ(rd32(pr::side_record(1) + 0x3F8), static_cast<u32>(sel ? kPanelsBefore[3].second : fresh1));
    EXPECT_EQ(rd32(pr::side_record(1) + 0x40C), 1u);
    (void)o;
  }
}

// The order of the stores: a refreshed record's +0x14, +0x10, +0x0C, +0x1C,
// +0x18; then for every slot the side's +0x40C, the record's counter and the
// three copies.
TEST_F(Values, TheRefreshStoresInItsOrder) {
  // Only the last slot is marked, so the list shows three plain passes and then one with the
  // refresh stores in front.
  const harness::Outcome o = harness::checked_run(kRefresh, refresh_setup({"", {0, 0, 0, 1}, 0, 1}));
  std::vector<u32> want;
  for (u32 n = 0; n < 4; ++n) {
    const u32 side = n >> 1, rec = pr::side_record(side), at = pr::panel(side, n & 1);
    // The values are stored before the copies into the side record. Side 1 selects slot 1 here, so
    // copying first would take the old values.
    if (n == 3) {
      for (const u32 f : {pr::kThird, pr::kSecond, pr::kFirst, pr::kSecondCopy, pr::kFirstCopy}) want.push_back(at + f);
    }
    for (const u32 a : {rec + 0x40C, at + pr::kCounter, rec + 0x3F4, rec + 0x3F8, rec + 0x3FC}) want.push_back(a);
  }
  // The address range limits the comparison to the panels and the two side records; the setter's
  // store to the slot byte is not part of the expected list.
  EXPECT_EQ(store_order::addresses(o, pr::kPanels, pr::side_record(2)), want);
}

// Item 33's value through the refresh: one and a half times on the side
// whose byte +0x401 is 0, the plain value on the other.
TEST_F(Values, TheRefreshedValueOfItem33FollowsTheSideByte) {
  // Item 33 is placed in the first slot of both sides, so the side byte alone makes the
  // difference: 0 on side 0 and -1 on side 1.
  std::array<pr::Panel, 4> panels = kPanelsBefore;
  panels[0].item = 33;
  panels[2].item = 33;
  const harness::Outcome o =
      harness::checked_run(kRefresh, refresh_setup({"", {1, 0, 1, 0}, 0, 0}, panels, {0, -1}));
  // Item 33 has 271 %, so the plain value is 13550 and one and a half times that is 20325.
  const i32 plain = fresh_value(33);
  EXPECT_EQ(rd32(pr::panel(0, 0) + pr::kThird), static_cast<u32>(scaled(plain, 15, 10)));
  EXPECT_EQ(rd32(pr::panel(0, 0) + pr::kFirst), static_cast<u32>(scaled(plain, 15, 10)));
  EXPECT_EQ(rd32(pr::panel(1, 0) + pr::kSecond), static_cast<u32>(plain));
  EXPECT_EQ(rd32(pr::side_record(0) + 0x3FC), static_cast<u32>(scaled(plain, 15, 10)));
  EXPECT_EQ(rd32(pr::side_record(1) + 0x3F4), static_cast<u32>(plain));
  // Two refreshes; 0x3C1350 charges 31 after the base for the zero byte, 24 for the other.
  const u64 passes = 4 * (5 + kAccessor + 4 + 29) + 2 * (2 + kAccessor + 4 + 21);
  EXPECT_EQ(o.cycles, 18 + 2 * (8 + 4) + 12 + passes + (8 + 7 + 2 + 31) + (8 + 7 + 2 + 24));
}

// ---- 0x3C1620 -------------------------------------------------------------------------------------------

struct BoostCase {
  const char* what;
  // The order here is 0x43B818, 0x43B817, 0x43B819, not the order in memory. The first names the
  // side to boost, the second can stop the boost in mode 2, and the third names the side to mark
  // in mode 4.
  u8 mode, s818, s817, s819;
  // In mode 4 a side is boosted while its own word is 0; other values, -1 included, hold the boost
  // back.
  std::array<i32, 2> pause;  // the words gp-0x6A88 + 4 side
  std::array<u8, 4> bytes;
};

// Values that tell signed from unsigned and 32 from 64 bits: third values
// with the product 15 x wrapping, negative ones, and a second value above
// the third.
const std::array<pr::Panel, 4> kBoostBefore = {{
    {1, 40, 90, 200, 7, 8, 9},                       // nothing to lower until boosted
    {2, -10, 3, -5, 17, 18, 19},                     // +0x10 above a negative third, +0x0C below it
    {3, 1000, 2000, 0x10000000, 27, 28, 29},         // 15 x wraps: the boost is negative
    {4, 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, 37, 38, 39},
}};

// The sums wrap at 32 bits, as ADDU makes them.
i32 wrapped_sum(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

// Adds 15 % of the third value to the first and second. The old values are saved in the copies
// first; saving after the addition would lose them. With 40, 90 and 200 the gain is 30: the values
// become 70 and 120, the copies 40 and 90.
pr::Panel boosted(pr::Panel p) {
  p.second_copy = p.second;
  p.second = wrapped_sum(p.second, scaled(p.third, 15, 100));
  p.first_copy = p.first;
  // Both the gain and the sum can wrap. A third value of 0x10000000 gives a gain of -2684354, and
  // 0x7FFFFFF0 plus 21474836 comes out as -2126008828.
  p.first = wrapped_sum(p.first, scaled(p.third, 15, 100));
  return p;
}

// Caps the first and second value at the third with signed compares. Only the lowering of the
// second is reported, because it alone costs extra cycles: with 3 over -5 it becomes -5 and
// lowered is true.
pr::Panel limited(pr::Panel p, bool& lowered) {
  lowered = p.second > p.third;
  if (lowered) p.second = p.third;
  if (p.third < p.first) p.first = p.third;
  return p;
}

// Models each slot as an optional boost, then the limits, then an optional mark, and checks
// memory, calls and cycles against that. The side and state bytes are compared as whole bytes:
// 0x80 names no side, and 0x83 does not count as state 3.
TEST_F(Values, TheBoostsFollowTheModeAndTheLimitsHoldForEverySlot) {
  const BoostCase cases[] = {
      {"mode 2, side 0 named", 2, 0, 0, 1, {0, 0}, {7, 7, 7, 7}},
      {"mode 2, side 1 named", 2, 1, 0x83, 0, {5, 5}, {7, 7, 7, 7}},
      {"mode 2, state byte 3: the limits only", 2, 0, 3, 0, {0, 0}, {7, 7, 7, 7}},
      {"mode 2, no side named", 2, 0x80, 0, 0, {0, 0}, {7, 7, 7, 7}},
      {"mode 4, side 0 named, its word 0, side 1 marked", 4, 0, 3, 1, {0, 1}, {7, 7, 7, 7}},
      {"mode 4, side 1 named, its word non-zero", 4, 1, 0, 1, {0, -1}, {7, 7, 7, 7}},
      {"mode 4, side 1 named, its word 0, side 1 marked", 4, 1, 0, 1, {9, 0}, {0, 0, 0, 0}},
      {"mode 4, nothing named", 4, 2, 0, 0xFF, {0, 0}, {7, 7, 7, 7}},
      {"mode 4, a side byte with the top bit set names nothing", 4, 0x80, 0, 0x81, {0, 0}, {7, 7, 7, 7}},
      {"mode 0: all marked", 0, 0, 0, 0, {0, 0}, {0, 2, 0xFF, 0}},
      {"mode 3: all marked", 3, 0, 0, 1, {0, 0}, {7, 7, 7, 7}},
      {"mode 0x82: all marked", 0x82, 1, 0, 0, {0, 0}, {7, 7, 7, 7}},
  };
  for (const BoostCase& k : cases) {
    SCOPED_TRACE(k.what);
    return_addresses::Watch watch({kSetByte});
    testsupport::StderrCapture err;  // the divide guards stay silent while the divisor is 100
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [k](EeContext&) {
                                                 return_addresses::clear();
                                                 // The marks come first so that the four bytes set
                                                 // below stand out; the later check expects all
                                                 // others to be untouched.
                                                 fill(kModeArea);
                                                 ram(kMode)[0] = k.mode;
                                                 ram(kSide818)[0] = k.s818;
                                                 ram(kState817)[0] = k.s817;
                                                 ram(kSide819)[0] = k.s819;
                                                 wr32(kPauseWords, static_cast<u32>(k.pause[0]));
                                                 wr32(kPauseWords + 4, static_cast<u32>(k.pause[1]));
                                                 pr::write_panels(kBoostBefore);
                                                 pr::write_slot_bytes(k.bytes);
                                               }),
                           .writes = {{pr::kPanels, 4 * pr::kPanelBytes}, {pr::kSlotBytes, 4}}};
    const harness::Outcome o = harness::checked_run(kBoost, s);
    Image im;
    std::vector<return_addresses::Call> want;
    u64 cycles = 22;
    for (u32 side = 0; side < 2; ++side) {
      cycles += 10;
      for (u32 slot = 0; slot < 2; ++slot) {
        const u32 n = 2 * side + slot;
        pr::Panel p = kBoostBefore[n];
        bool boost = false, mark = false;
        // The cycles of one slot, without the 3 that a lowered second value adds.
        u64 pass;
        if (k.mode == 2) {
          // Mode 2 boosts the side that 0x43B818 names unless 0x43B817 is 3. It marks no slot and
          // does not look at the pause words.
          boost = k.s818 == side && k.s817 != 3;
          pass = k.s818 != side ? 23 : k.s817 == 3 ? 28 : 59;
        } else if (k.mode == 4) {
          // In mode 4 the state byte 0x43B817 plays no part: the case with a 3 there still boosts
          // side 0.
          boost = k.s818 == side && k.pause[side] == 0;
          // Marking is independent of boosting. A side can be marked, boosted, both or neither.
          mark = k.s819 == side;
          // The charge up to the mark decision: 16 for a side not named, 20 when its pause word
          // stops the boost, 52 with the boost. An unmarked boosted slot thus costs 52 + 11 = 63.
          const u64 before = k.s818 != side ? 16 : k.pause[side] != 0 ? 20 : 52;
          pass = mark ? before + kAccessor + 18 : before + 11;
        } else {
          // In all other modes, 0x82 among them, the slots are marked and not boosted, whatever
          // the side bytes hold.
          mark = true;
          pass = 10 + kAccessor + 19;
        }
        if (boost) p = boosted(p);
        bool lowered = false;
        // The limits come after the boost, so a boosted value cannot end above the third. They
        // apply in modes without a boost as well.
        p = limited(p, lowered);
        cycles += pass + (lowered ? 3 : 0);
        if (mark) {
          // Mode 4 and the marking modes call the setter from different places, hence the two
          // return addresses.
          want.push_back({kSetByte, k.mode == 4 ? 0x3C1820u : 0x3C16C8u, side, slot});
          im.put8(pr::kSlotBytes + n, 1);
        } else {
          im.put8(pr::kSlotBytes + n, k.bytes[n]);
        }
        pr::put_panel(im, side, slot, p);
      }
      // 4 cycles lead from side 0 to side 1; the 16 after side 1 include leaving the routine.
      cycles += side == 0 ? 4 : 16;
    }
    const Area areas[] = {pr::kPanelArea, pr::kSlotByteArea};
    im.expect(areas);
    EXPECT_EQ(return_addresses::log(), want);
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    expect_marks(kModeArea, {{kMode, k.mode}, {kSide818, k.s818}, {kState817, k.s817}, {kSide819, k.s819}});
    // The frame's words as the last side leaves them, and t1 kept there
    // across the calls (back from it after each).
    EXPECT_EQ(rd32(kSp - 0xC0), kPauseWords + 4);
    EXPECT_EQ(rd32(kSp - 0xC0 + 4), 2u);
    EXPECT_EQ(rd64(kSp - 0xC0 + 0x10), pr::kPanels + 0x10);
    EXPECT_EQ(o.ctx.gpr[t1].lo, pr::kPanels + 0x10);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3}));
    // The guards report on stderr, so this text would show a divisor that was not 100.
    EXPECT_EQ(err.text().find("break"), std::string::npos) << err.text();
  }
}

TEST_F(Values, TheLimitsLowerBothValuesToTheThird) {
  // Third below both, between them, above both, equal; signed compares.
  struct Limit {
    i32 first, second, third, first_after, second_after;
  };
  const Limit cases[] = {
      {50, 60, 10, 10, 10}, {5, 60, 10, 5, 10}, {50, 6, 10, 10, 6}, {1, 2, 10, 1, 2},
      {10, 10, 10, 10, 10}, {-1, -2, -3, -3, -3}, {-1, 0x7FFFFFFF, i32(0x80000000), i32(0x80000000), i32(0x80000000)},
      {i32(0x80000000), -7, 0, i32(0x80000000), -7},
  };
  for (const Limit& l : cases) {
    SCOPED_TRACE(testing::Message() << l.first << " " << l.second << " " << l.third);
    std::array<pr::Panel, 4> before = kBoostBefore;
    // Just the last record changes with the case. Its copies are set to 1 and 2, which lets the
    // checks below see that no boost has touched them.
    before[3] = {9, l.first, l.second, l.third, 1, 2, 3};
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [before](EeContext&) {
                                                 ram(kMode)[0] = 2;
                                                 // 5 is neither side, so mode 2 boosts nothing and
                                                 // the limits work on the values exactly as written.
                                                 ram(kSide818)[0] = 5;
                                                 pr::write_panels(before);
                                               }),
                           .writes = {{pr::kPanels, 4 * pr::kPanelBytes}, {pr::kSlotBytes, 4}}};
    const harness::Outcome o = harness::checked_run(kBoost, s);
    // No side is named: 23 a slot, 3 more for each lowered +0x10; lowering
    // +0x0C costs nothing more.
    u64 cycles = 22 + 2 * 10 + 4 + 16;
    // The second fixture record, with 3 over -5, is lowered in all cases. The total is therefore
    // 157 cycles, or 160 when the record under test is lowered too.
    for (const pr::Panel& p : before) cycles += 23 + (p.second > p.third ? 3 : 0);
    EXPECT_EQ(o.cycles, cycles);
    const u32 at = pr::panel(1, 1);
    EXPECT_EQ(rd32(at + pr::kFirst), static_cast<u32>(l.first_after));
    EXPECT_EQ(rd32(at + pr::kSecond), static_cast<u32>(l.second_after));
    EXPECT_EQ(rd32(at + pr::kThird), static_cast<u32>(l.third));
    // A boost would have put the old first and second values here.
    EXPECT_EQ(rd32(at + pr::kFirstCopy), 1u);
    EXPECT_EQ(rd32(at + pr::kSecondCopy), 2u);
  }
}

// The divide guards before each boost's divisions: entered at the slot head
// with a divisor of 0, each boost reports its BREAK (0x3C1718 in mode 2,
// 0x3C17B4 in mode 4) and goes on with the division's results for 0: 1 for
// a negative dividend, else -1.
TEST_F(Values, ADivisorOfZeroReportsTheBoostsBreak) {
  // Each mode is paired with its own guard's address and with the other mode's, so the test also
  // shows that just the right guard spoke.
  for (const auto& [mode, at, other] : {std::tuple{u8{2}, "0x003C1718", "0x003C17B4"},
                                        std::tuple{u8{4}, "0x003C17B4", "0x003C1718"}}) {
    SCOPED_TRACE(int(mode));
    testsupport::StderrCapture err;
    const harness::Setup s{
        .init = from_marked(kSp, kGp,
                            [mode](EeContext& c) {
                              fill(kModeArea);
                              ram(kMode)[0] = mode;
                              ram(kSide818)[0] = 0;
                              ram(kState817)[0] = 0;
                              // In mode 4 this marks side 1 and not side 0, so side 0's slots pass
                              // through the boost without a setter call.
                              ram(kSide819)[0] = 1;
                              // A pause word of 0 is what lets mode 4 boost side 0.
                              wr32(kPauseWords, 0);
                              pr::write_panels(kBoostBefore);
                              // The frame side 0's pass has made: its word address, the last side
                              // next, ra.
                              wr32(kSp, kPauseWords);
                              // With the next side already 2, the routine leaves after side 0.
                              // That is why side 1 must be unchanged at the end.
                              wr32(kSp + 4, 2);
                              wr64(kSp + 0xB0, 0x1000);
                              // The run starts inside the routine, so the registers its opening
                              // would have set are given by hand: pointers to the second copy,
                              // second, third and first value of the first record.
                              c.gpr[s5].lo = pr::kPanels + 0x1C, c.gpr[t1].lo = pr::kPanels + 0x10;
                              c.gpr[fp].lo = pr::kPanels + 0x14, c.gpr[s7].lo = pr::kPanels + 0x0C;
                              // s0 holds the divisor. It is 0 here, while the entry sweep below
                              // gives it the usual 100.
                              c.gpr[s4].lo = kMode, c.gpr[s6].lo = 0x30, c.gpr[s0].lo = 0;
                              c.gpr[s2].lo = 0, c.gpr[s1].lo = 0, c.gpr[s3].lo = 0, c.gpr[a0].lo = 0x440000;
                            }),
        .writes = {{pr::kPanels, 4 * pr::kPanelBytes}, {pr::kSlotBytes, 4}},
        .frame = 0xC0};
    const harness::Outcome o = harness::checked_run(0x3C16A0, s);
    // The report does not stop the run; the routine goes on to its end.
    EXPECT_TRUE(o.finished);
    const std::string text = err.text();
    EXPECT_NE(text.find(std::string("break at ") + at), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string("break at ") + other), std::string::npos) << text;
    // Side 0 only: 200 gains -1 (3000 / 0), -5 gains 1 (-75 / 0); then the limits.
    for (u32 slot = 0; slot < 2; ++slot) {
      pr::Panel p = kBoostBefore[slot];
      // Stands in for the quotient of a division by 0, which scaled cannot compute: in C++ that
      // would be undefined.
      const i32 q = 15 * p.third < 0 ? 1 : -1;
      // The same steps as in boosted. The second record shows the limit too: 3 becomes 4 and is
      // then cut to -5, while the first value goes from -10 to -9.
      p.second_copy = p.second, p.second += q, p.first_copy = p.first, p.first += q;
      bool lowered = false;
      p = limited(p, lowered);
      const u32 rec = pr::panel(0, slot);
      EXPECT_EQ(rd32(rec + pr::kFirst), static_cast<u32>(p.first));
      EXPECT_EQ(rd32(rec + pr::kSecond), static_cast<u32>(p.second));
      EXPECT_EQ(rd32(rec + pr::kFirstCopy), static_cast<u32>(p.first_copy));
      EXPECT_EQ(rd32(rec + pr::kSecondCopy), static_cast<u32>(p.second_copy));
    }
    // Side 1's record still has its first value, which confirms that the pass ended after side 0.
    EXPECT_EQ(rd32(pr::panel(1, 0) + pr::kFirst), static_cast<u32>(kBoostBefore[2].first));
  }
}

// ---- 0x3C18B8 -------------------------------------------------------------------------------------------

TEST_F(Values, AllFourSlotBytesBecomeOne) {
  return_addresses::Watch watch({kSetByte});
  const harness::Outcome o =
      harness::checked_run(kMarkAll, {.init = from_marked(kSp, kGp,
                                                          [](EeContext&) {
                                                            return_addresses::clear();
                                                            // None of the four starts as 1, so each must really
                                                            // be written. The values also show that the old byte
                                                            // does not matter.
                                                            pr::write_slot_bytes({0, 0x80, 0xFF, 2});
                                                          }),
                                      .writes = {{pr::kSlotBytes, 4}}});
  Image im;
  for (u32 n = 0; n < 4; ++n) im.put8(pr::kSlotBytes + n, 1);
  const Area areas[] = {pr::kSlotByteArea};
  im.expect(areas);
  const std::vector<return_addresses::Call> want = {
      {kSetByte, 0x3C18E0, 0, 0}, {kSetByte, 0x3C18E0, 0, 1}, {kSetByte, 0x3C18E0, 1, 0}, {kSetByte, 0x3C18E0, 1, 1}};
  EXPECT_EQ(return_addresses::log(), want);
  // 14 cycles per slot, accessor included, with 6 before and 4 after the slots: 66 in all.
  EXPECT_EQ(o.cycles, 6 + 4 * (4 + kAccessor + 3) + 4);
  // s0 is used inside the routine and must be restored for the caller, so it has to hold its mark
  // again.
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  // The side count has run to 2, the value that ends the loop.
  EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 1u + 2u);  // the accessor's own a1 + 2 a0 of the last call
  EXPECT_EQ(o.ctx.gpr[a2].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2}));
}

// ---- the family as a whole ----------------------------------------------------------------------------

constexpr u32 kFirst = 0x3C1350, kEnd = 0x3C1900;

// Starts the routines at each of their entries, also in the middle, and asks that the runs end.
// Such a start skips the opening code, so the setup must supply a frame and registers that fit the
// routine entered.
TEST_F(Values, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kFirst, kEnd}});
  // Pins the number of entries in the range, so that a changed entry table is noticed here.
  EXPECT_EQ(mine.size() - 1, 18u);
  std::array<u32, 10> cases;
  // The fixed base needs no index or halfword, so runs that pass through the value routine depend
  // on less prepared state.
  cases.fill(kFixed);
  const harness::Setup s{
      .init =
          [cases](EeContext& c) {
            c.gpr[sp].lo = kSp;
            c.gpr[gp].lo = kGp;
            write_tables(cases);
            ram(kMode)[0] = 4;
            ram(kSide818)[0] = 0;
            ram(kSide819)[0] = 1;
            pr::write_panels(kBoostBefore);
            pr::write_side(0, 1, 0);
            pr::write_side(1, 0, 0);
            pr::write_slot_bytes({1, 0, 1, 0});
            // The entry about to run; the choices below depend on which routine it lies in.
            const u32 at = harness::sweep_address();
            // Clears the whole frame first. The words set after it must stay after it.
            for (u32 k = 0; k < 0xC0; k += 8) wr64(kSp + k, 0);
            wr32(kSp, kPauseWords);
            // sp+0x10: ra of 0x3C18B8, or the t1 that 0x3C1620 keeps there.
            wr64(kSp + 0x10, at >= kMarkAll ? 0x1000 : pr::kPanels + 0x10);
            // The routines keep their return address at different depths. Giving these slots the
            // same 0x1000 as ra lets a run entered midway return to the same place.
            wr64(kSp + 0x90, 0x1000);
            wr64(kSp + 0xB0, 0x1000);
            c.gpr[ra].lo = 0x1000;
            // General values for entries that expect something in these registers. The branches
            // below replace some of them for a particular routine.
            c.gpr[a3].lo = kMode, c.gpr[t0].lo = 4, c.gpr[t1].lo = 1, c.gpr[a2].lo = 300;
            c.gpr[v0].lo = 0, c.gpr[v1].lo = 2, c.gpr[a0].lo = 4, c.gpr[a1].lo = 1;
            // Tested first because 0x3C18B8 also lies above kBoost and would otherwise be given
            // the boost routine's registers.
            if (at >= kMarkAll) {
              c.gpr[s0].lo = 0, c.gpr[a0].lo = 0;
            } else if (at >= kRefresh && at < kBoost) {
              c.gpr[fp].lo = 1, c.gpr[s6].lo = pr::kPanels, c.gpr[s5].lo = 0x30, c.gpr[s4].lo = 0;
              c.gpr[s7].lo = 1, c.gpr[s3].lo = 0, c.gpr[s2].lo = 0, c.gpr[s0].lo = 0;
              c.gpr[s1].lo = pr::side_record(0);
              c.gpr[v0].lo = 0xB8A0;
            } else if (at >= kBoost) {
              c.gpr[s5].lo = pr::kPanels + 0x1C, c.gpr[t1].lo = pr::kPanels + 0x10, c.gpr[fp].lo = pr::kPanels + 0x14;
              // s0 = 100 is the divisor of the boosts, so the divide guards have nothing to report
              // in these runs.
              c.gpr[s7].lo = pr::kPanels + 0x0C, c.gpr[s4].lo = kMode, c.gpr[s6].lo = 0x30, c.gpr[s0].lo = 100;
              c.gpr[s2].lo = 0, c.gpr[s1].lo = 0, c.gpr[s3].lo = 0, c.gpr[a0].lo = 0x440000, c.gpr[a3].lo = 0;
              c.gpr[a1].lo = 0;
            }
          },
      .max_dispatches = 2000,
      .writes = {{pr::kPanels, 4 * pr::kPanelBytes},
                 {pr::side_record(0) + 0x3F4, 12},
                 {pr::side_record(0) + 0x40C, 4},
                 {pr::side_record(1) + 0x3F4, 12},
                 {pr::side_record(1) + 0x40C, 4},
                 {pr::kSlotBytes, 4}},
      .frame = 0xC0};
  // Any entry that does not come to its end within the dispatch limit, or stores outside the
  // listed spans, is meant to show up here.
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
