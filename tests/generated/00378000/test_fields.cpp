// The field cursor and field values of the settings record in unit 0x378000
// (compiled with the harness probes, so that the field getter and setter and
// the unmarked row fill run real). Unit 0x37C000 and every other unit are
// recording stubs; the side blocks' counts (0x37D4F8) are scripted. The field
// access table, the row table, the value counts, the adjusters' table and the
// row count are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace settings_fixture;
using L = kit::UnitInfo<0x378000>;

constexpr u32 kCursorStep = 0x37A5C8, kValueStep = 0x37A6D0, kSideRange = 0x37A970, kPairRange = 0x37AA68,
              kRowStep = 0x37AAF8, kRowSwitch = 0x37ABB8, kFamilyEnd = 0x37ABF0;
constexpr u32 kR = sr::kRecord;
constexpr u32 kRequest = 0x374CD8, kCursorShown = 0x3E08D0, kCount = 0x37D4F8, kRestart = 0x37FB30,
              kGetter = 0x3794A0;
constexpr u32 kBlkA = 0x101000, kBlkB = 0x101400;  // side blocks: side numbers 2 and 3
// The adjusters the fixture's table gives fields 0-15.
constexpr u32 kAdjusters[sr::kFields] = {0x37A77C, 0x37A7AC, 0x37A81C, 0x37A77C, 0x37A83C, 0x37A854,
                                         0x37A77C, 0x37A77C, 0x37A77C, 0x37A854, 0x37A7CC, 0x37A77C,
                                         0x37A77C, 0x37A77C, 0x37A77C, 0x37A77C};
// The value counts of fields 0-15.
constexpr u32 kCounts[sr::kFields] = {4, 5, 6, 7, 2, 2, 9, 10, 11, 2, 30, 3, 3, 3, 3, 3};

// Rows: their column lists (the fields under the cursor) and cursor ranges.
Row row(u32 n, std::vector<u32> columns, i8 first, i8 end) {
  Row r{{}, std::move(columns), first, end};
  for (u32 i = 0; i < sr::kFields; ++i) r.values[i] = i == 0 ? n : 0x10 * n + i;  // field 0: the row itself
  return r;
}
const Row kRowsFixture[sr::kRows] = {
    row(0, {0, 3, 1, 9, 20}, 0, 5),
    row(1, {4, 5, 10, 2}, 1, 4),
    row(2, {6}, 0, 1),
    row(3, {7, 8}, -1, 2),
};

class Fields : public UnitTest<0x378000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kR - 0x200), 0, 0x400);
    place_field_table();
    place_rows(kRowsFixture);
    for (u32 i = 0; i < sr::kFields; ++i) {
      wr32(sr::kAdjusterTable + 4 * i, kAdjusters[i]);
      wr32(sr::kValueCounts + 4 * i, kCounts[i]);
    }
    wr16(sr::kRowCount, sr::kRows);
  }
};

struct Rec {
  u8 row = 0;
  i8 cursor = 0;
  u16 held = 0, pressed = 0, repeat = 0;
  std::vector<std::pair<u32, u8>> fields = {};  // field, value (of the current row)
  u8 side_a = 2, side_b = 3;
};

void place_record(const Rec& r) {
  std::memset(ram(kR), 0, sr::kRecordBytes);
  *ram(kR + sr::kSideA) = r.side_a;
  *ram(kR + sr::kSideB) = r.side_b;
  wr16(kR + sr::kHeld, r.held);
  wr16(kR + sr::kPressed, r.pressed);
  wr16(kR + sr::kRepeat, r.repeat);
  *ram(kR + sr::kCursor) = static_cast<u8>(r.cursor);
  *ram(kR + sr::kCurrentRow) = r.row;
  for (const auto& [f, v] : r.fields) *ram(kR + sr::field_offset(f, r.row)) = v;
  wr16(kBlkA + 0x1E, 2);
  wr16(kBlkB + 0x1E, 3);
}
u8 field(u32 f, u32 row) { return *ram(kR + sr::field_offset(f, row)); }

harness::Setup setup(const Rec& r, u64 count = 5) {
  return marked(
      [r, count](EeContext& c) {
        place_record(r);
        harness::script(kCount, {.v0 = count, .f0 = 0, .writes = {}});
        c.gpr[a0].lo = kR;
        c.gpr[a1].lo = kBlkA;
        c.gpr[a2].lo = kBlkB;
      },
      // A field index of 16 and up reaches address 0.
      {{kR, sr::kRecordBytes}, {0, 1}}, {{ram(kR), sr::kRecordBytes}, {ram(0), 16}});
}


// ---- the row switch and the row step --------------------------------------------------------

TEST_F(Fields, RowSwitchClearsTheCursorFillsAndRestartsSideA) {
  for (const u8 side_a : {u8{6}, u8{0x86}}) {
  SCOPED_TRACE(int(side_a));
  const harness::Setup s = marked(
      [side_a](EeContext& c) {
        place_record({.row = 1, .cursor = 3, .side_a = side_a});
        *ram(kR + sr::kMarks + 16 * 2 + 4) = 1;  // field 4 of row 2 marked: kept
        c.gpr[a0].lo = kR;
        c.gpr[a1].lo = 2;
      },
      {{kR, sr::kRecordBytes}}, {{ram(kR), sr::kRecordBytes}});
  const harness::Outcome o = harness::checked_run(kRowSwitch, s);
  EXPECT_EQ(*ram(kR + sr::kCursor), 0u);
  EXPECT_EQ(field(6, 2), 0x26u);  // row 2's values, unmarked fields
  EXPECT_EQ(field(4, 2), 0u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRequest, kRestart}));
  EXPECT_EQ(o.calls[0].a[0], 0x7043u);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(o.calls[1].a[0], side_a);  // zero-extended
  EXPECT_EQ(o.calls[1].depth, 0u);  // a jump
  EXPECT_EQ(harness::own_cycles(kRowSwitch, kRowSwitch, kFamilyEnd, s).own, 6u + 3u + 5u);
  }
}

TEST_F(Fields, RowStepNeedsBothHeldBitsAndWraps) {
  const struct {
    const char* what;
    u8 row;
    u16 held, pressed;
    i16 rows;
    u8 want;
    u64 own;  // the step's own cycles
  } cases[] = {
      {"no held bits", 1, 0, 4, 4, 1, 37},
      {"only bit 1", 1, 1, 4, 4, 1, 37},
      {"only bit 2", 1, 2, 8, 4, 1, 37},
      {"back", 1, 3, 4, 4, 0, 47},
      {"on", 1, 0x8003, 8, 4, 2, 47},
      {"bit 4 over bit 8", 2, 3, 0xC, 4, 1, 47},
      {"back from row 0 wraps to the last", 0, 3, 4, 4, 3, 47},
      {"on from the last wraps to 0", 3, 3, 8, 4, 0, 47},
      {"a row at the count reads as 0", 3, 3, 0, 3, 0, 47},
      {"+4 with bit 15 set: back", 1, 3, 0x8004, 4, 0, 47},
      // The count is signed: row 2 is not below -4, so it reads as 0.
      {"a count of -4", 1, 3, 8, -4, 0, 47},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = setup({.row = k.row, .held = k.held, .pressed = k.pressed});
    auto base = s.init;
    s.init = [base, &k](EeContext& c) {
      base(c);
      wr16(sr::kRowCount, static_cast<u16>(k.rows));
    };
    const harness::Outcome o = harness::checked_run(kRowStep, s);
    EXPECT_EQ(*ram(kR + sr::kCurrentRow), k.want);
    const bool changed = k.want != k.row;
    EXPECT_EQ(o.ctx.gpr[v0].lo, changed ? 1u : 0u);
    EXPECT_EQ(unit_test::call_targets(o), changed ? (std::vector<u32>{kRequest, kRestart}) : std::vector<u32>{});
    if (changed) {
      EXPECT_EQ(*ram(kR + sr::kCursor), 0u);
    }
    EXPECT_EQ(harness::own_cycles(kRowStep, kRowStep, kRowSwitch, s).own, k.own);
  }
}

// ---- the cursor step --------------------------------------------------------------------------

TEST_F(Fields, CursorStepWrapsOverTheRowsRange) {
  const struct {
    const char* what;
    u8 row;
    i8 cursor;
    u16 repeat;
    i8 want;
  } cases[] = {
      {"back inside", 0, 2, 0x1000, 1},
      {"on inside", 0, 2, 0x4000, 3},
      {"back below the lowest to the highest", 0, 0, 0x1000, 4},
      {"on above the highest to the lowest", 0, 4, 0x4000, 0},
      {"back wins over on", 1, 2, 0x5000, 1},
      {"a negative lowest", 3, -1, 0x1000, 1},
      {"row 1's lowest 1", 1, 1, 0x1000, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup({.row = k.row, .cursor = k.cursor, .repeat = k.repeat});
    const harness::Outcome o = harness::checked_run(kCursorStep, s);
    EXPECT_EQ(static_cast<i8>(*ram(kR + sr::kCursor)), k.want);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRequest, kCursorShown}));
    EXPECT_EQ(o.calls[0].a[0], 3u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.calls[1].a[0], sx(0xFFFFFFFFu));
    EXPECT_EQ(o.calls[1].depth, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The head to the low-bound test 33, the high bound 3 when that test
    // fails, the change test 3, the call 2, the restores and the jump 7.
    const bool low = k.repeat & 0x1000 ? k.cursor - 1 < kRowsFixture[k.row].first : false;
    EXPECT_EQ(harness::own_cycles(kCursorStep, kCursorStep, kValueStep, s).own, 33u + (low ? 0u : 3u) + 3u + 2u + 7u);
  }
}

// Row -1 (a current row byte of 0xFF) has its entry 12 bytes below the row
// table: a first byte of -2 and an end byte of 0xFF, so its highest cursor is
// -2. On from 0 passes it (signed) and wraps to the lowest, -2; +6 has bit 15
// set beside 0x4000.
constexpr u32 kRowM1Columns = 0x100404;  // row -1's column list
void place_row_below() {
  wr32(sr::kRowTable - 12, kValueLists + 0x100);
  wr32(sr::kRowTable - 8, kRowM1Columns);
  *ram(sr::kRowTable - 4) = 0xFE;
  *ram(sr::kRowTable - 3) = 0xFF;
  wr32(kRowM1Columns - 4, 0xFFFFFFF0u);  // cursor -1: a field index of -16
  wr32(kRowM1Columns, 1);
}

TEST_F(Fields, CursorStepOfRowMinusOne) {
  harness::Setup s = setup({.row = 0xFF, .cursor = 0, .repeat = 0xC000});
  s.init = [base = s.init](EeContext& c) {
    base(c);
    place_row_below();
  };
  const harness::Outcome o = harness::checked_run(kCursorStep, s);
  EXPECT_EQ(static_cast<i8>(*ram(kR + sr::kCursor)), -2);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRequest, kCursorShown}));
  EXPECT_EQ(harness::own_cycles(kCursorStep, kCursorStep, kValueStep, s).own, 33u + 3u + 3u + 2u + 7u);
}

TEST_F(Fields, CursorStillAsksTheRowStepThenTheValueStep) {
  // Unmoved, the row step switches row 0 to 1: v0 = 1, no value step.
  harness::Outcome o = harness::checked_run(kCursorStep, setup({.row = 0, .cursor = 1, .held = 3, .pressed = 8}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(*ram(kR + sr::kCurrentRow), 1u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRequest, kRestart}));
  // Unmoved and no row step: the value step on the field under the cursor
  // (index 20, no adjuster): stored back unchanged, nothing follows.
  o = harness::checked_run(kCursorStep, setup({.row = 0, .cursor = 4}));
  EXPECT_EQ(*ram(kR + sr::kCursor), 4u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// ---- the value step ---------------------------------------------------------------------------

struct ValueCase {
  const char* what;
  Rec rec;
  u8 want;                 // the field under the cursor after the step
  std::vector<u32> calls;  // targets
  u64 count = 5;           // 0x37D4F8's answer
};

void expect_value(const ValueCase& k, u32 f) {
  SCOPED_TRACE(k.what);
  const harness::Outcome o = harness::checked_run(kValueStep, setup(k.rec, k.count));
  EXPECT_EQ(field(f, k.rec.row), k.want);
  EXPECT_EQ(unit_test::call_targets(o), k.calls);
  for (const auto& c : o.calls)
    if (c.target == kRequest) {
      EXPECT_EQ(c.a[0], c.depth == 0 ? 4u : 0x7043u);
      EXPECT_EQ(c.a[1], 0u);
    }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Fields, ValueStepAdjustsWrapsAndStores) {
  // Row 0: the cursor on field 3 (7 values, adjuster 0x37A77C) or field 1
  // (5 values, 0x37A7AC); row 1 on fields 4, 5 (2 values: 0x37A83C and
  // 0x37A854) and 2 (0x37A81C).
  const std::vector<u32> stored = {kRequest};
  const ValueCase row0[] = {
      {"0x8000 steps down", {.cursor = 1, .pressed = 0x8000, .fields = {{3, 4}}}, 3, stored},
      {"0x2040 steps up", {.cursor = 1, .pressed = 0x0040, .fields = {{3, 4}}}, 5, stored},
      {"neither: unchanged", {.cursor = 1, .pressed = 0x0100, .fields = {{3, 4}}}, 4, {}},
      {"below 0 to the highest", {.cursor = 1, .pressed = 0x8000, .fields = {{3, 0}}}, 6, stored},
      {"above the highest to 0", {.cursor = 1, .pressed = 0x2000, .fields = {{3, 6}}}, 0, stored},
      {"0x5000 held: the adjusted value discarded", {.cursor = 1, .held = 0x1000, .pressed = 0x2000, .fields = {{3, 2}}},
       2, {}},
      {"+6's 0x8000 steps down", {.cursor = 2, .repeat = 0x8000, .fields = {{1, 2}}}, 1, stored},
      {"+6 clear: +4's 0x2040 up", {.cursor = 2, .pressed = 0x2000, .fields = {{1, 4}}}, 0, stored},
      {"+6 clear, +4 clear", {.cursor = 2, .fields = {{1, 3}}}, 3, {}},
      {"an index above 15: unchanged", {.cursor = 4, .pressed = 0x8000}, 0, {}},
  };
  for (const auto& k : row0) expect_value(k, k.rec.cursor == 2 ? 1 : 3);
  const ValueCase row1[] = {
      {"0xA040 toggles bit 0", {.row = 1, .cursor = 0, .pressed = 0x8000, .fields = {{4, 0}}}, 1, stored},
      {"0xA040 clear: kept", {.row = 1, .cursor = 0, .pressed = 0x0004, .fields = {{4, 1}}}, 1, {}},
  };
  for (const auto& k : row1) expect_value(k, 4);
  const ValueCase row1b[] = {
      {"0x40 toggles", {.row = 1, .cursor = 1, .pressed = 0x0040, .fields = {{5, 1}}}, 0, stored},
      {"0x40 clear: kept", {.row = 1, .cursor = 1, .pressed = 0x2000, .fields = {{5, 1}}}, 1, {}},
  };
  for (const auto& k : row1b) expect_value(k, 5);
  const ValueCase row1c[] = {
      {"field 2: +6's 0x8000 steps down", {.row = 1, .cursor = 3, .repeat = 0x8000, .fields = {{2, 3}}}, 2, stored},
      {"field 2: +6 clear, +4's 0x40 up", {.row = 1, .cursor = 3, .pressed = 0x0040, .fields = {{2, 3}}}, 4, stored},
      {"field 2: up from the highest to 0", {.row = 1, .cursor = 3, .pressed = 0x2000, .fields = {{2, 5}}}, 0, stored},
  };
  for (const auto& k : row1c) expect_value(k, 2);
  // The value step's own charges for field 3 stepping up.
  EXPECT_EQ(harness::own_cycles(kValueStep, kValueStep, kSideRange,
                                setup({.cursor = 1, .pressed = 0x0040, .fields = {{3, 4}}}))
                .own,
            80u);
}

// Row -1, cursor -1: the column word before row -1's list, -16, is no
// field below 16 unsigned: read and stored back through address 0, nothing
// follows.
TEST_F(Fields, ValueStepOfRowMinusOneCursorMinusOne) {
  harness::Setup s = setup({.row = 0xFF, .cursor = -1, .pressed = 0x8000});
  s.init = [base = s.init](EeContext& c) {
    base(c);
    place_row_below();
    *ram(0) = 0x3C;
  };
  const harness::Outcome o = harness::checked_run(kValueStep, s);
  EXPECT_EQ(*ram(0), 0x3Cu);
  EXPECT_EQ(static_cast<i8>(*ram(kR + sr::kCursor)), -1);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Fields, ValueStepOfTheRowAndOfFieldNine) {
  // Row 0's cursor 0 is field 0 (the row, 4 values): row 0 to row 1
  // through the row switch.
  const harness::Outcome o = harness::checked_run(kValueStep, setup({.row = 0, .cursor = 0, .pressed = 0x40}));
  EXPECT_EQ(*ram(kR + sr::kCurrentRow), 1u);
  EXPECT_EQ(*ram(kR + sr::kCursor), 0u);
  EXPECT_EQ(field(5, 1), 0x15u);  // row 1's fill
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kRequest, kRestart}));
  EXPECT_EQ(o.calls[0].a[0], 0x7043u);
  // Field 9 (2 values, toggled by 0x40) changed: field 10 is bounded by the
  // block field 9 now names (1: side block B's count, 5 here, so 0-5), then
  // request 4.
  const harness::Outcome n = harness::checked_run(
      kValueStep, setup({.row = 0, .cursor = 3, .pressed = 0x40, .fields = {{9, 0}, {10, 9}}}));
  EXPECT_EQ(field(9, 0), 1u);
  EXPECT_EQ(field(10, 0), 0u);
  EXPECT_EQ(unit_test::call_targets(n), (std::vector<u32>{kCount, kRequest}));
  EXPECT_EQ(n.calls[0].a[0], kBlkB);
  EXPECT_EQ(n.calls[1].a[0], 4u);
  EXPECT_EQ(n.calls[1].depth, 0u);
}

TEST_F(Fields, FieldTenAdjusterTakesItsRangeFromTheBlock) {
  // Row 1's cursor 2 is field 10 (adjuster 0x37A7CC): field 9 = 0 bounds by
  // side block A's count - 1, field 9 = 1 by block B's count (1 meaning 0).
  const struct {
    const char* what;
    u8 f9, f10;
    u16 pressed, repeat;
    u64 count;
    u8 want;
    u32 block;
  } cases[] = {
      {"A: 0 down to count - 1", 0, 0, 0, 0x8000, 5, 4, kBlkA},
      {"A: count - 1 up to 0", 0, 4, 0x2000, 0, 5, 0, kBlkA},
      {"B: 0 down to the count", 1, 0, 0, 0x8000, 5, 5, kBlkB},
      {"B: a count of 1 forces 0", 1, 0, 0x2000, 0, 1, 0, kBlkB},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kValueStep, setup({.row = 1, .cursor = 2, .pressed = k.pressed, .repeat = k.repeat, .fields = {{9, k.f9}, {10, k.f10}}},
              k.count));
    EXPECT_EQ(field(10, 1), k.want);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kCount);
    EXPECT_EQ(o.calls[0].a[0], k.block);
  }
}

// ---- field 10's range for a side block ---------------------------------------------------------

TEST_F(Fields, SideRangesKeepFieldTen) {
  const struct {
    const char* what;
    u32 routine;
    u8 f9, f10;
    u32 block;  // a0 (the pair routine: a0 = A, a1 = B)
    u64 count;
    u8 want;
    std::vector<u32> calls;
    u8 side_a = 2, side_b = 3;  // R+0, R+1
    u16 half = 0;               // the block's +0x1E when not 0
  } cases[] = {
      {"side A, above the count - 1", kSideRange, 0, 7, kBlkA, 5, 0, {kCount}},
      {"side A, inside", kSideRange, 0, 3, kBlkA, 5, 3, {kCount}},
      {"field 9 = 0, block not side A", kSideRange, 0, 7, kBlkB, 5, 7, {}},
      {"side B, a count of 1 forces 0", kSideRange, 1, 7, kBlkB, 1, 0, {kCount}},
      {"side B, count 5 keeps 5", kSideRange, 1, 5, kBlkB, 5, 5, {kCount}},
      {"field 9 = 1, block not side B", kSideRange, 1, 7, kBlkA, 5, 7, {}},
      {"pair, field 9 = 0: A's count - 1", kPairRange, 0, 0xFF, kBlkA, 5, 4, {kCount}},
      {"pair, field 9 = 1: B's count", kPairRange, 1, 6, kBlkA, 5, 0, {kCount}},
      {"pair, B's count of 1 forces 0", kPairRange, 1, 1, kBlkA, 1, 0, {kCount}},
      {"side A, a value of -16 to the count - 1", kSideRange, 0, 0xF0, kBlkA, 5, 4, {kCount}},
      {"side B, a value of -16 to the count", kSideRange, 1, 0xF0, kBlkB, 5, 5, {kCount}},
      // The side bytes are unsigned: 0x80 is not a block's -128.
      {"side A 0x80 is not a block side of -128", kSideRange, 0, 7, kBlkA, 5, 7, {}, 0x80, 3, 0xFF80},
      {"side B 0x80 is not a block side of -128", kSideRange, 1, 7, kBlkB, 5, 7, {}, 2, 0x80, 0xFF80},
      {"side A 0x80 is a block side of 0x80", kSideRange, 0, 7, kBlkA, 5, 0, {kCount}, 0x80, 3, 0x0080},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s =
        setup({.row = 2, .fields = {{9, k.f9}, {10, k.f10}}, .side_a = k.side_a, .side_b = k.side_b}, k.count);
    auto base = s.init;
    s.init = [base, &k](EeContext& c) {
      base(c);
      if (k.half) wr16(k.block + 0x1E, k.half);
      c.gpr[a0].lo = k.block;
      c.gpr[a1].lo = kBlkB;
    };
    const harness::Outcome o = harness::checked_run(k.routine, s);
    EXPECT_EQ(field(10, 2), k.want);
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    if (!o.calls.empty()) {
      EXPECT_EQ(o.calls[0].a[0], k.routine == kPairRange ? (k.f9 ? kBlkB : kBlkA) : k.block);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // Own charges: side A's path 39, the pair's A path 30 and B path 31.
  const auto own = [](u32 routine, u8 f9, u32 end) {
    harness::Setup s = setup({.row = 2, .fields = {{9, f9}, {10, 1}}});
    auto base = s.init;
    s.init = [base](EeContext& c) {
      base(c);
      c.gpr[a0].lo = kBlkA;
      c.gpr[a1].lo = kBlkB;
    };
    return harness::own_cycles(routine, routine, end, s).own;
  };
  EXPECT_EQ(own(kSideRange, 0, kPairRange), 39u);
  EXPECT_EQ(own(kPairRange, 0, kRowStep), 30u);
  EXPECT_EQ(own(kPairRange, 1, kRowStep), 31u);
}

// A table word naming no entry leaves through the dispatcher.
TEST_F(Fields, AnAdjusterWordWithoutAnEntryReportsTheMiss) {
  harness::Setup s = setup({.row = 0, .cursor = 1, .fields = {{3, 1}}});
  auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    wr32(sr::kAdjusterTable + 4 * 3, 0x37A780);
  };
  const harness::Outcome o = halting_run::run(kValueStep, s, "missing code at 0x0037A780 (ra 0x0037A754)");
  EXPECT_TRUE(o.calls.empty());
  // No code for 0x37ABF0-0x37AE87.
  EXPECT_TRUE(harness::no_code_at({0x37ABF0, 0x37AD00, 0x37AE84}));
}

TEST_F(Fields, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup({.row = 0, .cursor = 1, .fields = {{3, 1}}});
  auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    sweep_frame(c, 0x90);
    c.gpr[s3].lo = kR;
    const u32 at_ = harness::sweep_address();
    c.gpr[s0].lo = at_ < kValueStep ? kR : 1;  // the record, else a value or a row
    if (at_ == kRowSwitch) c.gpr[a1].lo = 1;   // the new row
    c.gpr[s2].lo = kR;
    c.gpr[s1].lo = kBlkA;
    c.gpr[s6].lo = kBlkA;
    c.gpr[s7].lo = kBlkB;
    c.gpr[s5].lo = 3;
    c.gpr[s4].lo = 12;
    for (u32 r : {v0, v1, a3, t0, t1, t2}) c.gpr[r].lo = 0;
  };
  s.frame = 0x90;
  s.max_dispatches = 500;
  const std::vector<u32> mine = harness::entries_in<L>({{kCursorStep, kFamilyEnd}});
  EXPECT_EQ(mine.size() - 1, 41u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
