// The slot word getters and clears and the kind tables of unit 0x364000
// (with the harness probes). The tables (code to kind, the kind bytes and
// pairs) and the slot words are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generated/units/common/slot_record.h"
#include "tests/generated/common/tables_run.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace u13_tables;
namespace sr = slot_record;
using U = kit::UnitInfo<0x364000>;

constexpr u32 kCodeToKind = 0x366380, kCountGroup = 0x366460, kPairByte = 0x3664E0;
constexpr u32 kClear = 0x3673B0, kClearAll = 0x3673F8;
// The eleven getters sit 0x20 bytes apart, one for each word of an entry: getter(6) is 0x367250 +
// 0xC0 = 0x367310.
constexpr u32 getter(u32 k) { return 0x367250 + 0x20 * k; }
constexpr u32 kCodeTable = sr::kCodeToKind, kPairTable = sr::kKindPairs;
constexpr u32 kRecord = sr::record(1);

struct ByteGetter {
  u32 start, table;
};
// The routines do not follow the order of the tables: the first one reads table 1 and the second
// table 0. Sorting this list by table would break the pairing.
constexpr ByteGetter kByteGetters[] = {{0x366518, sr::kKindBytes[1]},
                                       {0x366540, sr::kKindBytes[0]},
                                       {0x366568, sr::kKindBytes[2]},
                                       {0x366590, sr::kKindBytes[3]},
                                       {0x3665B8, sr::kKindBytes[4]}};

// Distinct words, half of them with the top bit set.
u32 fixture_word(i32 i, u32 k) {
  // The unsigned arithmetic wraps, so negative indices work too: entry -1, word 0 is 0xFEFFFE6D.
  // Its top bit is set, and a getter must therefore return it as 0xFFFFFFFFFEFFFE6D.
  return (static_cast<u32>(i) * 0x01000193u + k * 0x9E3779B9u) ^ (k & 1 ? 0x80000000u : 0u);
}

void fill(u32 addr, u32 bytes, u8 v) { std::memset(ram(addr), v, bytes); }
// This is the expected form of a kind byte, which the getters return sign-extended: 0x80 becomes
// -128.
i64 s8(u8 b) { return static_cast<i8>(b); }

class Slots : public UnitTest<0x364000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // The writes argument declares where the routine may store. The getter tests leave it at its
  // empty default because those routines are expected to read only.
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {},
                                 std::vector<harness::Region> memory = {}) {
    return run_marked(routine, std::move(init), std::move(writes), std::move(memory));
  }
  // The kind is a halfword, so test values such as 0xFFFF fill it exactly.
  static void set_kind(u32 kind) { wr16(kRecord + sr::kKind, kind); }
};

// ---- slot word getters ------------------------------------------------------------------

TEST_F(Slots, WordGettersReadWordKOfEntryIAndLeaveTheProduct) {
  // Entry 1 is filled although no case reads it, and entry -1 lies below the table. A wrong entry
  // stride or word offset then finds a different word instead of leftover memory.
  for (i32 i = -1; i <= 2; ++i)
    for (u32 k = 0; k < sr::kWordsPerEntry; ++k) wr32(sr::word_address(i, k), fixture_word(i, k));
  for (u32 k = 0; k < sr::kWordsPerEntry; ++k) {
    for (const i32 i : {-1, 0, 2}) {
      SCOPED_TRACE(testing::Message() << "member " << k << " index " << i);
      const harness::Outcome o = run_at(getter(k), [i](EeContext& c) { c.gpr[a0].lo = sx(static_cast<u32>(i)); });
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(fixture_word(i, k)));
      // The index is multiplied as a signed 32-bit number. For -1 the product is -44, so LO holds
      // 0xFFFFFFFFFFFFFFD4 and HI is all ones; for 0 and 2 HI is zero.
      const u64 offset = sx(static_cast<u32>(i) * 0x2Cu);
      EXPECT_EQ(o.ctx.lo.lo, offset);
      EXPECT_EQ(o.ctx.hi.lo, i < 0 ? ~u64{0} : u64{0});
      const u64 entry = sx(sr::words_entry(i));
      // The getter for word 0 uses its scratch registers the other way round: a0 ends as the entry
      // address and v1 keeps the multiplier 0x2C. In the other ten, v1 has the address and a0 the
      // byte offset.
      EXPECT_EQ(o.ctx.gpr[k == 0 ? v1 : a0].lo, k == 0 ? u64{0x2C} : offset);
      EXPECT_EQ(o.ctx.gpr[k == 0 ? a0 : v1].lo, entry);
      EXPECT_EQ(o.cycles, 7u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    }
  }
}

TEST_F(Slots, WordSixOfEntryTwoIsTheWordAt0x879530) {
  // The literal address checks the layout without going through word_address. The table starts at
  // 0x8794C0, and 2 * 0x2C + 6 * 4 = 0x70 bytes further is 0x879530.
  wr32(0x879530, 0xCAFEF00Du);
  const harness::Outcome o = run_at(getter(6), [](EeContext& c) { c.gpr[a0].lo = 2; });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xCAFEF00Du));
}

// ---- kind tables ------------------------------------------------------------------------

// Kinds in range, the last one, the first past it, 0xFFFF and the sign bit.
constexpr u32 kKinds[] = {0x00, 0x01, 0x42, 0x85, 0x86, 0x87, 0x7FFF, 0x8000, 0xFFFF};
// The comparison is unsigned, so 0x8000 and 0xFFFF count as too large and not as negative kinds
// below the limit.
bool in_range(u32 kind) { return kind <= sr::kLastKind; }

TEST_F(Slots, KindByteGettersReadTheirTableOnlyForKindsUpTo0x85) {
  std::mt19937 rng(7);
  // The tables are filled through 0x87, two bytes past the last kind, so a bound that is off by
  // one picks up a planted byte. The generator has a fixed seed, and the bytes are the same on
  // each run.
  for (const ByteGetter& g : kByteGetters)
    for (u32 k = 0; k < 0x88; ++k) ram(g.table)[k] = static_cast<u8>(rng());
  for (const ByteGetter& g : kByteGetters) {
    for (const u32 kind : kKinds) {
      SCOPED_TRACE(testing::Message() << std::hex << "getter 0x" << g.start << " kind 0x" << kind);
      set_kind(kind);
      const harness::Outcome o = run_at(g.start, [](EeContext& c) { c.gpr[a0].lo = kRecord; });
      const bool in = in_range(kind);
      // Zero is the answer for a kind out of range, but a table byte may be zero as well. The
      // checks on v1 and the cycle count below tell the two paths apart.
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), in ? s8(ram(g.table)[kind]) : 0);
      // The kind is loaded sign-extended before the range check, so 0x8000 leaves
      // 0xFFFFFFFFFFFF8000 in a0 even though the table is not read.
      EXPECT_EQ(o.ctx.gpr[a0].lo, sx(static_cast<u32>(static_cast<i16>(kind))));
      EXPECT_EQ(o.ctx.gpr[v1].lo, in ? g.table + kind : 0x410000u);
      EXPECT_EQ(o.cycles, in ? 10u : 7u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    }
  }
}

TEST_F(Slots, KindPairByteReadsTheFirstOrSecondByteOfThePair) {
  std::mt19937 rng(8);
  for (u32 k = 0; k < 2 * 0x88; ++k) ram(kPairTable)[k] = static_cast<u8>(rng());
  for (const u32 kind : kKinds) {
    for (const u32 which : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << std::hex << "kind 0x" << kind << " byte " << which);
      set_kind(kind);
      const harness::Outcome o = run_at(kPairByte, [which](EeContext& c) {
        c.gpr[a0].lo = kRecord;
        c.gpr[a1].lo = which;
      });
      EXPECT_EQ(o.ctx.gpr[a0].lo, kRecord);
      EXPECT_EQ(o.ctx.gpr[a1].lo, which);
      const bool in = in_range(kind);
      // The selector counts from 1. Kind 0x42 with selector 2 is byte 0x84 + 1 = 0x85 of the
      // table.
      const u32 at = kPairTable + 2 * kind + which - 1;
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), in ? s8(ram(at)[0]) : 0);
      // The kind is doubled before the range check, and the early return leaves that product in
      // v1: 0x86 gives 0x10C, and 0x8000, loaded as a negative number, gives 0xFFFFFFFFFFFF0000.
      EXPECT_EQ(o.ctx.gpr[v1].lo, in ? u64{at} : sx(2u * static_cast<u32>(static_cast<i16>(kind))));
      EXPECT_EQ(o.cycles, in ? 12u : 7u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    }
  }
}

TEST_F(Slots, CodeToKindWritesTheTableEntryOr0xFFFF) {
  // The fill includes code 0x110, so a lookup that went one entry too far would store that entry's
  // value instead of 0xFFFF. As an example, code 0x85 maps to 0x85 * 0x1F + 3 = 0x101E.
  for (u32 code = 0; code <= 0x110; ++code) wr16(kCodeTable + 2 * code, (code * 0x1F + 3) & 0xFFFF);
  wr16(kCodeTable + 2 * 0x001, sr::kNoKind);  // an entry with the top bit set: a0 zero-extended
  for (const u32 code : {0x000u, 0x001u, 0x085u, 0x10Fu, 0x110u, 0x8000u, 0xFFFFu}) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code);
    // The record is marked before the code is written, so the marks cannot overwrite the code. The
    // halfwords at +0x2C and +0x30 must still hold the marks afterwards.
    fill(kRecord + 0x20, 0x20, 0xA5);
    wr16(kRecord + sr::kCode, code);
    const harness::Outcome o = run_at(kCodeToKind, [](EeContext& c) { c.gpr[a0].lo = kRecord; },
                                      {{kRecord + sr::kKind, 2}});
    const bool in = code <= sr::kLastCode;
    const u32 entry = kCodeTable + 2 * code;
    const u32 kind = in ? rd16(entry) : sr::kNoKind;
    EXPECT_EQ(rd16(kRecord + sr::kKind), kind);
    EXPECT_EQ(rd16(kRecord + 0x2C), 0xA5A5u);
    EXPECT_EQ(rd16(kRecord + 0x30), 0xA5A5u);
    // Code 1 stores 0xFFFF just as a code out of range does, so the stored kind cannot tell the
    // paths apart. v0 can: it is the entry's address after a lookup and all ones otherwise.
    EXPECT_EQ(o.ctx.gpr[v0].lo, in ? u64{entry} : ~u64{0});
    EXPECT_EQ(o.ctx.gpr[a0].lo, in ? u64{kind} : u64{kRecord});
    EXPECT_EQ(o.ctx.gpr[a1].lo, kRecord);
    EXPECT_EQ(o.ctx.gpr[v1].lo, in ? u64{kCodeTable} : u64{code});
    EXPECT_EQ(o.cycles, in ? 13u : 7u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

// Halfwords that are not counted: -1, 0x45, 0x77, 0x78.
bool counted(u16 h) { return h != 0xFFFF && h != 0x45 && h != 0x77 && h != 0x78; }

TEST_F(Slots, CountKindGroupCountsTheGroupsEightCodes) {
  // Entries 8g..8g+7 for g = -1..0x3F, the skipped values frequent among them.
  std::mt19937 rng(9);
  const u16 skipped[] = {0xFFFF, 0x45, 0x77, 0x78};
  for (i32 e = -8; e < 0x200; ++e) {
    const u32 r = rng();
    // About a third of the entries get one of the skipped values, and the rest take the upper half
    // of the random word. For negative e the unsigned offset wraps, which places the halfword
    // below the table.
    wr16(kCodeTable + 2 * static_cast<u32>(e), r % 3 == 0 ? skipped[(r >> 8) % 4] : (r >> 16) & 0xFFFF);
  }
  // Values next to the skipped ones are counted.
  const u16 near[] = {0xFFFE, 0x44, 0x46, 0x76, 0x79, 0x0178, 0x7800, 0xFF78};
  // 0x1B8 is 8 * 0x37, the last group before the fixed ones. This overwrites the random codes of
  // that group, so it has to come after the loop above.
  for (u32 j = 0; j < 8; ++j) wr16(kCodeTable + 2 * (0x1B8 + j), near[j]);
  const i32 groups[] = {0, 1, 0x20, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3F, -1, 0x0FFFFFFF};
  for (const i32 g : groups) {
    SCOPED_TRACE(testing::Message() << "group " << g);
    const harness::Outcome o = run_at(kCountGroup, [g](EeContext& c) { c.gpr[a0].lo = sx(static_cast<u32>(g)); });
    const u32 first = static_cast<u32>(g) * 8u;
    const bool fixed = g >= 0x38 && g <= 0x3A;
    // Group 0x0FFFFFFF starts at 0x7FFFFFF8, and eight more is 0x80000000, a negative number. The
    // end is then below the start, and the routine returns 0 without reading a code.
    const bool overflow = static_cast<i32>(first + 8) < static_cast<i32>(first);
    // Before the loop: 11 below 0x38, 14 above 0x3A, 10 to the overflow's return.
    u64 want = 0, cycles = 2 + (g < 0x38 ? 11 : 14);
    // Groups 0x38 to 0x3A return 8 without consulting the table. Their entries hold random codes
    // here, so a count taken from them could differ.
    if (fixed) {
      want = 8, cycles = 8;
    } else if (overflow) {
      cycles = 2 + 10;
    } else {
      for (u32 j = 0; j < 8; ++j) {
        const u16 h = rd16(kCodeTable + 2 * (first + j));
        want += counted(h);
        // 0xFFFF is dismissed at a cheaper test than the other values; the three other skipped
        // codes cost as much as a counted one. A group below 0x38 with two 0xFFFF entries takes 13
        // + 2 * 10 + 6 * 16 = 129 cycles.
        cycles += h == 0xFFFF ? 10 : 16;
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.ctx.gpr[a2].lo, want);
    EXPECT_EQ(o.cycles, cycles);
    // The fixed and overflowing groups return before the loop, so the registers it leaves are
    // checked just for the groups that run it.
    if (!fixed && !overflow) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, ~u64{0});
      EXPECT_EQ(o.ctx.gpr[a1].lo, sx(first + 8));
      EXPECT_EQ(o.ctx.gpr[a3].lo, sx(first + 8));
      EXPECT_EQ(o.ctx.gpr[t0].lo, 0x500000u);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
  }
  // The group of the near values counts all eight.
  EXPECT_EQ(run_at(kCountGroup, [](EeContext& c) { c.gpr[a0].lo = 0x37; }).ctx.gpr[v0].lo, 8u);
}

// ---- clears -----------------------------------------------------------------------------

TEST_F(Slots, ClearZeroesTheElevenWordsOfTheRecordsEntry) {
  // 0x7FFF and -0x8000 are the ends of the signed halfword that holds the index. At the lower end
  // the entry lies 0x160000 bytes below the table.
  for (const i32 i : {0, 3, -1, 0x7FFF, -0x8000}) {
    SCOPED_TRACE(testing::Message() << "index " << i);
    const u32 entry = sr::words_entry(i);
    // The marks cover 0x10 bytes on both sides of the entry, so the checks at -4 and +0x2C catch a
    // loop that starts a word early or runs a word late.
    fill(entry - 0x10, 0x2C + 0x20, 0xA5);
    wr16(kRecord + sr::kWordsIndex, static_cast<u32>(i));
    const harness::Outcome o = run_at(kClear, [](EeContext& c) { c.gpr[a0].lo = kRecord; }, {{entry, 0x2C}});
    for (u32 k = 0; k < sr::kWordsPerEntry; ++k) EXPECT_EQ(rd32(entry + 4 * k), 0u) << "word " << k;
    EXPECT_EQ(rd32(entry - 4), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(entry + 0x2C), 0xA5A5A5A5u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(entry));
    EXPECT_EQ(o.ctx.gpr[a1].lo, 11u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(entry + 0x28));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0u);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(i) * 0x2Cu));
    // The setup takes 8 cycles, the eleven words 7 each and the return 2, 87 in total. The
    // clear-all test below counts four times this sum.
    EXPECT_EQ(o.cycles, 8u + 11u * 7u + 2u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

TEST_F(Slots, AnIndexOfMinusOneClearsTheFortyFourBytesBelowTheTable) {
  // The span is one guard word, the 0x2C bytes of entry -1 and one more guard word, the latter
  // being the first word of the table proper.
  fill(0x879494 - 4, 0x34, 0xA5);
  wr16(kRecord + sr::kWordsIndex, 0xFFFF);
  run_at(kClear, [](EeContext& c) { c.gpr[a0].lo = kRecord; }, {{0x879494, 0x2C}});
  for (u32 a = 0x879494; a < 0x8794C0; a += 4) EXPECT_EQ(rd32(a), 0u);
  EXPECT_EQ(rd32(0x879490), 0xA5A5A5A5u);
  EXPECT_EQ(rd32(0x8794C0), 0xA5A5A5A5u);
}

TEST_F(Slots, ClearAllClearsTheEntriesOfTheFourRecordsInOrder) {
  // Entries 0-7 of the table lie below the records; entry 8 runs into the first.
  const i32 index[sr::kRecordCount] = {4, 0, 7, -1};
  Spans entries;
  // The indices are written before the run, and the fill inside the init does not reach the
  // records, so they survive until the routine reads them.
  for (u32 r = 0; r < sr::kRecordCount; ++r) {
    wr16(sr::record(r) + sr::kWordsIndex, static_cast<u32>(index[r]));
    entries.push_back({sr::words_entry(index[r]), 0x2C});
  }
  constexpr u64 kHigh = 0x0123456789ABCDEFull;
  const harness::Outcome o = run_at(
      kClearAll,
      [](EeContext& c) {
        fill(sr::words_entry(-1), 9 * 0x2C, 0xA5);
        // The upper halves of the 128-bit registers get a different value per register. Saving
        // just 64 bits, or restoring two registers crosswise, would show in the check after the
        // run.
        for (const u32 r : {s0, s1, s2}) c.gpr[r].hi = kHigh + r;
      },
      entries, {{ram(sr::words_entry(-1)), 9 * 0x2C}});
  for (i32 i = -1; i <= 7; ++i) {
    // The indices are neither sorted nor adjacent, so entries 1, 2, 3, 5 and 6 must keep their
    // marks. A routine that cleared entries 0 to 3 by record number would fail here.
    const bool cleared = std::find(std::begin(index), std::end(index), i) != std::end(index);
    for (u32 k = 0; k < sr::kWordsPerEntry; ++k)
      ASSERT_EQ(rd32(sr::word_address(i, k)), cleared ? 0u : 0xA5A5A5A5u) << "entry " << i << " word " << k;
  }
  // The last clear was the fourth record's.
  EXPECT_EQ(o.ctx.gpr[a0].lo, sx(sr::words_entry(index[3])));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (const u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].hi, kHigh + r);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  // Its own 10 + 4 passes of 6 + 6, and four clears.
  EXPECT_EQ(o.cycles, 10u + 4u * 6u + 6u + 4u * (8u + 11u * 7u + 2u));
}

// ---- the unit's entries -------------------------------------------------------------------

const std::vector<u32>& slot_entries() {
  static const std::vector<u32> e = harness::entries_in<U>({{0x366380, 0x3665E0}, {0x367250, 0x367450}});
  return e;
}

TEST_F(Slots, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  EXPECT_EQ(slot_entries().size() - 1, 25u);
  // With index 0 in the four records, a clear reached from an entry lands on table entry 0, which
  // the write list below allows.
  for (u32 r = 0; r < sr::kRecordCount; ++r) wr16(sr::record(r) + sr::kWordsIndex, 0);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = sr::kRecords;
                         c.gpr[a1].lo = 0;
                         // a1 and a3 are the position and the limit of the counting loop, so an
                         // entry inside that loop ends after at most eight codes.
                         c.gpr[a3].lo = 8;
                         c.gpr[t0].lo = 0x500000;
                         // The entry at 0x366498 needs the table's address in v0. The other
                         // entries start with zero there.
                         c.gpr[v0].lo = harness::sweep_address() == 0x366498 ? kCodeTable : 0;
                         c.gpr[s0].lo = 0;
                         c.gpr[s1].lo = sr::kRecordBytes;
                         c.gpr[s2].lo = sr::kRecords;
                       },
                   .max_dispatches = 100,
                   // The kind, the clears' entry 0, and a clear entered at its loop head on the record.
                   .writes = {{sr::kRecords, 0x30}, {sr::kWords, 0x2C}},
                   .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(slot_entries(), s)));
}

// The words between slot_code_to_kind and count_kind_group are no entries and
// hold no code.
TEST_F(Slots, TheWordsAfterCodeToKindHoldNoCode) {
  // Both ends are included, 41 words in all; the next word, 0x366460, is the start of
  // count_kind_group.
  for (u32 pc = 0x3663BC; pc <= 0x36645C; pc += 4) ASSERT_TRUE(harness::no_code_at({pc}));
}

}  // namespace
