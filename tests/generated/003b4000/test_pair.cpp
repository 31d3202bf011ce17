// The pair set-up, the bonus table scan and the pair flag of unit 0x3B4000
// (with the harness probes), with the routines of this unit they call real
// (the pairing search, the probes, the refreshes). Every other unit is a
// recording stub. The two player records, the slot code table, the pairing
// entries and the bonus table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

// Player records sit back to back, 0xB8A0 bytes apart, so record(1) is 0x879640 + 0xB8A0 =
// 0x884EE0. No range check is made on p; the case with negative player numbers works out its own
// addresses below 0x879640.
constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0, kTable = 0x43B5C0;
constexpr u32 record(u32 p) { return kP0 + kRecordBytes * p; }
// Both are halfwords addressed from the global pointer. The set-up stores the number of the record
// it did not choose in kOther and 1 in kFlag.
constexpr u32 kOther = gp_at(-0x632C), kFlag = gp_at(-0x6334);

// Mirrors one 12-byte row of the bonus table: a at +0, b at +2, amount4 at +4, amount_c at +6 and
// c at +8. The amounts act as signed halfwords, added to the words +0x04 and +0x0C of a record.
struct Entry {
  u16 a, b, amount4, amount_c;
  u32 c;
};

// Player records with keys +0x28 (0x8011 for player 0, 0x0022 for player 1),
// +0x10C and the placement words; the table's 39 entries match nothing
// unless a case sets one.
void records(u16 key0, u16 key1) {
  // The clear covers only the first 0x200 bytes, so +0xB12C needs its own store. The keys at
  // +0x10C lie inside the cleared part and therefore have to be written after this loop.
  for (u32 p = 0; p < 2; ++p) {
    std::memset(ram(record(p)), 0, 0x200);
    wr16(record(p) + 0x28, p ? 0x0022 : 0x8011);
    wr32(record(p) + 0x04, 0x1000 + p);
    wr32(record(p) + 0x0C, 0x80000000 + p);
    wr32(record(p) + 0xB12C, 0);
  }
  wr16(record(0) + 0x10C, key0);
  wr16(record(1) + 0x10C, key1);
  // 0x7777 equals none of the +0x28 keys or the +0x10C keys the cases use. The amounts are left
  // unset, since a row that does not match contributes nothing.
  for (u32 i = 0; i < 39; ++i) {
    wr16(kTable + 12 * i + 0, 0x7777);
    wr16(kTable + 12 * i + 2, 0x7777);
    wr32(kTable + 12 * i + 8, 0x7777);
  }
}
// Overwrites row i, which must be 0 to 38, and must run after records(), which resets the keys of
// the whole table. Row 7, for example, starts at 0x43B5C0 + 84 = 0x43B614.
void entry(u32 i, Entry e) {
  wr16(kTable + 12 * i + 0, e.a);
  wr16(kTable + 12 * i + 2, e.b);
  wr16(kTable + 12 * i + 4, e.amount4);
  wr16(kTable + 12 * i + 6, e.amount_c);
  wr32(kTable + 12 * i + 8, e.c);
}

using Pair = EveryUnitTest<kSp, kGp>;

TEST_F(Pair, TheFlagIsClearedAndReadSigned) {
  // The word written at kFlag - 2 spans the flag and the halfword before it. Clearing the flag
  // must leave that neighbour at 0x8181, which a store wider than two bytes or two bytes too low
  // would destroy.
  harness::Outcome o = harness::checked_run(
      0x3B6218,
      {.init = from_marked(kSp, kGp, [](EeContext&) { wr32(kFlag - 2, 0x81818181); }), .writes = {{kFlag, 2}}});
  EXPECT_EQ(rd16(kFlag), 0);
  EXPECT_EQ(rd16(kFlag - 2), 0x8181);
  EXPECT_EQ(o.cycles, 2u);
  // 0x8001 has its top bit set, so a zero-extending load would return 0x00008001 and fail here,
  // while the signed load gives 0xFFFF8001 extended to the full register.
  o = harness::checked_run(0x3B6220, {.init = from_marked(kSp, kGp, [](EeContext&) { wr16(kFlag, 0x8001); })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8001));
  EXPECT_EQ(o.cycles, 2u);
}

// The other player's number k picks P (whose words take the amounts) and Q.
TEST_F(Pair, WithNoMatchOrAFlaggedRecordTheScanWritesNothing) {
  // The cycle counts show how far each row gets: 36 to enter the loop, 6 for a row failing its
  // first key, 8 for one failing its second, 13 for one failing the +0x10C test, and 10 to leave.
  // A table without a match costs 36 + 234 + 10 = 280. The flag tests come before the loop, a0's
  // first, so they end at 39 and 42.
  const struct {
    const char* what;
    u32 b12c0, b12c1;
    u16 key0, key1;
    bool near_miss;  // an entry that fails only its last test
    u64 cycles;
    u16 second = 0x0022;  // the near miss's second key
  } cases[] = {
      {"no entry matches", 0, 0, 5, 5, false, 36 + 39 * 6 + 10},
      {"the keys +0x10C differ", 0, 0, 5, 6, true, 36 + 38 * 6 + 13 + 10},
      {"a0's +0xB12C set", 1, 0, 5, 5, true, 29 + 10},
      {"a1's +0xB12C set", 0, 0x80000000, 5, 5, true, 32 + 10},
      {"only the first key matches", 0, 0, 5, 5, true, 36 + 38 * 6 + 8 + 10, 0x0023},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3B60F0, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                 records(k.key0, k.key1);
                                                                 wr32(record(0) + 0xB12C, k.b12c0);
                                                                 wr32(record(1) + 0xB12C, k.b12c1);
                                                                 // k = 1: P is player 1, Q player 0
                                                                 wr16(kOther, 1);
                                                                 // Row 7 holds player 0's key first because Q is
                                                                 // player 0 here. With c = 5 it would match in full,
                                                                 // unless a flag is set, player 1's +0x10C is 6, or
                                                                 // the second key is 0x0023.
                                                                 if (k.near_miss) entry(7, {0x8011, k.second, 9, 9, 5});
                                                                 c.gpr[a0].lo = record(0);
                                                                 c.gpr[a1].lo = record(1);
                                                               })});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.empty() || o.stores.front().addr >= kSp - harness::kStackWindow);
    // P is player 1, the record that would have taken the amounts of 9, so its placement words
    // must still hold what records() wrote.
    EXPECT_EQ(rd32(record(1) + 0x04), 0x1001u);
    EXPECT_EQ(rd32(record(1) + 0x0C), 0x80000001u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Pair, EveryMatchAddsItsAmountsToTheOtherRecordAndRefreshesIt) {
  for (u16 k : {u16{0}, u16{1}}) {
    SCOPED_TRACE(k);
    // kOther holds k, so the record numbered k receives the amounts and its partner, k xor 1,
    // supplies the first key. Running both values of k shows that the choice follows the stored
    // number and not the order of a0 and a1.
    const u32 p = record(k), q = record(k ^ 1);
    const harness::Outcome o = harness::checked_run(
        0x3B60F0,
        {.init = from_marked(kSp, kGp,
                             [&](EeContext& c) {
                               // 0x8005 is negative as a halfword, so it matches a c of 0xFFFF8005
                               // and not the 0x00008005 of row 5.
                               records(0x8005, 0x8005);
                               wr16(kOther, k);
                               // keys: Q's +0x28 first, then P's
                               entry(3, {rd16(q + 0x28), rd16(p + 0x28), 0xFFF0, 0x0010, 0xFFFF8005});
                               entry(4, {rd16(p + 0x28), rd16(q + 0x28), 1, 1, 0xFFFF8005});  // crossed
                               entry(5, {rd16(q + 0x28), rd16(p + 0x28), 1, 1, 0x8005});      // c unsigned
                               // The last row also matches, so the scan has to continue after row
                               // 3 and reach row 38. Its second amount, 0x8000, counts as -0x8000.
                               entry(38, {rd16(q + 0x28), rd16(p + 0x28), 0x0100, 0x8000, 0xFFFF8005});
                               c.gpr[a0].lo = record(0);
                               c.gpr[a1].lo = record(1);
                             }),
         .writes = {{p + 0x04, 4}, {p + 0x0C, 4}, {p + 0x51C, 4}, {p + 0x524, 4}, {p + 0x6B8, 12}, {p + 0x708, 12}}});
    // Rows 3 and 38 both add, with 32-bit wrap. For k = 0, x is 0x1000 - 0x10 + 0x100 = 0x10F0 and
    // z is 0x80000000 + 0x10 - 0x8000 = 0x7FFF8010. The amounts of 1 in rows 4 and 5 would show up
    // in either sum.
    const u32 x = 0x1000u + k - 0x10 + 0x100, z = 0x80000000u + k + 0x10 - 0x8000;
    EXPECT_EQ(rd32(p + 0x04), x);
    EXPECT_EQ(rd32(p + 0x0C), z);
    EXPECT_EQ(rd32(q + 0x04), 0x1000u + (k ^ 1));
    // 0x3B4D88 ran after each match: the vectors hold the last sums
    const std::pair<u32, u32> vectors[] = {{0x51C, x}, {0x524, z}, {0x6B8, x}, {0x6BC, static_cast<u32>(-1051)},
                                           {0x6C0, z}, {0x708, x}, {0x710, z}, {0x70C, static_cast<u32>(-1425)}};
    // The middle words at +0x6BC and +0x70C are fixed values that do not depend on the placement.
    // The word at +0x520 is absent from both this list and the declared writes.
    for (const auto& [off, v] : vectors) EXPECT_EQ(rd32(p + off), v) << std::hex << off;
    // The refresh at 0x3B4D88 runs for real, so it shows up among the probes and not among the
    // recorded stub calls. Two matches must give two refreshes, not one at the end of the scan.
    u32 refreshes = 0;
    for (u32 at : harness::probes()) refreshes += at == 0x3B4D88;
    EXPECT_EQ(refreshes, 2u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the pair set-up 0x3B5DB0 ----

constexpr u32 kModeByte = 0x43B7F8, kTableMode0 = 0x43AC38, kTableMode1 = 0x43B140, kDrawn = 0x1234;

// The defaults describe the full path: chosen record active, the other record's +0x402 clear and
// its +0x401 set. A case names just the fields that leave that path, together with the outcome it
// expects in steps and cleanup.
struct PairCase {
  const char* what;
  u64 mode;
  u16 b4_0, b4_1;  // the selection halfwords
  int chosen;      // the record chosen, by player number
  u8 active = 1;   // the chosen record's +0x127
  u8 o402 = 0, o401 = 1;  // the other record's +0x402 and +0x401
  u16 kind0 = 0x8013, kind1 = 0x0021;
  u16 o_c = 1;     // the other record's +0x02
  bool steps = true;    // steps 5-8 run
  bool cleanup = false;
  u64 own = 0;     // the routine's own charges, where asserted
};

// Both records numbered, player numbers 0 and 1, the other fields of the
// set-up distinct; a pairing entry matching the two kinds heads both tables.
void pair_fixture(const PairCase& k) {
  // The byte pattern gives untouched fields recognisable values that differ between the two
  // records. It must come first, because the stores below it replace parts of the same 0x800
  // bytes.
  for (u32 p = 0; p < 2; ++p) {
    for (u32 i = 0; i < 0x800; ++i) ram(record(p) + i)[0] = static_cast<u8>(0x11 * p + 3 * i + 1);
    const u32 r = record(p);
    wr16(r + 0x20, static_cast<u16>(p));
    // The low two bits differ on purpose: 0x8005 merges to (1 xor 2) = 3 and 0x7FFE to (2 xor 2) =
    // 0, so the merged value tells which record it was read from.
    wr16(r + 0x22, p ? 0x7FFE : 0x8005);
    wr16(r + 0x2E, 0x6A);
    wr16(r + 0x1E, static_cast<u16>(p ^ 1));
    // One record starts at zero and the other does not, because the set-up replaces a zero with
    // 100000 and keeps a nonzero word, even one with the sign bit set.
    wr32(r + 0x3F4, p ? 0x80000000 : 0);
    wr32(r + 0xB12C, 0xB12C0000 + p);
    ram(r + 0x127)[0] = 1;
    ram(r + 0x401)[0] = 1;
    ram(r + 0x402)[0] = 0;
  }
  wr16(record(0) + 0xB4, k.b4_0);
  wr16(record(1) + 0xB4, k.b4_1);
  wr16(record(0) + 0x2A, k.kind0);
  wr16(record(1) + 0x2A, k.kind1);
  const u32 chosen = record(static_cast<u32>(k.chosen)), other = record(static_cast<u32>(k.chosen ^ 1));
  // These case values replace the per-record defaults above, so they have to follow the loop.
  ram(chosen + 0x127)[0] = k.active;
  ram(other + 0x402)[0] = k.o402;
  ram(other + 0x401)[0] = k.o401;
  wr16(other + 0x02, k.o_c);
  // Neither marker is a value the set-up stores, so a run that returns early can be told from one
  // that wrote the number or the flag.
  wr16(kOther, 0x7777);
  wr16(kFlag, 0x5555);
  ram(kModeByte)[0] = 3;
  // Each word encodes its own address, for example 0xC0DE0970 at 0x440970, so a wrong row or
  // column in the slot code table shows in the arguments passed on.
  for (u32 at = 0x440900; at < 0x440A00; at += 4) wr32(at, 0xC0DE0000 + at - 0x440000);
  for (u32 t : {kTableMode0, kTableMode1}) {
    // The two halves of an entry are 0x0C bytes apart and each begins with a kind. Record 0 should
    // end up pointing at the first half and record 1 at the second.
    const u16 entry[14] = {k.kind0, 0xFFFF, 0, 0x11, 0x12, 0x13, k.kind1, 0xFFFF, 0, 0x21, 0x22, 0x23, 0, 0};
    for (u32 i = 0; i < 14; ++i) wr16(t + 2 * i, entry[i]);
    wr16(t + 28, 0xFFFF);
    wr16(t + 28 + 0x0C, 0xFFFF);
  }
}

// Lists the stores allowed outside the stack frame. Both records appear in full because either can
// be the chosen one and the placement and refresh touch both.
harness::Spans set_up_writes() {
  harness::Spans w = {{kOther, 2}, {kFlag, 2}};
  for (u32 p = 0; p < 2; ++p) {
    const u32 r = record(p);
    for (u32 off : {0x04u, 0x08u, 0x0Cu, 0x3F4u, 0x51Cu, 0x524u, 0xB12Cu}) w.push_back({r + off, 4});
    for (u32 off : {0x1Au, 0x22u, 0x3Cu, 0x150u, 0x152u}) w.push_back({r + off, 2});
    w.push_back({r + 0x127, 1});
    w.push_back({r + 0x6B8, 12});
    w.push_back({r + 0x708, 12});
  }
  return w;
}

// The case is captured by value, so the returned Setup stays valid after the caller's PairCase is
// gone. The initialiser installs the fixture before it loads a0 and a1 with the records and a2
// with the mode.
harness::Setup set_up(const PairCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                pair_fixture(k);
                                c.gpr[a0].lo = record(0);
                                c.gpr[a1].lo = record(1);
                                c.gpr[a2].lo = k.mode;
                              }),
          .writes = set_up_writes()};
}

TEST_F(Pair, WithNeitherSelectionPositiveTheSetUpReturnsBeforeAnyStore) {
  // The selections are signed: 0xFFFF is -1 and 0x8000 is -32768, so they count as not positive
  // just like zero. The early return still yields 1, and the markers in kOther and kFlag survive.
  for (u64 mode : {0ull, 1ull, 2ull})
    for (const auto& [b0, b1] : {std::pair<u16, u16>{0, 0}, {0xFFFF, 0}, {0, 0x8000}}) {
      SCOPED_TRACE(testing::Message() << mode << " " << b0 << " " << b1);
      const harness::Outcome o = harness::checked_run(0x3B5DB0, set_up({.what = "", .mode = mode, .b4_0 = b0, .b4_1 = b1, .chosen = 0}));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_TRUE(o.calls.empty());
      for (const harness::Span& st : o.stores) EXPECT_GE(st.addr, kSp - harness::kStackWindow) << std::hex << st.addr;
      EXPECT_EQ(rd16(kOther), 0x7777);
      EXPECT_EQ(rd16(kFlag), 0x5555);
      EXPECT_EQ(o.cycles, 37u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
}

// With the player numbers crossed, the model index is read from the record
// the chosen one's number names, where nothing stored a merged value: its
// +0x22 goes to 0x367310 and 0x3AFDA8 as a signed halfword.
TEST_F(Pair, TheModelIndexOfTheNumberedRecordIsReadSigned) {
  harness::script(0x367310, {.v0 = kDrawn});
  const PairCase k{.what = "", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0};
  harness::Setup s = set_up(k);
  const auto base = s.init;
  // The wrapped initialiser runs first because pair_fixture writes +0x20 and +0x22 itself and
  // would undo these values.
  s.init = [base](EeContext& c) {
    base(c);
    wr16(record(0) + 0x20, 1);
    wr16(record(1) + 0x20, 0);
    wr16(record(1) + 0x22, 0x8123);
  };
  const harness::Outcome o = harness::checked_run(0x3B5DB0, s);
  const harness::StubCall* model = nullptr;
  const harness::StubCall* set = nullptr;
  for (const harness::StubCall& c : o.calls) {
    if (c.target == 0x367310 && !model) model = &c;
    if (c.target == 0x3AFDA8 && !set) set = &c;
  }
  ASSERT_NE(model, nullptr);
  ASSERT_NE(set, nullptr);
  // Record 0 is chosen but carries number 1, so the index comes from record 1, whose 0x8123
  // reaches both calls as 0xFFFF8123. The merged value went to record 0 and is not what gets
  // passed.
  EXPECT_EQ(model->a[0], sx(0xFFFF8123));
  EXPECT_EQ(set->a[0], 1u);
  EXPECT_EQ(set->a[1], sx(0xFFFF8123));
  EXPECT_EQ(set->a[2], kDrawn);
  EXPECT_EQ(rd16(record(0) + 0x22), (0x8005 & 3) ^ 2) << "the merge from the record numbered 0";
}

// A chosen record numbered -1: the records by number lie before player 0's
// (-1 and, for the other number -2, sign-extended from 0xFFFE), the slot
// code row of -2 before the table, and the facing test compares +0x1E
// signed with -2.
TEST_F(Pair, ANegativePlayerNumberNamesTheRecordsBeforePlayerZeros) {
  harness::script(0x367310, {.v0 = kDrawn});
  // The addresses work out as 0x86DDA0 for record -1 and 0x862500 for record -2. The other number
  // is -1 xor 1 = -2, stored as 0xFFFE.
  const u32 m1 = kP0 - kRecordBytes, m2 = kP0 - 2 * kRecordBytes;  // records -1 and -2
  const PairCase k{.what = "", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0, .kind0 = 14};
  harness::Setup s = set_up(k);
  const auto base = s.init;
  s.init = [base, m1, m2](EeContext& c) {
    base(c);
    for (u32 r : {m1, m2})
      for (u32 i = 0; i < 0x800; ++i) ram(r + i)[0] = static_cast<u8>(0x5B + 7 * i + (r == m2 ? 0x40 : 0));
    ram(m1 + 0x127)[0] = 1;
    ram(m2 + 0x402)[0] = 0;
    wr16(m2 + 0x02, 0x0001);
    wr16(m1 + 0x22, 0x8123);
    wr16(record(0) + 0x20, 0xFFFF);
    wr16(record(0) + 0x1E, 0xFFFE);  // faces the other number
    // Row -2 of the slot code table falls below the range pair_fixture fills, so the self-naming
    // words are extended downwards.
    for (u32 at = 0x440800; at < 0x440900; at += 4) wr32(at, 0xC0DE0000 + at - 0x440000);
  };
  // The placement and refresh now reach records -1 and -2, so the same spans are allowed there as
  // for the ordinary records.
  for (u32 r : {m1, m2}) {
    for (u32 off : {0x04u, 0x08u, 0x0Cu, 0x3F4u, 0x51Cu, 0x524u, 0xB12Cu}) s.writes.push_back({r + off, 4});
    for (u32 off : {0x1Au, 0x22u, 0x3Cu, 0x150u, 0x152u}) s.writes.push_back({r + off, 2});
    s.writes.push_back({r + 0x127, 1});
    s.writes.push_back({r + 0x6B8, 12});
    s.writes.push_back({r + 0x708, 12});
  }
  const harness::Outcome o = harness::checked_run(0x3B5DB0, s);
  EXPECT_EQ(rd16(kOther), 0xFFFEu);
  const auto find = [&o](u32 target) -> const harness::StubCall* {
    for (const harness::StubCall& c : o.calls)
      if (c.target == target) return &c;
    return nullptr;
  };
  const harness::StubCall* reload = find(0x35C8D0);
  ASSERT_NE(reload, nullptr);
  // Rows are 96 bytes and columns 48, giving 0x440940 - 192 + 48 = 0x4408B0, whose word is
  // 0xC0DE08B0.
  const u32 e = 0x440940 - 2 * 96 + 48;
  EXPECT_EQ(reload->a[0], record(0));
  EXPECT_EQ(reload->a[1], sx(0xC0DE0000 + e - 0x440000));
  EXPECT_EQ(reload->a[2], sx(0xC0DE0000 + e + 4 - 0x440000));
  ASSERT_NE(find(0x367310), nullptr);
  EXPECT_EQ(find(0x367310)->a[0], sx(0xFFFF8123));
  ASSERT_NE(find(0x3AF540), nullptr);
  // This call gets the record found through the number, -1, whereas the reload above gets the
  // chosen record's own pointer. The two coincide when a record's number matches its position.
  EXPECT_EQ(find(0x3AF540)->a[0], m1);
  ASSERT_NE(find(0x3AFDA8), nullptr);
  EXPECT_EQ(find(0x3AFDA8)->a[0], sx(0xFFFFFFFF));
  EXPECT_EQ(find(0x3AFDA8)->a[1], sx(0xFFFF8123));
  ASSERT_NE(find(0x3D31F8), nullptr);
  EXPECT_EQ(find(0x3D31F8)->a[0], sx(0xFFFFFFFF));
  EXPECT_EQ(rd32(m2 + 0x04), 0u) << "record -2 placed";
  EXPECT_EQ(rd32(m2 + 0x0C), 0u);
  EXPECT_EQ(rd16(record(0) + 0x1A), 0xE000u) << "kind 14 facing -2";
}

// Player 0's selection is tested first, so it wins when both are positive. Mode 0 then takes the
// opposite record, while modes 1 and 2 take the eligible one itself.
TEST_F(Pair, TheSetUpChoosesPlacesAndCleansUpAsItsModeAndProbesSay) {
  const PairCase cases[] = {
      {.what = "mode 0, player 0 eligible: crossed to a1", .mode = 0, .b4_0 = 1, .b4_1 = 0, .chosen = 1, .own = 187},
      {.what = "mode 1, player 0 eligible: a0", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0, .own = 198},
      {.what = "mode 0, only player 1 eligible: a0", .mode = 0, .b4_0 = 0, .b4_1 = 0x7FFF, .chosen = 0},
      {.what = "mode 1, only player 1 eligible: a1", .mode = 1, .b4_0 = 0xFFFF, .b4_1 = 2, .chosen = 1},
      {.what = "mode 0, both eligible: a1", .mode = 0, .b4_0 = 5, .b4_1 = 5, .chosen = 1},
      {.what = "mode 2: no search", .mode = 2, .b4_0 = 1, .b4_1 = 1, .chosen = 0, .kind0 = 14, .kind1 = 20},
      {.what = "the other's +0x02 negative", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0, .o_c = 0xFFFF},
      {.what = "the chosen record not active: steps 5-8 skipped", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0, .active = 0, .steps = false},
      {.what = "the other's +0x402 set", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0, .o402 = 0x80, .steps = false, .cleanup = true},
      {.what = "a kind-19 player facing 0x6A", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0, .kind0 = 19, .cleanup = true},
      {.what = "the other's +0x401 clear", .mode = 0, .b4_0 = 1, .b4_1 = 0, .chosen = 1, .o401 = 0, .cleanup = true},
  };
  harness::script(0x367310, {.v0 = kDrawn});
  for (const PairCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3B5DB0, set_up(k));
    const u32 ch = static_cast<u32>(k.chosen), x = record(ch), y = record(ch ^ 1);
    // The low two bits come from the other record: 3 when that is record 0 and 0 when it is record
    // 1.
    const u16 merged = static_cast<u16>(((y == record(0) ? 0x8005 : 0x7FFE) & 3) ^ 2);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kOther), ch ^ 1);
    EXPECT_EQ(rd16(kFlag), 1);
    // These three calls close the routine on each path that gets past the selection test. The
    // eight calls of steps 5 to 8 go in front of them, so the last three entries can be checked
    // the same way in both situations.
    std::vector<u32> want = {0x3ADB98, 0x34CB50, 0x3533E8};
    if (k.steps)
      want.insert(want.begin(), {0x35C8D0, 0x3ADB98, 0x35C850, 0x368168, 0x367310, 0x3AF540, 0x3AFDA8, 0x3D31F8});
    ASSERT_EQ(call_targets(o), want);
    const harness::StubCall* rest = &o.calls[want.size() - 3];
    EXPECT_EQ(rest[0].a[0], y) << "the other record refreshed";
    EXPECT_EQ(rest[2].a[0], 1u);
    if (k.steps) {
      // The column is the other record's +0x02 read signed. With player 0 chosen, a column of 1
      // gives 0x440940 + 96 + 48 = 0x4409D0, and 0xFFFF steps back to 0x440970.
      const u32 e = static_cast<u32>(0x440940 + 96 * static_cast<i32>(ch ^ 1) + 48 * static_cast<i16>(k.o_c));
      const std::vector<u64> args[] = {{x, sx(rd32(e)), sx(rd32(e + 4)), e}, {x}, {x, 0}, {x}, {merged}, {x, 0, kDrawn},
                                       {ch, merged, kDrawn}, {ch, 2}};
      for (u32 i = 0; i < 8; ++i)
        for (u32 j = 0; j < args[i].size(); ++j) EXPECT_EQ(o.calls[i].a[j], args[i][j]) << i << " " << j;
      EXPECT_EQ(rd16(x + 0x22), merged);
    } else {
      EXPECT_EQ(rd16(x + 0x22), ch ? 0x7FFE : 0x8005);
    }
    // The search belongs to the skippable steps and runs for modes 0 and 1, each with its own
    // table. Otherwise both +0xB12C words keep the fixture's distinct values.
    const bool searched = k.steps && k.mode < 2;
    const u32 table = k.mode == 0 ? kTableMode0 : kTableMode1;
    EXPECT_EQ(rd32(record(0) + 0xB12C), searched ? table : 0xB12C0000u);
    EXPECT_EQ(rd32(record(1) + 0xB12C), searched ? table + 0x0C : 0xB12C0001u);
    // the placement, unless cleaned up; the mode-1 rules below
    for (u32 p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      const u32 r = record(p);
      // A record ends at the origin unless it is the chosen one and no cleanup ran: then it stands
      // at 0x400, with the third word at -0xC00 in mode 0. Skipping steps 5 to 8 for an inactive
      // record does not remove this placement.
      u32 px = 0, pz = 0;
      if (r == x && !k.cleanup) {
        px = 0x400;
        pz = k.mode == 0 ? 0xFFFFF400 : 0;
      }
      u16 turn = 0;
      const u16 kind = p ? k.kind1 : k.kind0;
      const bool facing = p == ch;  // +0x1E = p xor 1 equals the other number
      // As signed halfwords the turns are -0x2000 when the record faces the other number and
      // 0x1000 when it does not. The mode 2 case uses kinds 14 and 20 to show that both rules stay
      // off there.
      if (k.mode == 1 && kind == 14) turn = facing ? 0xE000 : 0x1000;
      if (k.mode == 1 && kind == 20) px = facing ? 0xFFFFFD00 : 0x300;
      EXPECT_EQ(rd32(r + 0x04), px);
      EXPECT_EQ(rd32(r + 0x0C), pz);
      EXPECT_EQ(rd32(r + 0x08), 0u);
      // The refresh copies the placement into the vectors, so comparing them with the final words
      // shows that it ran after the last change of position.
      EXPECT_EQ(rd32(r + 0x51C), px) << "refreshed";
      EXPECT_EQ(rd32(r + 0x710), pz);
      EXPECT_EQ(rd16(r + 0x1A), turn);
      EXPECT_EQ(rd16(r + 0x3C), turn);
      EXPECT_EQ(rd16(r + 0x150), 0);
      EXPECT_EQ(rd16(r + 0x152), 0);
      EXPECT_EQ(rd32(r + 0x3F4), p ? 0x80000000u : 100000u);
      // Cleanup clears the active byte of the chosen record only; the other record's stays 1.
      const bool cleared = r == x && (k.cleanup || k.o402);
      EXPECT_EQ(ram(r + 0x127)[0], cleared ? 0 : (r == x ? k.active : 1));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.own) {
      // This second run gets a freshly built Setup because the first one changed the records. The
      // range ends at 0x3B60F0, where the bonus scan begins.
      EXPECT_EQ(harness::own_cycles(0x3B5DB0, 0x3B5DB0, 0x3B60F0, set_up(k)).own, k.own);
    }
  }
}

TEST_F(Pair, TheModeOneRulesTurnKind14AndMoveKind20ByTheOtherNumber) {
  harness::script(0x367310, {.v0 = kDrawn});
  const struct {
    u16 kind0, kind1;
    u64 mode;
  } cases[] = {{14, 14, 1}, {20, 20, 1}, {14, 20, 1}, {0x800E, 0x8014, 1}, {14, 20, 0}, {14, 20, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind0 << " " << c.kind1 << " " << c.mode);
    // the chosen record is player 0 (mode 1) or player 1 (modes 0, 3 by a1's selection)
    const PairCase k{.what = "",
                  .mode = c.mode,
                  .b4_0 = static_cast<u16>(c.mode == 1 ? 1 : 0),
                  .b4_1 = static_cast<u16>(c.mode == 1 ? 0 : 1),
                  .chosen = c.mode == 3 ? 1 : 0,
                  .kind0 = c.kind0,
                  .kind1 = c.kind1};
    const harness::Outcome o = harness::checked_run(0x3B5DB0, set_up(k));
    // The number is read back from the routine's own store, so the expected facing holds whichever
    // record was chosen.
    const u16 other = rd16(kOther);
    for (u32 p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      const u32 r = record(p);
      const u16 kind = p ? c.kind1 : c.kind0;
      const bool facing = static_cast<u16>(p ^ 1) == other;
      const u16 turn = c.mode == 1 && kind == 14 ? (facing ? 0xE000 : 0x1000) : 0;
      EXPECT_EQ(rd16(r + 0x1A), turn);
      EXPECT_EQ(rd16(r + 0x3C), rd16(r + 0x1A));
      // The kind-20 value replaces the ordinary placement: the chosen record ends at -0x300
      // instead of 0x400, and the record facing the other way at 0x300.
      if (c.mode == 1 && kind == 20) {
        EXPECT_EQ(rd32(r + 0x04), facing ? 0xFFFFFD00u : 0x300u);
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

TEST_F(Pair, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B5DB0, 0x3B6228}});
  EXPECT_EQ(entries.size() - 1, 18u + 5);
  // A sweep run can begin in the middle of a routine, where the earlier instructions have not set
  // the registers or saved anything to the frame. The initialiser therefore supplies plausible
  // live values for both.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         pair_fixture({.what = "", .mode = 1, .b4_0 = 1, .b4_1 = 0, .chosen = 0});
                                         // Runs after pair_fixture and clears the first 0x200
                                         // bytes of both records again, then sets the equal +0x10C
                                         // keys and the table rows the bonus scan reads.
                                         records(5, 5);
                                         // Fills the 0xA0 bytes of frame, so registers restored
                                         // from it on the way out hold a known value.
                                         for (u32 off = 0; off < 0xA0; off += 8) wr64(kSp + off, 0x1000);
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, record(0)},        {a1, record(1)}, {s0, record(1)},
                                             {s1, kTable + 39 * 12}, {s2, kTable},    {s3, record(1)},
                                             {s4, record(0)},        {s5, 0x22},      {s6, 0x11}};
                                         // These suit the bonus scan, with s2 at its first row and
                                         // s1 one past the last, 0x43B5C0 + 468 = 0x43B794.
                                         // Entries below 0x3B60F0 then have the shared registers
                                         // overwritten, so the order of the two loops matters.
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         if (harness::sweep_address() < 0x3B60F0) {  // the set-up's registers
                                           const std::pair<u32, u64> set_up_regs[] = {
                                               {s0, record(1)}, {s1, record(0)}, {s2, record(0)}, {s3, record(0)},
                                               {s4, record(1)}, {s5, 1},         {s6, 0},         {s7, 1},
                                               {fp, kP0},       {t0, kRecordBytes}, {t1, 0},      {a3, 0}};
                                           for (const auto& [r, v] : set_up_regs) c.gpr[r].lo = v;
                                         }
                                       }),
                   .writes = set_up_writes(),
                   .frame = 0xA0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Each failing entry is reported separately, so one bad entry does not hide the rest.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
