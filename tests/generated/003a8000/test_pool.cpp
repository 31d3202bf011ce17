// The record pool, the control switches, the two captions and the column
// value of unit 0x3A8000 (with the harness probes), unit 0x3AC000 real for
// the column's tail. The text routine 0x3C6C60 is a recording stub whose
// width each case scripts; the column table at 0x51DC80, the script records
// and the pool contents are fixtures (the formats are only passed on).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kReset = 0x3ABDC8, kStart = 0x3ABE20, kStop = 0x3ABE30, kAlloc = 0x3ABE40;
constexpr u32 kCaptionA = 0x3ABEC0, kCaptionB = 0x3ABF18, kColumn = 0x3ABF70, kText = 0x3C6C60;
// The pool is 64 records of 20 bytes, 0x500 in all, so it ends exactly where the control block
// begins: 0x8D78E0 + 0x500 = 0x8D7DE0. A write one record past the end would land in the control
// words.
constexpr u32 kPool = 0x8D78E0, kPoolBytes = 64 * 20, kControl = 0x8D7DE0, kFlag = kGp - 0x6E56;
constexpr u32 kColumns = 0x51DC80, kRecord = 0x600000;

// Valid for i from 0 to 63; record(64) is already kControl.
constexpr u32 record(u32 i) { return kPool + 20 * i; }

// Every word of the pool, the control block and its neighbours distinct, the
// live words with the sign bit or only a high bit set.
void fill_pool() {
  // Record 3, word 2 becomes 0x80000303. No first word is zero, so after this fill every record
  // counts as taken until a case clears one.
  for (u32 i = 0; i < 64; ++i)
    for (u32 w = 0; w < 5; ++w) wr32(record(i) + 4 * w, 0x80000000u | (i << 8) | (w + 1));
  // Eight words are filled although reset may write only the first five; the rest show a store
  // that runs too far.
  for (u32 w = 0; w < 8; ++w) wr32(kControl + 4 * w, 0xC0DE0000u + w);
  wr16(kFlag - 2, 0x1111);
  wr16(kFlag, 0x8001);
  wr16(kFlag + 2, 0x2222);
}

// Returns a copy, so an image taken before a run stays valid while the run changes memory.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

class Pool : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // The cleared 0x8000 bytes end just below gp and include kFlag, so a test that needs other
    // values there must write them afterwards, as fill_pool does.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    harness::script(kText, {.v0 = 0, .f0 = 0, .writes = {}});
  }
};

// ---- reset, start, stop ----------------------------------------------------------------------------

TEST_F(Pool, ResetClearsEveryLiveWordAndTheControlBlock) {
  const harness::Outcome o = harness::checked_run(
      kReset, {.init = from_marked(kSp, kGp, [](EeContext&) { fill_pool(); }),
               .writes = {{kPool, kPoolBytes}, {kControl, 0x14}, {kFlag, 2}}});
  for (u32 i = 0; i < 64; ++i) {
    // Only the first word of a record marks it free. Reset zeroes that word and must leave the
    // other four as they were.
    EXPECT_EQ(rd32(record(i)), 0u) << i;
    for (u32 w = 1; w < 5; ++w) EXPECT_EQ(rd32(record(i) + 4 * w), 0x80000000u | (i << 8) | (w + 1)) << i;
  }
  for (u32 w = 0; w < 4; ++w) EXPECT_EQ(rd32(kControl + 4 * w), 0u) << w;
  // The fifth control word is not cleared but set to this constant; the sixth, checked next, lies
  // outside the declared writes.
  EXPECT_EQ(rd32(kControl + 0x10), 0x51B880u);
  EXPECT_EQ(rd32(kControl + 0x14), 0xC0DE0005u);
  EXPECT_EQ(rd16(kFlag), 0u);
  EXPECT_EQ(rd16(kFlag - 2), 0x1111u);
  EXPECT_EQ(rd16(kFlag + 2), 0x2222u);
  // Six to enter, five for each of the 64 records and ten to finish, 336 in all.
  EXPECT_EQ(o.cycles, 6u + 64u * 5u + 10u);
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(Pool, StartAndStopSetOnlyTheState) {
  struct Case {
    u32 routine;
    u32 state;
    u64 cycles;
  };
  // The fixture's first control word is 0xC0DE0000, so both the 1 of start and the 0 of stop are
  // visible changes.
  for (const Case k : {Case{kStart, 1, 4}, Case{kStop, 0, 3}}) {
    const harness::Outcome o = harness::checked_run(
        k.routine, {.init = from_marked(kSp, kGp, [](EeContext&) { fill_pool(); }), .writes = {{kControl, 4}}});
    EXPECT_EQ(rd32(kControl), k.state);
    EXPECT_EQ(rd32(kControl + 4), 0xC0DE0001u);
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.routine == kStart) {
      // Start leaves its 1 in v0, so v0 is on the list of registers exempt from the kept check.
      // Stop's list omits v0, which must therefore survive.
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, gp, sp, ra}));
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v1, gp, sp, ra}));
    }
  }
}

// ---- the allocator ---------------------------------------------------------------------------------

TEST_F(Pool, AllocateTakesTheFirstFreeRecordFromTheStartIndexWrapping) {
  struct Case {
    const char* what;
    u32 start;
    std::vector<u32> free;
    i32 found;  // -1: none
    u32 probes;  // taken records passed over
  };
  // The search begins at the start index and wraps after 63. With start 10 and records 13 and 2
  // free, it passes 10, 11 and 12 and takes 13 after three probes; record 2 is never reached. With
  // start 63 and only 62 free, it passes 63 and then 0 to 61, which makes 63 probes.
  const Case cases[] = {
      {"the start record free", 5, {5, 6}, 5, 0},
      {"three taken after the start", 10, {13, 2}, 13, 3},
      {"63 taken, the next probe is 0", 63, {0, 62}, 0, 1},
      {"only the record before the start free", 63, {62}, 62, 63},
      {"all 64 taken", 20, {}, -1, 64},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // The word after the start's record, when taken, has only bit 16 set:
    // the whole word is tested.
    const auto prepare = [&k] {
      fill_pool();
      for (u32 i : k.free) wr32(record(i), 0);
      // The modulo gives record 0 after record 63. A neighbour that the case lists as free stays
      // zero.
      const u32 next = record((k.start + 1) % 64);
      if (rd32(next) != 0) wr32(next, 0x10000);
    };
    // The fixture is built twice: here to form the expected image, and again in the run's init,
    // which puts the found record's first word back to zero.
    prepare();
    // Taking a record changes nothing but its first word, which becomes 1.
    if (k.found >= 0) wr32(record(static_cast<u32>(k.found)), 1);
    const std::vector<u8> expect = bytes(kPool, kPoolBytes);
    const harness::Outcome o = harness::checked_run(
        kAlloc, {.init = from_marked(kSp, kGp,
                                     [&k, prepare](EeContext& c) {
                                       prepare();
                                       c.gpr[a0].lo = k.start;
                                     }),
                 .writes = {{kPool, kPoolBytes}}});
    if (k.found >= 0) {
      // The result is the record's address, sign-extended: index 13 gives 0x8D78E0 + 260 =
      // 0x8D79E4.
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(record(static_cast<u32>(k.found))));
      // Each taken record costs 14, so three probes make 8 + 42 + 7 + 10 = 67.
      EXPECT_EQ(o.cycles, 8u + 14u * k.probes + 7u + 10u);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, 8u + 14u * 64u + 4u);
    }
    // Counting stores also catches one that rewrites a value already there, which the byte
    // comparison would miss.
    EXPECT_EQ(o.stores.size(), k.found >= 0 ? 1u : 0u);
    EXPECT_EQ(bytes(kPool, kPoolBytes), expect);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
  }
}

// ---- the captions ----------------------------------------------------------------------------------

TEST_F(Pool, CaptionsMeasureOneFormatAndPrintTheOtherCentred) {
  struct Caption {
    u32 routine, measured, printed;
  };
  for (const Caption cap : {Caption{kCaptionA, 0x51DBE8, 0x51DC08}, Caption{kCaptionB, 0x51DC28, 0x51DC48}}) {
    // The widths test the halving: 7 and 8 both give column 316, and 645 gives -2 because -5 / 2
    // rounds toward zero, where an arithmetic shift would give -3.
    for (const i32 w : {7, 8, 641, 645, 0}) {
      SCOPED_TRACE(testing::Message() << std::hex << cap.routine << std::dec << " width " << w);
      harness::reset_run();
      harness::script(kText, {.v0 = sx(static_cast<u32>(w)), .f0 = 0, .writes = {}});
      const harness::Outcome o = harness::checked_run(cap.routine, {.init = from_marked(kSp, kGp)});
      ASSERT_EQ(o.calls.size(), 2u);
      const harness::StubCall& m = o.calls[0];
      const harness::StubCall& p = o.calls[1];
      EXPECT_EQ(m.target, kText);
      EXPECT_EQ(m.a[0], cap.measured);
      EXPECT_EQ(m.a[1], 10u);
      EXPECT_EQ(m.a[2], 5u);
      // The measuring call sets only a0 to a2; a3 and t0 to t3 still hold the marks they had on
      // entry.
      EXPECT_EQ(m.a[3], harness::register_mark(a3));
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m.t[i], harness::register_mark(t0 + i)) << i;
      EXPECT_EQ(p.target, kText);
      EXPECT_EQ(p.a[0], cap.printed);
      EXPECT_EQ(p.a[1], 10u);
      EXPECT_EQ(p.a[2], 5u);
      EXPECT_EQ(p.a[3], sx(static_cast<u32>((640 - w) / 2)));
      EXPECT_EQ(p.t[0], 200u);
      EXPECT_EQ(p.t[1], 11u);
      EXPECT_EQ(p.t[2], harness::register_mark(t2));
      EXPECT_EQ(p.t[3], harness::register_mark(t3));
      EXPECT_EQ(p.depth + 1, m.depth);  // the print is a jump at the caption's own depth
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(w)));  // the print's result
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.cycles, 7u + 14u);
    }
  }
}

// ---- the column value ------------------------------------------------------------------------------

// The fixture table: kinds 0-4 to the five targets in an order of its own.
constexpr u32 kCentred = 0x3ABFD8, kLeft = 0x3ABFA4, kRight = 0x3ABFB4, kMiddle = 0x3ABFAC;
// Kinds 2 and 4 share one target, and the targets are not in address order, so a routine that
// ignored the table would give wrong columns.
constexpr u32 kTable[5] = {kCentred, kLeft, kRight, kMiddle, kRight};

TEST_F(Pool, ColumnDispatchesTheKindThroughTheGameTable) {
  struct Case {
    u16 kind;
    i32 width;
    i32 column;
    bool prints;
    u64 cycles;
  };
  // Kind 0 centres in 640, kinds 2 and 4 subtract the width from 608 (7 gives 601, 641 gives -33),
  // and kinds 1 and 3 are fixed at 48 and 304 without measuring. From 5 up the answer is 0. Kinds
  // 0x8000 and 0xFFFF show that the comparison is unsigned: read as signed they would pass as
  // below five.
  const Case cases[] = {
      {0, 7, (640 - 7) / 2, true, 26},      {0, 645, (640 - 645) / 2, true, 26},
      {1, 7, 48, false, 16},                {2, 7, 608 - 7, true, 23},
      {2, 641, 608 - 641, true, 23},        {3, 7, 304, false, 16},
      {4, 100, 608 - 100, true, 23},        {5, 7, 0, false, 10},
      {0xFFFF, 7, 0, false, 10},            {0x8000, 7, 0, false, 10},
      {0x7FFF, 7, 0, false, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " width " << k.width);
    harness::reset_run();
    harness::script(kText, {.v0 = sx(static_cast<u32>(k.width)), .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(
        kColumn, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                    for (u32 i = 0; i < 5; ++i) wr32(kColumns + 4 * i, kTable[i]);
                    wr16(kRecord, k.kind);
                    // A nonzero neighbour exposes too wide a read: taken as a word, kind 2 would
                    // be 0x30002 and fall out of range.
                    wr16(kRecord + 2, 0x0003);
                    // The top bit is set so that the check on a3 can tell sign extension from zero
                    // extension.
                    wr32(kRecord + 4, 0x8051DD00);
                    c.gpr[a0].lo = kRecord;
                  })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.column)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
    // This must be an ASSERT, since the checks below index the first call.
    ASSERT_EQ(o.calls.size(), k.prints ? 1u : 0u);
    if (k.prints) {
      EXPECT_EQ(o.calls[0].a[0], 0x51DC70u);
      EXPECT_EQ(o.calls[0].a[1], 10u);
      EXPECT_EQ(o.calls[0].a[2], 4u);
      EXPECT_EQ(o.calls[0].a[3], sx(0x8051DD00));
    }
  }
}

// ---- every entry -----------------------------------------------------------------------------------

TEST_F(Pool, EveryEntryRunsFromItsOwnLabel) {
  const std::vector<u32> entries = harness::entries_in<L>({{0x3ABDC8, 0x3AC000}});
  EXPECT_EQ(entries.size() - 1, 17u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         // No record is free here, so the allocator entered at its
                                         // start has to go through the whole pool.
                                         fill_pool();
                                         for (u32 i = 0; i < 5; ++i) wr32(kColumns + 4 * i, kTable[i]);
                                         // Kind 2 sends the dispatch to a target that calls the
                                         // text routine.
                                         wr16(kRecord, 2);
                                         wr32(kRecord + 4, 0x600100);
                                         wr64(kSp, 0x1000);
                                         // The loop heads' registers: the pool, an index, a count.
                                         c.gpr[a0].lo = harness::sweep_address() == kAlloc ? 3 : kRecord;
                                         c.gpr[v0].lo = 60;
                                         c.gpr[v1].lo = kPool;
                                         c.gpr[t0].lo = kPool;
                                         c.gpr[a1].lo = 3;
                                         c.gpr[a2].lo = sx(0xFFFFFFFF);
                                         c.gpr[a3].lo = 0;
                                       }),
                   .writes = {{kPool, kPoolBytes}, {kControl, 0x14}, {kFlag, 2}},
                   .frame = 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
