// One marker cell of a board, 0x3C5848 of unit 0x3C4000 (with the harness
// probes), through the seven cases of the jump table 0x51FCB0: the table, the
// board record and the formats are the test's fixtures. The cases' prints
// run the real printer (empty formats); unit 0x3CC000 is the test's
// recording stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"

// Runs the routine at kCell on one cell at a time and checks what it prints or draws, where, and
// for how many cycles. cell_setup writes the tables and the record and loads the argument
// registers; its init clears the recorded calls first, so the lists a test reads belong to its
// latest run. The tests then compare prints() and the draw services' calls with positions from
// cell_x and cycle sums built on column_charge.
DRAW_SERVICES_UNIT()

namespace {

using namespace text_fixture;

constexpr u32 kCell = 0x3C5848, kCellEnd = 0x3C59D8, kPairs = 0x3CE2B8;
constexpr u32 kBoard = 0x100000, kCaseTable = 0x51FCB0;
// Indexed by kind: kind 3 jumps to 0x3C5954. Kinds from 7 up have no entry.
constexpr u32 kCases[7] = {0x3C58F8, 0x3C5920, 0x3C5934, 0x3C5954, 0x3C5964, 0x3C5988, 0x3C59AC};
constexpr i32 kX = 100, kY = 50;

// The kind is an unsigned byte and the mark a signed one; the flag fills a whole 64-bit register.
struct Cell {
  i32 row, column;
  i64 flag;
  u8 kind;
  i8 mark;
};

// Every byte of the record distinct, with its sign bit set, so that a kind
// read from the wrong place draws nothing; the cell's own two bytes set.
void board(const Cell& k) {
  for (u32 i = 0; i < 0x60; ++i) *ram(kBoard + i) = static_cast<u8>(0x80 | i);
  const u32 c = static_cast<u32>(k.column);
  // Rows 0 to 9 hold two bytes each from 0x0D (marks) and 0x27 (kinds), while row 10 has its own
  // places at 0x58 and 0x5B. Row 3, column 1 gives 0x0D + 6 + 1 = 0x14 and 0x27 + 6 + 1 = 0x2E.
  // Column -1 wraps in the unsigned sum and lands one byte lower, so row 4, column -1 names those
  // same two bytes.
  const u32 mark = k.row == 10 ? 0x58 + c : 0x0D + 2 * static_cast<u32>(k.row) + c;
  const u32 kind = k.row == 10 ? 0x5B + c : 0x27 + 2 * static_cast<u32>(k.row) + c;
  *ram(kBoard + mark) = static_cast<u8>(k.mark);
  *ram(kBoard + kind) = k.kind;
}

harness::Setup cell_setup(const Cell& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                TextTest::clear();
                                game_data();
                                for (u32 i = 0; i < 7; ++i) wr32(kCaseTable + 4 * i, kCases[i]);
                                // The four formats the cases name, 0x51FC70 to 0x51FCA0, 0x10
                                // apart.
                                for (u32 f = 0x51FC70; f < 0x51FCB0; f += 0x10) *ram(f) = 0;
                                board(k);
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                                c.gpr[a2].lo = kBoard;
                                c.gpr[a3].lo = static_cast<u64>(k.row);
                                c.gpr[t0].lo = sx(static_cast<u32>(k.column));
                                c.gpr[t1].lo = static_cast<u64>(k.flag);
                              }),
          .memory = {{ram(kBoard), 0x60}, {ram(kCursor), 16}, {ram(kDepth), 0x18}, {ram(kFontId), 0x10}},
          .writes = text_writes()};
}

class Board : public TextTest {};

// With kX = 100 this gives 90 for column 0, 112 for column 1 and 135 for any other, -1 included.
i32 cell_x(i32 column) { return column == 0 ? kX - 10 : column == 1 ? kX + 12 : kX + 35; }
// Cycles spent on choosing the column's x; they differ because each choice takes its own path.
u64 column_charge(i32 column) { return column == 0 ? 8 : column == 1 ? 10 : 9; }

// Row 3, column 1 throughout, with the flag clear so that the kind decides. Only kind 0 looks to
// the mark: 0 and up prints, and a negative one prints nothing. Kind 6 prints the same format with
// 5 in t0 in place of 6, even though its mark is -1.
TEST_F(Board, EachKindDrawsItsCase) {
  const struct {
    const char* what;
    u8 kind;
    i8 mark;
    i64 flag;
    u32 format;   // the print's, 0 none
    u64 print_t0;
    u32 pair;     // a1 of 0x3CE2B8, 0 none
    i32 pair_dx;  // its a3 less the cell's x
    u64 cases;    // the case's charges from the table jump on
  } cases[] = {
      {"kind 0, a mark", 0, 5, 0, 0x51FC70, 6, 0, 0, 8 + 2 + 2},
      {"kind 0, mark 0", 0, 0, 0, 0x51FC70, 6, 0, 0, 8 + 2 + 2},
      {"kind 0, no mark", 0, -1, 0, 0, 0, 0, 0, 2 + 1 + 2},
      {"kind 0, mark -128", 0, -128, 0, 0, 0, 0, 0, 2 + 1 + 2},
      {"kind 1", 1, -1, 0, 0, 0, 0x11C, -5, 7 + 2 + 2},
      {"kind 2", 2, -1, 0, 0, 0, 0x11B, -3, 6 + 2 + 2},
      {"kind 3", 3, -1, 0, 0x51FC80, 6, 0, 0, 8 + 2 + 2},
      {"kind 4", 4, -1, 0, 0x51FC90, 6, 0, 0, 7 + 2 + 2},
      {"kind 5", 5, -1, 0, 0x51FCA0, 1, 0, 0, 7 + 2 + 2},
      {"kind 6", 6, -1, 0, 0x51FC70, 5, 0, 0, 7 + 1 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Cell cell{3, 1, k.flag, k.kind, k.mark};
    const harness::Outcome o = harness::checked_run(kCell, cell_setup(cell));
    ASSERT_EQ(prints().size(), k.format ? 1u : 0u);
    if (k.format) {
      const u32 want[] = {k.format, static_cast<u32>(cell_x(1)), kY + 22, 0xB, static_cast<u32>(k.print_t0)};
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(prints()[0].r[i], want[i]) << "print argument " << i;
    }
    const std::vector<u32> drawn = service_targets();
    if (k.pair) {
      ASSERT_EQ(drawn, (std::vector<u32>{kPairs}));
      // For kind 1 the x is 112 - 5 = 107 and the y is 50 + 1 = 51.
      const u64 want[] = {1, k.pair, 0x109, sx(static_cast<u32>(cell_x(1) + k.pair_dx)), kY + 1};
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(draw_services::calls()[0].r[i], want[i]) << "argument " << i;
    } else if (!k.format) {
      EXPECT_TRUE(drawn.empty());
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Counted over the cell's own code range, since the printer it calls has cycles of its own.
    // Kind 1 comes to 10 + 3 + 6 + 2 + 2 + 6 + 11 = 40.
    const u64 own = harness::own_cycles(kCell, kCell, kCellEnd, cell_setup(cell)).own;
    EXPECT_EQ(own, column_charge(1) + 3 + 6 + 2 + 2 + 6 + k.cases);
  }
}

TEST_F(Board, AFlagDrawsTheHighlightWhateverTheKind) {
  // The last flag has a zero low word, so a test of 32 bits alone would miss it. Kinds 0 and 3
  // would otherwise print, and 7 and 0xFF would draw nothing.
  for (const i64 flag : {i64{1}, i64{-1}, i64{0x100000000}}) {
    for (const u8 kind : {u8{0}, u8{3}, u8{7}, u8{0xFF}}) {
      SCOPED_TRACE(testing::Message() << flag << ", kind " << int{kind});
      const Cell cell{0, 0, flag, kind, 5};
      const harness::Outcome o = harness::checked_run(kCell, cell_setup(cell));
      EXPECT_TRUE(prints().empty());
      ASSERT_EQ(service_targets(), (std::vector<u32>{kPairs}));
      const u64 want[] = {1, 0x11D, 0x11E, static_cast<u64>(cell_x(0) - 5), kY + 1};
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(draw_services::calls()[0].r[i], want[i]) << "argument " << i;
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kPairs})) << "a jump; nothing after it";
      EXPECT_EQ(o.cycles, column_charge(0) + 3 + 6 + 2 + 8);
    }
  }
}

TEST_F(Board, KindsFromSevenDrawNothing) {
  // 7 is the first kind past the table; 0x80 and 0xFF would be negative if the byte were read as
  // signed.
  for (const u8 kind : {u8{7}, u8{8}, u8{0x80}, u8{0xFF}}) {
    SCOPED_TRACE(int{kind});
    const harness::Outcome o = harness::checked_run(kCell, cell_setup({2, 0, 0, kind, 5}));
    EXPECT_TRUE(prints().empty());
    EXPECT_TRUE(draw_services::calls().empty());
    // No call is made, so the run's whole count is the cell's own: 8 + 16 = 24.
    EXPECT_EQ(o.cycles, column_charge(0) + 3 + 6 + 2 + 2 + 1 + 2);
  }
}

TEST_F(Board, RowsAndColumnsPickTheBytesAndTheX) {
  // Columns other than 0 and 1 take x + 35 (their bytes at the column's own
  // offsets).
  const struct {
    i32 row, column;
    u64 row_charge;
  } cases[] = {{0, 0, 6}, {0, 1, 6}, {9, 1, 6}, {9, 0, 6}, {10, 0, 5}, {10, 1, 5}, {4, 2, 6}, {4, -1, 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "row " << k.row << " column " << k.column);
    const Cell cell{k.row, k.column, 0, 3, 1};
    const harness::Setup s = cell_setup(cell);
    harness::checked_run(kCell, s);
    // Any other byte of the record is 0x80 or more, a kind that prints nothing, so one print
    // proves the offset.
    ASSERT_EQ(prints().size(), 1u) << "the kind read from its own byte";
    EXPECT_EQ(prints()[0].r[0], 0x51FC80u);
    EXPECT_EQ(prints()[0].r[1], static_cast<u32>(cell_x(k.column)));
    EXPECT_EQ(prints()[0].r[2], static_cast<u32>(kY + 22));
    const u64 own = harness::own_cycles(kCell, kCell, kCellEnd, s).own;
    EXPECT_EQ(own, column_charge(k.column) + 3 + k.row_charge + 2 + 2 + 6 + 8 + 2 + 2);
  }
}

}  // namespace
