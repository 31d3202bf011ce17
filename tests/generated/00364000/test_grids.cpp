// The tail of 0x363FB8, the grid routines and the offset table items of unit
// 0x364000 (with the harness probes), against the layouts and formulas of
// their description; unit 0x40C000, where the program ends, is a recording
// stub. The container table, the grid tables and the slot words are game
// data: fixtures.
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

constexpr u32 kTailStart = 0x364000, kTail = 0x364004, kSetCurrent = 0x364080, kGridRows = 0x364088,
              kCopyCurrent = 0x3640B0, kSelect = 0x364130, kSelectedCount = 0x364160, kSelectedRows = 0x364168,
              kSelectedRow = 0x364190, kRowAddress = 0x364248, kSlotRow = 0x364298, kSlotRows = 0x364330,
              kSelectorRow = 0x364390, kItem = 0x364528, kLoadWord = 0x364550, kSecondWord = 0x364558;
constexpr u32 kExit = 0x40C078;

// The grid variables below gp.
constexpr u32 kTableVar[3] = {kGp - 0x657C, kGp - 0x6578, kGp - 0x6574};
constexpr u32 kCountVar[3] = {kGp - 0x72C0, kGp - 0x72BC, kGp - 0x72B8};
constexpr u32 kCurrentVar = kGp - 0x72B4, kSelectedVar = kGp - 0x72B0, kSelectedCountVar = kGp - 0x72AC;

// Fixtures: the container table and its three grid tables.
constexpr u32 kContainer = 0x100000;
constexpr u32 kTable[3] = {0x101000, 0x102000, 0x103000};
constexpr u32 kDest = 0x180000;
constexpr u32 kRecord = sr::record(2);
constexpr i32 kWordsIndex = 3;  // the record's entry of the slot words

struct Shape {
  u16 rows, length;
};
// Table 0 holds a grid of no rows; table 2 the grids of both selectors.
const std::vector<Shape> kShapes[3] = {
    {{3, 4}, {1, 5}, {0, 2}, {6, 1}},
    {{2, 3}, {4, 2}, {5, 5}},
    {{3, 2}, {2, 4}, {1, 1}, {4, 3}, {2, 2}},
};
constexpr u32 grid_at(u32 t, u32 i) { return kTable[t] + 0x100 + 0x100 * i; }

// ---- host models of the description's formulas ------------------------------------------

// Item i of a table, or 0 when i is not below the count (signed).
u32 item(u32 table, i32 i) {
  const i32 count = static_cast<i32>(rd32(table));
  return i < count ? table + rd32(table + 4 + 8 * static_cast<u32>(i)) : 0;
}

// The row at or before the last of grid p; a grid of no rows gives row -1.
i64 clamped_row(u32 p, i64 row) {
  const i64 rows = rd16(p);
  return row >= rows ? rows - 1 : row;
}
u32 row_address(u32 p, i64 row) { return static_cast<u32>(p + 4 + 6 * rd16(p + 2) * clamped_row(p, row)); }

void place_fixtures() {
  std::mt19937 rng(31);
  wr32(kContainer, 3);
  for (u32 t = 0; t < 3; ++t) {
    wr32(kContainer + 4 + 8 * t, kTable[t] - kContainer);
    wr32(kContainer + 8 + 8 * t, 0xC0DE0000u + t);
    const std::vector<Shape>& shapes = kShapes[t];
    for (u32 a = kTable[t]; a < kTable[t] + 0x800; a += 2) wr16(a, rng());
    wr32(kTable[t], static_cast<u32>(shapes.size()));
    for (u32 i = 0; i < shapes.size(); ++i) {
      wr32(kTable[t] + 4 + 8 * i, grid_at(t, i) - kTable[t]);
      wr32(kTable[t] + 8 + 8 * i, 0x5EC00000u + 0x100 * t + i);
      wr16(grid_at(t, i), shapes[i].rows);
      wr16(grid_at(t, i) + 2, shapes[i].length);
    }
  }
  // What an index out of range finds: a grid at address 0.
  wr16(0, 2);
  wr16(2, 3);
  // The grid variables as the tail of 0x363FB8 leaves them.
  for (u32 t = 0; t < 3; ++t) {
    wr32(kTableVar[t], kTable[t]);
    wr32(kCountVar[t], rd32(kTable[t]));
  }
  wr32(kCurrentVar, 0);
  wr32(kSelectedVar, kTable[1]);
  wr32(kSelectedCountVar, rd32(kTable[1]));
}

// 0x40C000 answers as its recording stub, also through the dispatcher.
class Grids : public UnitTest<0x364000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    place_fixtures();
  }
};

// ---- offset tables ------------------------------------------------------------------------

TEST_F(Grids, OffsetTableItemTestsTheIndexAfterLoadingTheOffset) {
  wr32(kTable[0] - 4, 0x40);  // what index -1 reads as its offset
  wr32(0x104000, 0);          // an empty table
  const struct {
    u32 table;
    i32 index;
  } cases[] = {{kTable[0], 0}, {kTable[0], 3}, {kTable[0], 4}, {kTable[0], 5}, {kTable[0], -1},
               {kTable[2], 4}, {0x104000, 0}, {0x104000, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "table 0x" << k.table << " index " << std::dec << k.index);
    const harness::Outcome o = run_marked(kItem, [k](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(k.index));
      c.gpr[a1].lo = k.table;
    });
    const i32 count = static_cast<i32>(rd32(k.table));
    const bool in = k.index < count;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(item(k.table, k.index)));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(count)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, in ? 1u : 0u);
    EXPECT_EQ(o.cycles, in ? 9u : 10u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
  // Index -1 passes: the table plus the word before it.
  EXPECT_EQ(item(kTable[0], -1), kTable[0] + 0x40);
}

TEST_F(Grids, LoadWordAndTheSecondWordOfAnItem) {
  wr32(0x104000, 0x80000001u);
  harness::Outcome o = run_marked(kLoadWord, [](EeContext& c) { c.gpr[a0].lo = 0x104000; });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001u));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
  for (const i32 i : {0, 2, -1}) {
    SCOPED_TRACE(i);
    o = run_marked(kSecondWord, [i](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(i));
      c.gpr[a1].lo = kTable[1];
    });
    const u32 at = kTable[1] + 8 * static_cast<u32>(i);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(at));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(rd32(at + 8)));
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
  }
  EXPECT_EQ(rd32(kTable[1] + 8 * 2 + 8), 0x5EC00102u);
  // Second words with bit 31 set (a signed load), between words of their own.
  constexpr u32 kItems = 0x105000;
  for (const i32 i : {0, 3, -1}) {
    SCOPED_TRACE(i);
    const u32 at = kItems + 8 * static_cast<u32>(i);
    o = run_marked(kSecondWord, [i, at](EeContext& c) {
      for (u32 w = 0; w < 4; ++w) wr32(at + 4 * w, 0x0B0B0000u + w);
      wr32(at + 8, 0x80000000u | static_cast<u32>(0xA0 + i));
      c.gpr[a0].lo = sx(static_cast<u32>(i));
      c.gpr[a1].lo = kItems;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000000u | static_cast<u32>(0xA0 + i)));
  }
}

// ---- rows -----------------------------------------------------------------------------------

TEST_F(Grids, GridRowAddressClampsTheRowToTheLast) {
  // Grids 0-3 of table 0 and 4, out of range: the grid at 0.
  for (i32 g = 0; g <= 4; ++g) {
    for (const i32 row : {0, 1, 2, 3, 5, -1}) {
      SCOPED_TRACE(testing::Message() << "grid " << g << " row " << row);
      const harness::Outcome o = run_marked(kRowAddress, [g, row](EeContext& c) {
        c.gpr[a0].lo = static_cast<u64>(g);
        c.gpr[a1].lo = sx(static_cast<u32>(row));
        c.gpr[a2].lo = kTable[0];
      });
      const u32 p = item(kTable[0], g);
      const u32 product = static_cast<u32>(rd16(p + 2) * clamped_row(p, row));
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(row_address(p, row)));
      EXPECT_EQ(o.ctx.lo.lo, sx(product));
      EXPECT_EQ(o.ctx.lo.hi, sx(6 * product));
      EXPECT_EQ(o.ctx.gpr[a2].lo, 6u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.cycles, 20u + (g < 4 ? 9u : 10u));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    }
  }
  // A grid of no rows: p + 4 - 6 * length.
  EXPECT_EQ(row_address(grid_at(0, 2), 0), grid_at(0, 2) + 4 - 6 * 2);
}

TEST_F(Grids, RowCountsOfTableZeroAndOfTheSelectedTable) {
  for (const bool selected : {false, true}) {
    const u32 table = selected ? kTable[1] : kTable[0];
    for (i32 g = 0; g <= static_cast<i32>(rd32(table)); ++g) {
      SCOPED_TRACE(testing::Message() << (selected ? "selected " : "table 0 ") << g);
      const harness::Outcome o =
          run_marked(selected ? kSelectedRows : kGridRows, [g](EeContext& c) { c.gpr[a0].lo = static_cast<u64>(g); });
      // No test for a missing grid: the halfword at 0.
      EXPECT_EQ(o.ctx.gpr[v0].lo, rd16(item(table, g)));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.cycles, 9u + (g < static_cast<i32>(rd32(table)) ? 9u : 10u));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    }
  }
}

TEST_F(Grids, CurrentAndSelectedGridWords) {
  harness::Outcome o =
      run_marked(kSetCurrent, [](EeContext& c) { c.gpr[a0].lo = 0xFFFFFFFF00000007ull; }, {{kCurrentVar, 4}});
  EXPECT_EQ(rd32(kCurrentVar), 7u);
  EXPECT_EQ(o.cycles, 2u);
  o = run_marked(kSelect, [](EeContext& c) { c.gpr[a0].lo = kTable[2]; }, {{kSelectedVar, 8}});
  EXPECT_EQ(rd32(kSelectedVar), kTable[2]);
  EXPECT_EQ(rd32(kSelectedCountVar), 5u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 5u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 11u + 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
  wr32(kSelectedCountVar, 0xFFFFFFF0u);
  o = run_marked(kSelectedCount, [](EeContext&) {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFF0u));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
}

TEST_F(Grids, SelectedGridRowClampsTheGridToTheSelectedCount) {
  for (const i32 g : {0, 2, 3, 7}) {
    for (const i32 row : {0, 1, 4}) {
      SCOPED_TRACE(testing::Message() << "grid " << g << " row " << row);
      const harness::Outcome o = run_marked(kSelectedRow, [g, row](EeContext& c) {
        c.gpr[a0].lo = static_cast<u64>(g);
        c.gpr[a1].lo = static_cast<u64>(row);
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(row_address(item(kTable[1], std::min(g, 2)), row)));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.cycles, 11u + 20u + 9u);
    }
  }
}

// Row counts and lengths are unsigned halfwords; the selected grid's clamp is
// signed, so grid -1 is item -1.
TEST_F(Grids, HalfwordsWithBit15SetAndANegativeSelectedGrid) {
  const u32 p = grid_at(0, 1);
  wr16(p, 0x8001);
  wr16(p + 2, 0x8002);
  for (const i32 row : {5, 0x8000, 0x8001, -1}) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    const harness::Outcome o = run_marked(kRowAddress, [row](EeContext& c) {
      c.gpr[a0].lo = 1;
      c.gpr[a1].lo = sx(static_cast<u32>(row));
      c.gpr[a2].lo = kTable[0];
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(row_address(p, row)));
  }
  EXPECT_EQ(row_address(p, 0x8001), p + 4 + 6 * 0x8002u * 0x8000u);
  harness::Outcome o = run_marked(kGridRows, [](EeContext& c) { c.gpr[a0].lo = 1; });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8001u);

  wr32(kTable[1] - 4, 0x480);
  wr16(kTable[1] + 0x480, 3);
  wr16(kTable[1] + 0x482, 2);
  for (const i32 row : {0, 1, 4}) {
    SCOPED_TRACE(testing::Message() << "grid -1 row " << row);
    o = run_marked(kSelectedRow, [row](EeContext& c) {
      c.gpr[a0].lo = sx(0xFFFFFFFFu);
      c.gpr[a1].lo = static_cast<u64>(row);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(row_address(kTable[1] + 0x480, row)));
  }
}

// ---- element copies --------------------------------------------------------------------------

TEST_F(Grids, CopyCurrentGridElementsCopiesEveryThirdColumnsElement) {
  const struct {
    u32 current;  // the word at gp-0x72B4 before
    i32 row, first, limit;
    bool top = false;  // grid 1's row count and length with bit 15 set
  } cases[] = {
      {0, 0, 0, 4},  // two elements, 12 bytes
      {0, 1, 2, 3},  // one
      {0, 5, 1, 7},  // row past the end: the last row
      {1, 0, 0, 5},  // a grid of one row, the copy running on past it
      {0, 0, 3, 3},  // first = limit: nothing
      {0, 0, 4, 2},  // first past limit: nothing
      {4, 2, 0, 1},  // current = count: clamped to 3 first
      {9, 0, 0, 9},  // above the count
      {0xFFFFFFFFu, 0, 0, 4},  // -1: below the count (signed), item -1
      {0, -1, 0, 4},           // row -1: below the row count (signed), a negative product
      {0, 1, -6, 2},           // a negative first column: below the limit (signed), twice
      {0, 1, -9, -1},          // a negative limit
      {1, 1, 0, 4, true},      // grid 1 of 0x8001 rows of 0x8002
      {1, 0, -3, 1, true},
  };
  const i32 count = static_cast<i32>(rd32(kTable[0]));
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "current " << k.current << " row " << k.row << " columns " << k.first << ".."
                                    << k.limit);
    const u32 n = k.first < k.limit ? static_cast<u32>((k.limit - k.first + 2) / 3) : 0;
    const harness::Outcome o = run_marked(
        kCopyCurrent,
        [k](EeContext& c) {
          wr32(kCurrentVar, k.current);
          // Item -1 of table 0: the word before the table as its offset, a grid of 2 rows of 3.
          wr32(kTable[0] - 4, 0x40);
          wr16(kTable[0] + 0x40, 2);
          wr16(kTable[0] + 0x42, 3);
          wr16(grid_at(0, 1), k.top ? 0x8001 : kShapes[0][1].rows);
          wr16(grid_at(0, 1) + 2, k.top ? 0x8002 : kShapes[0][1].length);
          std::memset(ram(kDest), 0xA5, 0x40);
          c.gpr[a0].lo = kDest;
          c.gpr[a1].lo = sx(static_cast<u32>(k.row));
          c.gpr[a2].lo = sx(static_cast<u32>(k.first));
          c.gpr[a3].lo = sx(static_cast<u32>(k.limit));
          for (const u32 r : {s0, s1, s2, s3}) c.gpr[r].hi = 0xABCD0000u + r;
        },
        {{kDest, 6 * n}, {kCurrentVar, 4}}, {{ram(kDest), 0x40}});
    const i32 current = static_cast<i32>(k.current) >= count ? count - 1 : static_cast<i32>(k.current);
    EXPECT_EQ(rd32(kCurrentVar), static_cast<u32>(current));
    const u32 p = item(kTable[0], current);
    const u32 from = row_address(p, k.row) + 6 * static_cast<u32>(k.first);
    EXPECT_EQ(std::memcmp(ram(kDest), ram(from), 6 * n), 0);
    EXPECT_EQ(ram(kDest)[6 * n], 0xA5);
    const u32 product = static_cast<u32>(rd16(p + 2) * clamped_row(p, k.row));
    EXPECT_EQ(o.ctx.lo.lo, sx(6 * (product + static_cast<u32>(k.first))));
    EXPECT_EQ(o.ctx.lo.hi, sx(product));
    // Both products signed: their high words.
    const i64 wide = static_cast<i64>(rd16(p + 2)) * clamped_row(p, k.row);
    const i64 offset = static_cast<i64>(static_cast<i32>(product + static_cast<u32>(k.first))) * 6;
    EXPECT_EQ(o.ctx.hi.hi, sx(static_cast<u32>(static_cast<u64>(wide) >> 32)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(offset) >> 32)));
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(p));
    EXPECT_EQ(o.ctx.gpr[a0].lo, kDest + 6 * n);
    EXPECT_EQ(o.ctx.gpr[t1].lo, sx(from + 6 * n));
    EXPECT_EQ(o.ctx.gpr[t2].lo, sx(static_cast<u32>(k.first) + 3 * n));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (const u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].hi, 0xABCD0000u + r);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    // Its own 15, 4 with the clamp's store or 3, 13; the item; the copy's 16 + 15 a pass + 2.
    const u64 own = 15 + (static_cast<i32>(k.current) >= count ? 4 : 3) + 13;
    EXPECT_EQ(o.cycles, own + 9 + 16 + 15 * n + 2);
  }
}

// ---- grids of slot records -------------------------------------------------------------------

// The record's slot words 4 and 5 name a grid of table 2 and one of table 0.
void place_record(u32 word4, u32 word5) {
  wr16(kRecord + sr::kWordsIndex, static_cast<u32>(kWordsIndex));
  wr32(sr::word_address(kWordsIndex, 4), word4);
  wr32(sr::word_address(kWordsIndex, 5), word5);
}

constexpr i32 kCodes[] = {0, 1, 49, 50, 51, 52, 53, -1};
constexpr u64 kRowAddressCycles = 20;

TEST_F(Grids, SlotGridRowAndRowsFollowTheGridCode) {
  wr16(grid_at(1, 1), 0x8003);  // code 51's grid: a row count with bit 15 set
  for (const u32 word5 : {grid_at(0, 1), grid_at(0, 3), 0u}) {
    place_record(0, word5);
    for (const i32 n : kCodes) {
      for (const i32 row : {0, 1, 9}) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 5 0x" << word5 << std::dec << " code " << n << " row "
                                        << row);
        wr32(kRecord + sr::kGridCode, static_cast<u32>(n));
        wr32(kRecord + sr::kGridRow, static_cast<u32>(row));
        const harness::Outcome o = run_marked(kSlotRow, [](EeContext& c) { c.gpr[a0].lo = kRecord; });
        const harness::Outcome rows = run_marked(kSlotRows, [](EeContext& c) { c.gpr[a0].lo = kRecord; });
        u32 want = 0, count = 0;
        u64 cycles, rows_cycles;
        const i32 grid = n - sr::kFirstTableGrid;
        const bool in = grid < static_cast<i32>(rd32(kTable[1]));
        if (n == 0) {
          want = word5 ? row_address(word5, row) : 0;
          count = word5 ? rd16(word5) : 0;
          cycles = (word5 ? 35 : 24), rows_cycles = word5 ? 25 : 24;
        } else if (n < sr::kFirstTableGrid) {
          cycles = 14, rows_cycles = 13;
        } else {
          const u32 p = item(kTable[1], grid);
          want = row_address(p, row);
          count = p ? rd16(p) : 0;
          cycles = 19 + kRowAddressCycles + (in ? 9 : 10);
          rows_cycles = 17 + (p ? 1 : 0) + (in ? 9 : 10);
        }
        EXPECT_EQ(o.ctx.gpr[v0].lo, sx(want));
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(o.cycles, cycles);
        EXPECT_EQ(rows.ctx.gpr[v0].lo, count);
        EXPECT_EQ(rows.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(rows.cycles, rows_cycles);
      }
    }
  }
}

TEST_F(Grids, SelectorGridRowTakesOddOrEvenGridsOfTableTwo) {
  for (const u32 word4 : {grid_at(2, 3), 0u}) {
    place_record(word4, grid_at(0, 0));
    for (const u32 k : {1u, 2u}) {
      for (const i32 n : kCodes) {
        for (const i32 row : {0, 2, 7}) {
          SCOPED_TRACE(testing::Message() << std::hex << "word 4 0x" << word4 << std::dec << " selector " << k
                                          << " code " << n << " row " << row);
          // The other selector's words hold what would mislead.
          wr32(kRecord + sr::kSelectorCodes + 4 * (k - 1), static_cast<u32>(n));
          wr32(kRecord + sr::kSelectorRows + 4 * (k - 1), static_cast<u32>(row));
          wr32(kRecord + sr::kSelectorCodes + 4 * (2 - k), 51);
          wr32(kRecord + sr::kSelectorRows + 4 * (2 - k), 1);
          const harness::Outcome o = run_marked(kSelectorRow, [k](EeContext& c) {
            c.gpr[a0].lo = kRecord;
            c.gpr[a1].lo = k;
          });
          u32 want = 0;
          u64 cycles;
          if (n == 0) {
            want = word4 ? row_address(word4, row) : 0;
            cycles = word4 ? 39 : 28;
          } else if (n < sr::kFirstTableGrid) {
            cycles = 18;
          } else {
            const i32 grid = 2 * (n - sr::kFirstTableGrid) + 2 - static_cast<i32>(k);
            want = row_address(item(kTable[2], grid), row);
            cycles = 26 + kRowAddressCycles + (grid < static_cast<i32>(rd32(kTable[2])) ? 9 : 10);
          }
          EXPECT_EQ(o.ctx.gpr[v0].lo, sx(want));
          EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
          EXPECT_EQ(o.cycles, cycles);
        }
      }
    }
  }
  // Code 50: grid 1 of table 2 for selector 1, grid 0 for selector 2.
  place_record(0, 0);
  for (const u32 k : {1u, 2u}) {
    wr32(kRecord + sr::kSelectorCodes + 4 * (k - 1), 50);
    wr32(kRecord + sr::kSelectorRows + 4 * (k - 1), 0);
    const harness::Outcome o = run_marked(kSelectorRow, [k](EeContext& c) {
      c.gpr[a0].lo = kRecord;
      c.gpr[a1].lo = k;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, grid_at(2, k == 1 ? 1 : 0) + 4);
  }
}

// The record's +0x22 is a signed index of the slot words: 0xFFFD is entry -3.
TEST_F(Grids, CodeZeroReadsTheSlotWordsOfANegativeIndex) {
  constexpr i32 kIndex = -3;
  wr16(kRecord + sr::kWordsIndex, static_cast<u16>(kIndex));
  wr32(sr::word_address(kIndex, 4), grid_at(2, 1));
  wr32(sr::word_address(kIndex, 5), grid_at(0, 3));
  // What entry 0xFFFD would hold: other grids.
  wr32(sr::word_address(0xFFFD, 4), grid_at(2, 2));
  wr32(sr::word_address(0xFFFD, 5), grid_at(0, 1));
  wr32(kRecord + sr::kGridCode, 0);
  wr32(kRecord + sr::kGridRow, 1);
  wr32(kRecord + sr::kSelectorCodes, 0);
  wr32(kRecord + sr::kSelectorRows, 1);
  harness::Outcome o = run_marked(kSlotRow, [](EeContext& c) { c.gpr[a0].lo = kRecord; });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(row_address(grid_at(0, 3), 1)));
  EXPECT_EQ(o.cycles, 35u);
  o = run_marked(kSlotRows, [](EeContext& c) { c.gpr[a0].lo = kRecord; });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kShapes[0][3].rows);
  EXPECT_EQ(o.cycles, 25u);
  o = run_marked(kSelectorRow, [](EeContext& c) {
    c.gpr[a0].lo = kRecord;
    c.gpr[a1].lo = 1;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(row_address(grid_at(2, 1), 1)));
  EXPECT_EQ(o.cycles, 39u);
}

// ---- the tail of 0x363FB8 ----------------------------------------------------------------

Spans grid_variables() { return {{kTableVar[0], 12}, {kCountVar[0], 16}}; }

// The head's frame above sp: s0, s1, s2, ra (0x1000, where the run ends).
constexpr u64 kSaved[3][2] = {{0x5050505050505050ull, 0x0A0A}, {0x5151515151515151ull, 0x1A1A}, {0x5252ull, 0x2A2A}};
void place_head_frame(EeContext& c) {
  for (u32 r = 0; r < 3; ++r) {
    wr64(kSp + 0x10 * r, kSaved[r][0]);
    wr64(kSp + 0x10 * r + 8, kSaved[r][1]);
  }
  wr64(kSp + 0x30, 0x1000);
  wr64(kSp + 0x38, 0x3A3A);
  c.gpr[s2].lo = kContainer;
}

TEST_F(Grids, TheTailOf0x363FB8SetsTheGridVariablesAndReleasesTheHeadsFrame) {
  for (const u64 head_result : {u64{1}, u64{0}}) {
    SCOPED_TRACE(testing::Message() << "v0 " << head_result);
    const harness::Outcome o = run_marked(
        kTail,
        [head_result](EeContext& c) {
          for (const u32 v : {kTableVar[0], kTableVar[1], kTableVar[2], kCountVar[0], kCountVar[1], kCountVar[2]})
            wr32(v, 0xDEADBEEFu);
          wr32(kCurrentVar, 3);
          place_head_frame(c);
          c.gpr[v0].lo = head_result;
        },
        grid_variables(), {}, 0x40);
    for (u32 t = 0; t < 3; ++t) {
      EXPECT_EQ(rd32(kTableVar[t]), kTable[t]);
      EXPECT_EQ(rd32(kCountVar[t]), rd32(kTable[t]));
    }
    EXPECT_EQ(rd32(kCurrentVar), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 5u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x40);
    for (u32 r = 0; r < 3; ++r) {
      EXPECT_EQ(o.ctx.gpr[s0 + r].lo, kSaved[r][0]);
      EXPECT_EQ(o.ctx.gpr[s0 + r].hi, kSaved[r][1]);
    }
    EXPECT_EQ(o.ctx.gpr[ra].hi, 0x3A3Au);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, s0, s1, s2, sp, gp, ra}));
    // A result of 0 ends the program: the call with a0 = 0, a1 = the container.
    ASSERT_EQ(o.calls.size(), head_result ? 0u : 1u);
    if (!head_result) {
      EXPECT_EQ(o.calls[0].target, kExit);
      EXPECT_EQ(o.calls[0].a[0], 0u);
      EXPECT_EQ(o.calls[0].a[1], kContainer);
      EXPECT_EQ(o.calls[0].depth, 1u);
    }
    // Its own 29 (2 more with the call), three items and three words.
    EXPECT_EQ(o.cycles, 29u + (head_result ? 0u : 2u) + 3u * 9u + 3u * 2u);
  }
}

// Entered at the delay slot of the head's call: a0 = 0, on at 0x40C078 with
// the head's link.
TEST_F(Grids, TheHeadsDelaySlotGoesOnTo0x40C078) {
  const harness::Outcome o = run_marked(kTailStart, [](EeContext&) {});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kExit);
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].depth, 0u);  // a jump: the routine's own depth
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
}

// ---- the unit's entries -------------------------------------------------------------------

constexpr std::pair<u32, u32> kGridRanges[] = {{0x364000, 0x364448}, {0x364528, 0x364568}};

TEST_F(Grids, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<U>({kGridRanges[0], kGridRanges[1]});
  EXPECT_EQ(mine.size() - 1, 36u);
  place_record(grid_at(2, 0), grid_at(0, 0));
  wr32(kRecord + sr::kGridCode, 0);
  wr32(kRecord + sr::kSelectorCodes, 0);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         const u32 at = harness::sweep_address();
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // Every frame's saved ra returns to 0x1000.
                         for (const u32 off : {0x00u, 0x10u, 0x30u, 0x40u}) wr64(kSp + off, 0x1000);
                         c.gpr[v0].lo = grid_at(0, 0);  // a grid, as the calls return it
                         c.gpr[a0].lo = 0;
                         c.gpr[a1].lo = kTable[0];
                         c.gpr[a2].lo = kTable[0];
                         c.gpr[s2].lo = kContainer;
                         if (at >= kSlotRow && at < 0x364448) {
                           c.gpr[a0].lo = kRecord;
                           c.gpr[a1].lo = 1;
                         } else if ((at >= kCopyCurrent && at < kSelect) || at == 0x364200) {
                           c.gpr[a0].lo = c.gpr[s3].lo = kDest;
                           c.gpr[a1].lo = c.gpr[s0].lo = 0;
                           c.gpr[a2].lo = c.gpr[s1].lo = 0;
                           c.gpr[a3].lo = c.gpr[s2].lo = 3;
                           c.gpr[t0].lo = grid_at(0, 0);
                           c.gpr[t1].lo = grid_at(0, 0) + 4;
                           c.gpr[t2].lo = 0;
                         }
                       },
                   .max_dispatches = 100,
                   .writes = grid_variables() + Spans{{kSelectedVar, 8}, {kDest, 0x40}},
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

// Every entry outside the written routines (these, the LZ decompressor at
// 0x364448-0x364527, the history ring and its page store at
// 0x364568-0x364B4F and 0x364B50-0x364F27, the record fields' history, the byte field +0x32, the
// pair list and the parity test at 0x364F38-0x365D0F, the page restore at
// 0x365D10-0x36608F, the setters at
// 0x366090-0x3660B7, the angle routines, the kinds, the sprite packets at
// 0x3665E0-0x366B67, node_init, the view matrices at 0x366C18-0x36724F, the
// slot words, the slot word loading at 0x367450-0x36784F, the item tables'
// getters, clears and loading at 0x367850-0x367C9F, the entry table at
// 0x367CA0-0x367D27, the delta frame decoder, its wrappers and the head at
// 0x367FF0)
// still answers as a miss at its own address.
TEST_F(Grids, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> mine =
      harness::entries_in<U>({kGridRanges[0], {0x364448, 0x364528}, kGridRanges[1], {0x364568, 0x364B50},
                              {0x364B50, 0x364F28}, {0x364F38, 0x366090}, {0x366090, 0x3660B8},
                              {0x366380, 0x366B68}, {0x367250, 0x367450}, {0x3660B8, 0x366380},
                              {0x366BD0, 0x366C18}, {0x366C18, 0x367250}, {0x366B68, 0x366BD0},
                              {0x367850, 0x367CA0}, {0x367CA0, 0x367D28}, {0x367FE0, 0x368000},
                              {0x367450, 0x367850}, {0x367D28, 0x367FE0}});
  EXPECT_EQ(mine.size() - 1, 36u + 4u + 43u + 22u + 3u + 18u + 25u + 9u + 39u + 1u + 11u + 7u + 3u + 13u + 36u + 49u + 8u + 24u);
  EXPECT_EQ(expect_misses_outside<U>(mine),
            U::count - 36 - 4 - 43 - 22 - 3 - 18 - 25 - 9 - 39 - 1 - 11 - 7 - 3 - 13 - 36 - 49 - 8 - 24);
}

}  // namespace
