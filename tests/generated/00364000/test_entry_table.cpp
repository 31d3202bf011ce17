// The entry table routines of unit 0x364000 (with the harness probes) on a
// fixture table, the delta frame decoder's two wrappers running the decoder,
// and the head at 0x367FF0 going on into unit 0x368000, the test's scripted
// stand-in; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(00368000)

namespace {

using namespace unit_test;
using u13_tables::kGp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kSet = 0x367CA0, kCount = 0x367CC8, kHalfword = 0x367CD0, kAddress = 0x367D00;
// The address word and the count word lie side by side, address first, so the one span
// {kTableAddr, 8} covers both stores.
constexpr u32 kTableAddr = kGp - 0x7274, kTableCount = kGp - 0x7270;
constexpr u32 kTable = 0x300000;

namespace rs = rpc_stub;

class EntryTable : public u13_tables::Fixture<0x364000, 0x368000> {
 protected:
  void SetUp() override {
    u13_tables::Fixture<0x364000, 0x368000>::SetUp();
    rs::reset();
  }
  // The script for 0x368000 holds references to locals of its test, so it must be dropped before
  // another test could reach it.
  void TearDown() override { rs::reset(); }
};

// An entry takes 8 bytes and the items start right after the table, so the first offset over eight
// is the number of entries: 0x20 would give 4. The halfword is read signed and divided toward
// zero: 0x17 gives 2, 0xFFF0 (-16) gives -2. Register a1 ends as 1 for an offset of zero or more
// and 0 for a negative one.
TEST_F(EntryTable, SetCountsTheFirstOffsetOverEight) {
  struct Case {
    u16 first;
    i32 count;
    u64 a1;
  };
  const Case cases[] = {{0x10, 2, 1}, {0x00, 0, 1}, {0x17, 2, 1}, {0x7FF8, 0xFFF, 1},
                        {0xFFF9, 0, 0},  // -7 rounds toward zero
                        {0xFFF0, -2, 0}, {0x8000, -0x1000, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first);
    const harness::Outcome o = u13_tables::run_marked(
        kSet,
        [&](EeContext& c) {
          wr32(kTable, 0xABCD0000u | k.first);  // only the low halfword counts
          c.gpr[a0].lo = kTable;
        },
        {{kTableAddr, 8}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(k.count)));
    EXPECT_EQ(rd32(kTableCount), static_cast<u32>(k.count));
    EXPECT_EQ(rd32(kTableAddr), kTable);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1);
    EXPECT_EQ(o.cycles, 9u);
  }
  // The count is read back as a signed word: 0xFFFFFFFE fills the 64-bit register as -2.
  wr32(kTableCount, 0xFFFFFFFEu);
  const harness::Outcome o = u13_tables::run_marked(kCount, [](EeContext&) {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, ~u64{1});
  EXPECT_EQ(o.cycles, 2u);
}

// A table of four entries; the word before it is entry -1's offset.
void put_table() {
  const u32 offsets[] = {0x20, 0x24, 0x2A, 0x30};
  for (u32 i = 0; i < 4; ++i) {
    wr32(kTable + 8 * i, offsets[i]);
    wr32(kTable + 8 * i + 4, 0xEEEE0000u + i);  // the entries' second words, never read
  }
  wr32(kTable - 8, 0x2E);
  // The halfwords at +0x2E and +0x30, 0x9999 and 0xAAAA, have the top bit set, so the cases that
  // land there also show that an item is returned zero-extended.
  const u16 items[] = {0x1111, 0x2222, 0x3333, 0x8444, 0x5555, 0x6666, 0x7777, 0x9999, 0xAAAA, 0xBBBB};
  std::memcpy(ram(kTable + 0x20), items, sizeof items);  // halfwords at +0x20..+0x32
}

TEST_F(EntryTable, ItemsByIndexClampedToTheLast) {
  struct Case {
    i32 count, index;
    u32 item;  // offset from the table
  };
  // The index used is the smaller of index and count - 1, compared signed. Count 2 with index 3
  // takes entry 1, offset 0x24; count 0 gives entry -1, whose offset is the word at kTable - 8.
  const Case cases[] = {{4, 0, 0x20}, {4, 1, 0x24}, {4, 2, 0x2A}, {4, 3, 0x30},
                        {4, 4, 0x30},  {4, 1000, 0x30},   // past the count: the last
                        {2, 3, 0x24},                     // a smaller count clamps lower
                        {0, 0, 0x2E},  {0, 5, 0x2E},      // empty: entry -1
                        {4, -1, 0x2E}};                   // no lower bound
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " " << k.index);
    for (const u32 routine : {kHalfword, kAddress}) {
      const harness::Outcome o = u13_tables::run_marked(routine, [&](EeContext& c) {
        put_table();
        wr32(kTableAddr, kTable);
        wr32(kTableCount, static_cast<u32>(k.count));
        c.gpr[a0].lo = static_cast<u64>(static_cast<i64>(k.index));
      });
      if (routine == kHalfword) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, u64{rd16(kTable + k.item)});
        EXPECT_EQ(o.ctx.gpr[a1].lo, u64{kTable + k.item});
        EXPECT_EQ(o.cycles, 11u);
      } else {
        EXPECT_EQ(o.ctx.gpr[v0].lo, u64{kTable + k.item});
        EXPECT_EQ(o.cycles, 10u);
      }
    }
  }
}

TEST_F(EntryTable, WrappersSetTheValueCountAndRunTheDecoder) {
  // These are data buffers; this kSet hides the routine address of the same name above.
  constexpr u32 kSet = 0x300400, kOut = 0x300800;
  for (const auto& [start, n] : {std::pair{0x367FE0u, 3u}, std::pair{0x367FE8u, 0x39u}}) {
    SCOPED_TRACE(start);
    const harness::Outcome o = u13_tables::run_marked(
        start,
        [](EeContext& c) {
          std::memset(ram(kSet), 0, 0xE8);  // no frames: the end values
          for (u32 j = 0; j < 0x39; ++j) wr16(kSet + 0x74 + 2 * j, static_cast<u16>(0x8000 + j));
          // The fill runs one halfword past the longest output, 0x39 values, so that a write
          // beyond the count shows in either case.
          std::memset(ram(kOut), 0x77, 0x39 * 2 + 2);
          c.gpr[a0].lo = kSet;
          c.gpr[a1].lo = kOut;
          c.gpr[a2].lo = 0;
        },
        {{kOut, 2 * n}});
    EXPECT_EQ(o.ctx.gpr[a3].lo, u64{n});
    for (u32 j = 0; j < n; ++j) EXPECT_EQ(rd16(kOut + 2 * j), 0x8000 + j);
    EXPECT_EQ(rd16(kOut + 2 * n), 0x7777u);
    EXPECT_EQ(o.cycles, 2 + 28 + 8 * n);
  }
}

TEST_F(EntryTable, HeadOpensTheFrameAndGoesOnInTheNextUnit) {
  struct Seen {
    u64 sp, s5, s2, ra;
    unsigned count;
  } seen{};
  // Both 32-bit halves are nonzero, so a save of the low word alone would not match.
  constexpr u64 kS5 = 0x5555000055550005ull, kS2 = 0x2222000022220002ull;
  rs::script(0x368000, [&](EeContext& c, const rs::Call&, unsigned) {
    const u32 at = static_cast<u32>(c.gpr[sp].lo);
    // The saved registers are read here while the frame is still open; the count on the right is
    // the old one, taken before the assignment.
    seen = {c.gpr[sp].lo, rd64(at + 0x50), rd64(at + 0x20), rd64(at + 0x90), seen.count + 1};
    c.gpr[sp].lo += 0xA0;  // the tail's return frees the frame
  });
  const harness::Outcome o = u13_tables::run_marked(0x367FF0, [&](EeContext& c) {
    // Cleared as the run starts, so the count of 1 below belongs to this run.
    seen = {};
    c.gpr[s5].lo = kS5;
    c.gpr[s2].lo = kS2;
  }, {}, {}, 0);
  EXPECT_EQ(seen.count, 1u);
  EXPECT_EQ(seen.sp, u64{u13_tables::kSp - 0xA0});
  EXPECT_EQ(seen.s5, kS5);
  EXPECT_EQ(seen.s2, kS2);
  EXPECT_EQ(seen.ra, o.ctx.gpr[ra].lo);
  EXPECT_EQ(o.cycles, 4u);
}

TEST_F(EntryTable, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = u13_tables::kSp;
                         c.gpr[gp].lo = kGp;
                         put_table();
                         wr32(kTableAddr, kTable);
                         wr32(kTableCount, 4);
                         // One a0 has to suit the different routines: it is the table address for
                         // the setter, and taken as an index 0x300000 is past the count and clamps
                         // to the last entry.
                         c.gpr[a0].lo = kTable;
                         c.gpr[a1].lo = kTable + 0x100;  // the decoder's values
                       },
                   .max_dispatches = 200,
                   .writes = Spans{{kTableAddr, 8}, {kTable + 0x100, 2 * 0x39}}};
  const std::vector<u32> mine = harness::entries_in<L>({{kSet, 0x367D28}, {0x367FE0, 0x368000}});
  // The list holds one element besides the entries. Pinning the number keeps the sweep from
  // passing on an empty range.
  EXPECT_EQ(mine.size() - 1, 7u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
