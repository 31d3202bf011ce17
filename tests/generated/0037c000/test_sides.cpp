// The side flags, the field snapshot, the side-block tests and the step-list
// recording of unit 0x37C000, with the settings routines of unit 0x378000
// they call (both compiled with the harness probes). Units 0x368000 and
// 0x374000 are recording stubs; the units' own routines not written yet
// (0x37EF50, the epilogue at 0x37EAEC) report the missing-code halt. The
// class table, the cell rows, the side blocks and the descriptors are game
// data: fixtures.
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
namespace sd = step_records;
using L = kit::UnitInfo<0x37C000>;

// Guest addresses of the routines under test. The tests enter them by address through
// harness::checked_run, so each constant must be an exact entry. One snapshot test enters at
// 0x37C0C8 instead, which lies inside the routine at kSnapshot.
constexpr u32 kClear = 0x37C000, kOnA = 0x37C018, kOnB = 0x37C038, kTestA = 0x37C058, kTestB = 0x37C080,
              kSnapshot = 0x37C0A8, kDescriptors = 0x37C168, kSidePass = 0x37C1B8, kClassify = 0x37C370,
              kClearRecord = 0x37C478, kRecordInput = 0x37C560;
constexpr u32 kR = sr::kRecord;
constexpr u32 kB0 = sd::kSideBlock0, kB1 = sd::kSideBlock1;
// This record, the descriptors and the class lists all lie in the 0x1000 bytes at 0x100000 that
// SetUp clears, so a test that does not fill them reads zeros there.
constexpr u32 kSnapshotRecord = 0x100800;
// The descriptors are 0x40 bytes apart. The tests write no further than +0x2D in either, so
// filling one cannot spill into the other.
constexpr u32 kP0 = 0x100900, kP1 = 0x100940;  // the fixture's descriptors
// The first list starts here and the classify test puts a second one 0x40 bytes on, so the first
// has room for sixteen words.
constexpr u32 kLists = 0x100A00;               // the fixture's class lists

// Each test gets guest memory with the flags, side blocks, scratch area and step lists at zero.
// Tests then place only the data their routine reads, and enter the routine by its address.
class Sides : public UnitTest<0x378000, 0x37C000, 0x368000, 0x374000> {
 protected:
  // The base fixture is set up before any guest memory is touched, and the field table goes in
  // after the clears. The 0x200 bytes cleared per side block cover every offset the tests use, the
  // highest being the half at +0x10C.
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(sd::kSideFlags), 0, 12);
    std::memset(ram(kB0), 0, 0x200);
    std::memset(ram(kB1), 0, 0x200);
    std::memset(ram(0x100000), 0, 0x1000);
    std::memset(ram(sd::kStepLists), 0, 4 * sd::kStepListBytes);
    place_field_table();
  }
  // The flags, the snapshot record and the settings record are marked for every run made through
  // here. The writes argument names the guest ranges a routine may change; a test that passes an
  // empty list, such as the side pass, expects none to change.
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return marked(std::move(init), std::move(writes),
                  {{ram(sd::kSideFlags), 12}, {ram(kSnapshotRecord), 16}, {ram(kR), sr::kRecordBytes}});
  }
};

// ---- the side flags -------------------------------------------------------------------

TEST_F(Sides, SideFlagsSetClearAndTest) {
  // Indices of three consecutive words at kSideFlags. The enable word gates both tests: with {0,
  // 5, 5} each side answers 0 although its own word is set.
  constexpr u32 kEnable = 0, kA = 1, kB = 2;
  const struct {
    const char* what;
    u32 routine;
    u32 before[3];
    // Turning one side on also turns the other off: from {0, 0, 9} side A on gives {1, 1, 0}. For
    // the two testing routines this equals before, which proves that they only read.
    u32 after[3];
    // For the testing routines this is the answer, brought down to 0 or 1 whatever the flag holds:
    // 0x100 and 0xFFFFFFFF both give 1. For the clearing and setting routines it is just the value
    // left in the register.
    u64 v0;
    // A test with the enable word at zero leaves early and costs 7 instead of 9, so the charge
    // shows which path ran.
    u64 cycles;
  } cases[] = {
      {"clear", kClear, {5, 6, 7}, {0, 0, 0}, 0x8A0000, 6},
      {"side A on", kOnA, {0, 0, 9}, {1, 1, 0}, 0x8A0000, 7},
      {"side B on", kOnB, {0, 9, 0}, {1, 0, 1}, 0x8A0000, 7},
      {"A set", kTestA, {1, 0x100, 0}, {1, 0x100, 0}, 1, 9},
      {"A clear", kTestA, {1, 0, 5}, {1, 0, 5}, 0, 9},
      {"A negative is set", kTestA, {1, 0xFFFFFFFFu, 0}, {1, 0xFFFFFFFFu, 0}, 1, 9},
      {"A, enable off", kTestA, {0, 5, 5}, {0, 5, 5}, 0, 7},
      {"B set", kTestB, {0x80000000u, 0, 0x80000000u}, {0x80000000u, 0, 0x80000000u}, 1, 9},
      {"B clear", kTestB, {2, 5, 0}, {2, 5, 0}, 0, 9},
      {"B, enable off", kTestB, {0, 5, 5}, {0, 5, 5}, 0, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto& kk = k;
    const harness::Outcome o = harness::checked_run(k.routine, setup(
                                                                   [&kk](EeContext&) {
                                                                     for (u32 i = 0; i < 3; ++i)
                                                                       wr32(sd::kSideFlags + 4 * i, kk.before[i]);
                                                                   },
                                                                   {{sd::kSideFlags, 12}}));
    // All three words are compared, including those a routine should leave alone, so a store to
    // the wrong side shows up here.
    for (u32 i : {kEnable, kA, kB}) EXPECT_EQ(rd32(sd::kSideFlags + 4 * i), k.after[i]) << "word " << i;
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.routine == kClear) {
      // The scratch registers are checked too, since a later routine entered midway could depend
      // on them. Registers not named in the registers_kept list must come back unchanged.
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kSideFlags);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
    } else if (k.routine == kOnA || k.routine == kOnB) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, sd::kSideFlags);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    } else {
      // The answer is in a0 as well as v0, and v1 still holds the address of the flags.
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.v0);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kSideFlags);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  }
}

// ---- the field snapshot ---------------------------------------------------------------

// From the start: the snapshot record is the menu record 0x37EF50 gives.
TEST_F(Sides, SnapshotFillsTheMenuRecord) {
  constexpr u32 kMenu = sequence_record::kMenuRecord;
  // This run goes through the real call for the record's address, so the result lands in the menu
  // record and not in kSnapshotRecord. The marked ranges differ for that reason, and setup() is
  // not used.
  const harness::Outcome o = harness::checked_run(
      kSnapshot, marked(
                     [](EeContext&) {
                       numbered_record();
                       *ram(kR + sr::kCurrentRow) = 2;
                       // The fill makes untouched bytes visible: the first four must still read
                       // 0xEE afterwards, and only the twelve from +4 may change.
                       std::memset(ram(kMenu), 0xEE, 16);
                     },
                     {{kMenu + 4, 12}}, {{ram(kMenu), 16}, {ram(kR), sr::kRecordBytes}}));
  EXPECT_EQ(*ram(kMenu + 4), 2u);
  // Samples of the copy: field 3 of row 2 goes to +6 and byte 1 of the settings record to +0xF.
  // The next test checks every byte.
  EXPECT_EQ(*ram(kMenu + 6), *ram(kR + sr::field_offset(3, 2)));
  EXPECT_EQ(*ram(kMenu + 0xF), *ram(kR + 1));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(*ram(kMenu + i), 0xEEu);
  // Each of the nine fields is fetched by its own getter call, so the expected charge sums one
  // frame and one access per field.
  u64 getters = 0;
  for (u32 f : {0, 3, 5, 6, 7, 4, 8, 9, 10}) getters += kCurrentFrame + access_charge(f, 0);
  // The head to the call 8, the menu record's address 3, the rest as from
  // the return point.
  EXPECT_EQ(o.cycles, 8 + 3 + 3 + 5 + 7 * 3 + 11 + getters);
}

// From the return point with the record's address: nine fields of the
// current row through the real getter, the cursor and the side indices.
TEST_F(Sides, SnapshotCopiesTheFieldsOfTheCurrentRow) {
  // Three different patterns, so that an epilogue restoring a register from the wrong slot is
  // caught.
  constexpr u64 kS0 = 0x5050505050505050ull, kS1 = 0x5151515151515151ull, kS2 = 0x5252525252525252ull;
  for (const u8 row : {u8{1}, u8{3}}) {
    SCOPED_TRACE(testing::Message() << "row " << int(row));
    // Entry is past the prologue, so the 0x40-byte frame must already exist below kSp. The
    // routine's end releases it, and sp is then expected back at kSp.
    const u32 frame = kSp - 0x40;
    const harness::Setup s{.init = from_marked(frame,
                                               [frame, row](EeContext& c) {
                                                 numbered_record();
                                                 *ram(kR + sr::kCurrentRow) = row;
                                                 std::memset(ram(kSnapshotRecord), 0xEE, 16);
                                                 // These registers stand as the head and the call
                                                 // would have left them: v0 is the returned record
                                                 // address and s1 the settings record.
                                                 c.gpr[v0].lo = kSnapshotRecord;
                                                 c.gpr[s1].lo = kR;
                                                 c.gpr[s2].lo = 0x430000;
                                                 // The saved registers lie 0x10 apart, s0 lowest and
                                                 // the return address 0x1000 on top. The epilogue
                                                 // loads from these slots, so they must be filled
                                                 // before the run.
                                                 wr64(frame + 0x00, kS0);
                                                 wr64(frame + 0x10, kS1);
                                                 wr64(frame + 0x20, kS2);
                                                 wr64(frame + 0x30, 0x1000);
                                               }),
                           .memory = {{ram(kSnapshotRecord), 16}, {ram(kR), sr::kRecordBytes}},
                           .writes = {{kSnapshotRecord + 4, 12}},
                           .frame = 0x40};
    const harness::Outcome o = harness::checked_run(0x37C0C8, s);
    // Paired by position with the offsets below. The order is not ascending: field 4 comes after
    // field 7 and goes to +0xA. Offset 5 is missing from the offsets because that byte does not
    // come from a field.
    const u32 fields[] = {0, 3, 5, 6, 7, 4, 8, 9, 10};
    const u32 at[] = {4, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD};
    // Field 0 is the row byte itself.
    for (u32 i = 0; i < 9; ++i)
      EXPECT_EQ(*ram(kSnapshotRecord + at[i]), *ram(kR + sr::field_offset(fields[i], row))) << "field " << fields[i];
    EXPECT_EQ(*ram(kSnapshotRecord + 4), row);
    // This byte and the two at +0xE and +0xF come from fixed places in the settings record, so
    // they do not depend on the current row.
    EXPECT_EQ(*ram(kSnapshotRecord + 5), *ram(kR + 0x9C));
    EXPECT_EQ(*ram(kSnapshotRecord + 0xE), *ram(kR + 0));
    EXPECT_EQ(*ram(kSnapshotRecord + 0xF), *ram(kR + 1));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(*ram(kSnapshotRecord + i), 0xEEu);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
    EXPECT_EQ(o.ctx.gpr[s1].lo, kS1);
    EXPECT_EQ(o.ctx.gpr[s2].lo, kS2);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    u64 getters = 0;
    for (u32 f : fields) getters += kCurrentFrame + access_charge(f, 0);
    // The head's 8 and the 3 for the record's address are absent here. The remaining terms are the
    // same as in the run from the start, 40 plus the getters.
    EXPECT_EQ(o.cycles, 3 + 5 + 7 * 3 + 11 + getters);
  }
}

// ---- the descriptor test ----------------------------------------------------------------

TEST_F(Sides, EitherDescriptorOfKindTwoAnswersOne) {
  // Only bits 20 and 21 of each word count, and they must equal 2. In 0xFFEFFFFF bit 21 is set and
  // bit 20 clear, which gives 2, so it matches; 3 << 20 does not, and bits 22 and 19 on their own
  // give 0.
  const struct {
    u32 word0, word1;
    // A match in the first descriptor answers at once for 10. Otherwise the second one is read as
    // well and the charge is 15, whether or not it matches.
    u64 v0, cycles;
  } cases[] = {
      {2u << 20, 0, 1, 10},
      {0xFFCFFFFFu | (2u << 20), 0, 1, 10},  // the other bits do not count
      {3u << 20, 2u << 20, 1, 15},
      {1u << 20, 0xFFEFFFFFu, 1, 15},
      {3u << 20, 1u << 20, 0, 15},
      {0, 0x00100000u | 0x00200000u, 0, 15},
      {1u << 22 | 1u << 19, 0, 0, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.word0 << " " << k.word1);
    // The routine reaches each word through the pointer at +0xC0 of the side block, then +0x24 of
    // the descriptor, so both pointers must be placed for every run.
    wr32(kB0 + 0xC0, kP0);
    wr32(kB1 + 0xC0, kP1);
    wr32(kP0 + 0x24, k.word0);
    wr32(kP1 + 0x24, k.word1);
    const harness::Outcome o = harness::checked_run(kDescriptors, setup([](EeContext&) {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// ---- the side pass ------------------------------------------------------------------------

// One side block as the pass reads it: +0x2A its kind, +0 and +0x1E its
// cell, +0x10C, +0xC4 and the descriptor's bounds.
struct Side {
  // Signed halves: the cases use a kind of -1 and cell halves of -1, which have to be
  // sign-extended before they index the cell rows.
  i16 kind, cell_a, cell_b;
  u32 cell_word;
  i16 tag, h;
  // The bounds are unsigned bytes while h is signed. With bounds 130 and 250 an h of 200 is
  // inside; read as signed bytes both bounds would be negative.
  u8 lo, hi;
};

// Writes one side block, its descriptor's bounds and the cell its halves select. Cells can
// coincide between two sides, so the later call decides the shared word.
void place_side(u32 block, u32 desc, const Side& s) {
  wr16(block + 0x2A, static_cast<u16>(s.kind));
  wr16(block + 0x00, static_cast<u16>(s.cell_a));
  wr16(block + 0x1E, static_cast<u16>(s.cell_b));
  wr16(block + 0x10C, static_cast<u16>(s.tag));
  wr16(block + 0xC4, static_cast<u16>(s.h));
  wr32(block + 0xC0, desc);
  *ram(desc + 0x2C) = s.lo;
  *ram(desc + 0x2D) = s.hi;
  // The cell's offset is 4 + 48a + 96b. Halves (3, 1) give 4 + 144 + 96 = 244, and (-1, 3) give 4
  // - 48 + 288 = 244 too; a negative half wraps in u32 arithmetic and still lands in the table.
  wr32(sd::kCellRows + 4 + 48 * s.cell_a + 96 * s.cell_b, s.cell_word);
}

// Mode 6, a nonzero half at +0x0A or a field 0 other than 2 sends both sides to kBoth. Otherwise
// one side must be of kind 26 and the other of kind 29 with cell word 4, tag 0x1449 and h within
// its bounds, both ends included. Then kOne gets the kind 26 side; in all other cases no call is
// made.
TEST_F(Sides, SidePassTakesTheMirrorCasesOnly) {
  // Both targets lie in the stubbed unit 0x374000, so a call is recorded with its arguments and
  // nothing behind it runs.
  constexpr u32 kBoth = 0x377F58, kOne = 0x377FB8;
  // Side blocks that make the first mirror case: side 0 of kind 26, side 1
  // of kind 29 on a cell of 4, its tag 0x1449 and its h inside its bounds.
  const Side s26{26, 1, 2, 0, 0, 0, 0, 0};
  // Its cell (3, 1) and the (1, 2) of the kind 26 side both come to offset 244, as 4 + 48 + 192 is
  // 244 as well.
  const Side s29{29, 3, 1, 4, 0x1449, 10, 10, 12};
  const struct {
    const char* what;
    u8 mode;
    // The value 0x100 in the second case has a zero low byte, so it shows that the whole half is
    // tested.
    u16 half;
    u8 field0;
    Side side0, side1;
    // In call order; an empty list means the pass must return without calling.
    std::vector<std::pair<u32, u32>> calls;  // target, a0
  } cases[] = {
      {"mode 6", 6, 0, 2, s26, s29, {{kBoth, kB0}, {kBoth, kB1}}},
      {"half set", 7, 0x100, 2, s26, s29, {{kBoth, kB0}, {kBoth, kB1}}},
      {"field 0 not 2", 7, 0, 1, s26, s29, {{kBoth, kB0}, {kBoth, kB1}}},
      {"first mirror, h at the low bound", 7, 0, 2, s26, s29, {{kOne, kB0}}},
      {"first mirror, h at the high bound", 7, 0, 2, s26, {29, 3, 1, 4, 0x1449, 12, 10, 12}, {{kOne, kB0}}},
      {"first mirror, h below", 7, 0, 2, s26, {29, 3, 1, 4, 0x1449, 9, 10, 12}, {}},
      {"first mirror, h above", 7, 0, 2, s26, {29, 3, 1, 4, 0x1449, 13, 10, 12}, {}},
      {"first mirror, bounds above 127", 7, 0, 2, s26, {29, 3, 1, 4, 0x1449, 200, 130, 250}, {{kOne, kB0}}},
      {"first mirror, other tag", 7, 0, 2, s26, {29, 3, 1, 4, 0x144A, 10, 10, 12}, {}},
      {"first mirror, cell not 4", 7, 0, 2, s26, {29, 3, 1, 5, 0x1449, 10, 10, 12}, {}},
      {"first mirror, cell word 0x80000004 is not 4", 7, 0, 2, s26, {29, 3, 1, 0x80000004u, 0x1449, 10, 10, 12}, {}},
      {"first mirror, cell half +0 of -1", 7, 0, 2, s26, {29, -1, 3, 4, 0x1449, 10, 10, 12}, {{kOne, kB0}}},
      {"first mirror, cell half +0x1E of -1", 7, 0, 2, s26, {29, 3, -1, 4, 0x1449, 10, 10, 12}, {{kOne, kB0}}},
      {"second mirror", 7, 0, 2, {29, 2, 0, 4, 0x1449, -1, 0, 0}, {26, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"second mirror in bounds", 7, 0, 2, {29, 2, 0, 4, 0x1449, 5, 0, 5}, {26, 0, 0, 0, 0, 0, 0, 0}, {{kOne, kB1}}},
      {"second mirror, side 1 not 26", 7, 0, 2, {29, 2, 0, 4, 0x1449, 5, 0, 5}, {27, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"first mirror, h of -1 below a low bound of 0", 7, 0, 2, s26, {29, 3, 1, 4, 0x1449, -1, 0, 12}, {}},
      {"second mirror, other tag", 7, 0, 2, {29, 2, 0, 4, 0x144A, 5, 0, 5}, {26, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"second mirror, h above", 7, 0, 2, {29, 2, 0, 4, 0x1449, 6, 0, 5}, {26, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"second mirror, bounds above 127", 7, 0, 2, {29, 2, 0, 4, 0x1449, 200, 130, 250}, {26, 0, 0, 0, 0, 0, 0, 0},
       {{kOne, kB1}}},
      {"second mirror, h below bounds above 127", 7, 0, 2, {29, 2, 0, 4, 0x1449, 129, 130, 250},
       {26, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"second mirror, side 1 of kind -1", 7, 0, 2, {29, 2, 0, 4, 0x1449, 5, 0, 5}, {-1, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"both 29", 7, 0, 2, {29, 2, 0, 4, 0x1449, 5, 0, 5}, s29, {}},
      {"both 26", 7, 0, 2, s26, s26, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Clearing 0x400 bytes covers every cell the cases select, so no word of 4 survives from the
    // case before.
    std::memset(ram(sd::kCellRows), 0, 0x400);
    std::memset(ram(kB0), 0, 0x200);
    std::memset(ram(kB1), 0, 0x200);
    // Side 0 has to be placed first. In the first mirror cases its cell word 0 and side 1's 4 go
    // to the same address, and the other order would leave 0 there and stop the expected call.
    place_side(kB0, kP0, k.side0);
    place_side(kB1, kP1, k.side1);
    *ram(sr::kModeByte) = k.mode;
    wr16(kR + 0x0A, k.half);
    *ram(kR + sr::kCurrentRow) = k.field0;
    const harness::Outcome o = harness::checked_run(kSidePass, setup([](EeContext&) {}, {}));
    // Fatal on a mismatch, because the loop below indexes the recorded calls by the expected
    // count.
    ASSERT_EQ(o.calls.size(), k.calls.size());
    for (size_t i = 0; i < k.calls.size(); ++i) {
      EXPECT_EQ(o.calls[i].target, k.calls[i].first);
      EXPECT_EQ(o.calls[i].a[0], k.calls[i].second);
      // The last is a jump at the routine's own depth; the first of two a call.
      EXPECT_EQ(o.calls[i].depth, i + 1 < k.calls.size() ? 1u : 0u);
    }
    // The stack and the return address must be back at their entry values on every path, also when
    // the pass ends in a jump.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
}

TEST_F(Sides, SidePassCharges) {
  // Mode 6: the mode test, the two calls of the both-sides tail.
  *ram(sr::kModeByte) = 6;
  // Mode 6 is decided before any side block is looked at, so the zeroed blocks from SetUp are
  // enough.
  harness::Outcome o = harness::checked_run(kSidePass, setup([](EeContext&) {}, {}));
  EXPECT_EQ(o.cycles, 6u + 4u + 5u);
  // The first mirror case all the way to its jump: the gates, the real
  // getter, both cell tests and the bound checks.
  place_side(kB0, kP0, {26, 1, 2, 0, 0, 0, 0, 0});
  // Placed after side 0 because both select the same cell and the 4 must be the word that remains.
  place_side(kB1, kP1, {29, 3, 1, 4, 0x1449, 10, 10, 12});
  *ram(sr::kModeByte) = 7;
  *ram(kR + sr::kCurrentRow) = 2;
  wr16(kR + 0x0A, 0);
  o = harness::checked_run(kSidePass, setup([](EeContext&) {}, {}));
  ASSERT_EQ(o.calls.size(), 1u);
  // The getter reads field 0 for the last gate; its cost is taken from the shared charge
  // functions, so the other terms come to 62.
  const u64 getter = kCurrentFrame + access_charge(0, 0);
  // Gates 6 + 4 + 2 and 3 around the getter; the kinds 8; side 0's cell
  // skipped (3), side 1's 14; the mirror tests 5 + 2, the tag 4, the bounds
  // 5 + 3 and the jump 3.
  EXPECT_EQ(o.cycles, 6u + 4u + 2u + getter + 3u + 8u + 3u + 14u + 5u + 2u + 4u + 5u + 3u + 3u);
}

// ---- the class of a side block ---------------------------------------------------------------

TEST_F(Sides, ClassifyAnswersThroughTheSharedEpilogue) {
  // The keyer is in the stubbed unit 0x368000. The test scripts its return value and so chooses
  // the key that is searched for.
  constexpr u32 kKeyer = 0x368260;
  // Class 7's list holds 5, -2 and 0x1234; class 9's list is empty.
  wr32(sd::kClassTable + 0, 7);
  // A table entry is two words, the key and the address of its list. The search covers two
  // entries, and a key in neither costs two misses.
  wr32(sd::kClassTable + 4, kLists);
  wr32(sd::kClassTable + 8, 9);
  wr32(sd::kClassTable + 12, kLists + 0x40);
  // Lists are whole words ended by 0. The entry 0xFFFFFFFE is matched by a half of 0xFFFE, which
  // works only if the half is sign-extended first.
  const u32 list[] = {5, 0xFFFFFFFEu, 0x1234, 0};
  std::memcpy(ram(kLists), list, sizeof list);
  wr32(kLists + 0x40, 0);
  // The call 7 and the search's set-up 10; a key missed 9, found 5; the
  // list's head 6 and 1 into the loop; each compare 3, each next word 3;
  // the jump to the epilogue 2, the epilogue 4.
  constexpr u64 kHead = 7 + 10, kFound = 5 + 6 + 1, kJump = 2, kEpilogue = 4;
  const struct {
    const char* what;
    u64 key;
    u16 h;
    // 0 means no entry has the key, 1 that the value is in the entry's list, and 2 that the entry
    // exists but its list lacks the value. An empty list therefore answers 2.
    u64 v0;
    // Built from the steps above: the value last in the list costs 17 + 12 + 9 + 6 + 2 = 46 and
    // the epilogue brings it to 50. The empty list never enters the loop, so it has no extra 1.
    u64 cycles;
    u16 tag = 0x1449;  // +0x10C, handed to the keyer as a signed half
  } cases[] = {
      {"key in neither entry", 8, 5, 0, kHead + 2 * 9 + kJump},
      {"value first in the list", 7, 5, 1, kHead + kFound + 3 + kJump},
      {"a negative half", 7, 0xFFFE, 1, kHead + kFound + 2 * 3 + 3 + kJump},
      {"value last in the list", 7, 0x1234, 1, kHead + kFound + 3 * 3 + 2 * 3 + kJump},
      {"value not in the list", 7, 0x1235, 2, kHead + kFound + 3 * 3 + 3 * 3 + kJump},
      {"second entry, empty list", 9, 5, 2, kHead + 9 + 5 + 6 + kJump},
      {"a tag with its top bit set", 7, 5, 1, kHead + kFound + 3 + kJump, 0x8449},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Scripted anew in each case, as the key differs from case to case.
    harness::script(kKeyer, {.v0 = k.key, .f0 = 0, .writes = {}});
    // A half with its top bit set; the keyer must receive it in a0 sign-extended, as -16.
    wr16(kB0 + 0x28, 0xFFF0);
    wr16(kB0 + 0x10C, k.tag);
    wr16(kB0 + 0xC4, k.h);
    const harness::Outcome o = harness::checked_run(kClassify, setup([](EeContext& c) { c.gpr[a0].lo = kB0; }, {}));
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kKeyer);
    EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFF0u));
    // For the tag 0x8449 the expected argument is the sign-extended 0xFFFF8449, so a
    // zero-extending load would fail here.
    EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(k.tag)))));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The epilogue restores s0 and ra and releases the frame.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles + kEpilogue);
  }
}

// ---- the step-list record: clear and recording -------------------------------------------------

u32 record_of(u32 n) { return sd::kStepLists + sd::kStepListBytes * n; }

// The routine takes a record number in a0. Record 0 checks the base address and record 2 the
// multiplication by the record size.
TEST_F(Sides, ClearingARecordKeepsItsStepIncrements) {
  for (const u32 n : {0u, 2u}) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    // The fill starts 16 bytes early so that record 0 also has a known byte in front of it. Record
    // 3 is filled too and serves as the neighbour behind record 2.
    std::memset(ram(sd::kStepLists - 16), 0xA5, 4 * sd::kStepListBytes + 16);
    const u32 nn = n;
    const harness::Outcome o = harness::checked_run(
        kClearRecord, setup([nn](EeContext& c) { c.gpr[a0].lo = nn; }, {{record_of(n), sd::kStepListBytes}}));
    for (u32 off = 0; off < sd::kStepListBytes; ++off) {
      // The increments, and the half between the ring's end and list 0.
      const bool kept = (off >= 0x24 && off < sd::kRing) || (off >= 0xA26 && off < sd::kList0);
      // Each byte is either still 0xA5 or exactly 0, so both a missed clear and a clear that runs
      // too far are found at their offset.
      ASSERT_EQ(*ram(record_of(n) + off), kept ? 0xA5u : 0u) << "+0x" << std::hex << off;
    }
    // The neighbours untouched.
    EXPECT_EQ(*ram(record_of(n) - 1), 0xA5u);
    EXPECT_EQ(*ram(record_of(n) + sd::kStepListBytes), 0xA5u);
    // One loop of 512 rounds for the ring and two of 256, each round costing 5, with 40 for what
    // lies around them: 5160 in total.
    EXPECT_EQ(o.cycles, 20u + 512u * 5u + 9u + 256u * 5u + 9u + 256u * 5u + 2u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, record_of(n));
    // The counter left over from the last loop of 256 rounds.
    EXPECT_EQ(o.ctx.gpr[a1].lo, 256u);
  }
}

// An input equal to the previous one after masking raises the count of the current ring entry. A
// different one moves to the next entry and stores the value with a count of 1. A running record
// ignores input altogether.
TEST_F(Sides, RecordingInputIntoTheRing) {
  constexpr u32 n = 1;
  const u32 b = record_of(n);
  // A ring entry is four bytes, the repeat count in the first half and the input value in the
  // second.
  auto ring_count = [b](u32 i) { return rd16(b + sd::kRing + 4 * i); };
  auto ring_value = [b](u32 i) { return rd16(b + sd::kRing + 4 * i + 2); };
  const struct {
    const char* what;
    u32 running;
    u16 previous;
    // Signed, and not always within the 512 entries. The step adds 1 first and corrects
    // afterwards: -7 becomes -6, which is negative and goes to 0x1FF; -1 becomes 0 and stays;
    // 0x1FF and 0x1234 pass the end and go to 0.
    i32 index;
    // The count is unsigned and stops at 0xFFFF instead of wrapping to 0. 0x8000 goes on to
    // 0x8001, so the limit is not a signed one.
    u16 count_there;
    u64 input;
    // After:
    i32 index_after;
    u16 count_after;  // at index_after
    bool new_entry;
    // Reaching the saturated count skips the store and costs 25 instead of 28; the correction of a
    // negative index costs one more than the other new entries.
    u64 cycles;
  } cases[] = {
      {"running: nothing", 1, 0x10, 5, 3, 0x20, 5, 3, false, 11},
      {"a repeat counts", 0, 0x0010, 5, 3, 0x0010, 5, 4, false, 28},
      {"bits outside the mask: a repeat", 0, 0x0010, 5, 3, 0xFFFF0B1B, 5, 4, false, 28},
      {"the count saturates", 0, 0x0010, 5, 0xFFFF, 0x0010, 5, 0xFFFF, false, 25},
      {"a repeat with bit 15 counts", 0, 0x8010, 5, 3, 0x8010, 5, 4, false, 28},
      {"a count of 0x8000 counts on", 0, 0x0010, 5, 0x8000, 0x0010, 5, 0x8001, false, 28},
      {"a new value", 0, 0x0010, 5, 3, 0x0020, 6, 1, true, 31},
      {"the last index wraps to 0", 0, 0x0010, 0x1FF, 3, 0x0020, 0, 1, true, 31},
      {"a negative index goes to the last", 0, 0x0010, -7, 3, 0x0020, 0x1FF, 1, true, 32},
      {"index -1 goes to 0", 0, 0x0010, -1, 3, 0x0020, 0, 1, true, 31},
      {"an index far out wraps to 0", 0, 0x0010, 0x1234, 3, 0x0020, 0, 1, true, 31},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto& kk = k;
    const harness::Outcome o = harness::checked_run(
        kRecordInput, setup(
                          [&kk, b](EeContext& c) {
                            // Cleared inside the initialiser, so ring entries written by the
                            // previous case cannot pass for results of this one.
                            std::memset(ram(b), 0, sd::kStepListBytes);
                            wr32(b, kk.running);
                            wr16(b + 0x22, kk.previous);
                            wr32(b + 0x18, static_cast<u32>(kk.index));
                            wr32(b + 0x1C, 40);
                            // An index outside the ring has no entry to prepare, and writing one
                            // would hit memory outside the ring.
                            if (kk.index >= 0 && kk.index < 0x200) wr16(b + sd::kRing + 4 * kk.index, kk.count_there);
                            c.gpr[a0].lo = n;
                            c.gpr[a1].lo = kk.input;
                          },
                          {{b, sd::kStepListBytes}}));
    // The routine masks the input before comparing: 0xFFFF0B1B comes down to 0x0010 and so counts
    // as a repeat. Bit 15 is inside the mask, as 0x8010 repeats itself.
    const u16 v = static_cast<u16>(k.input & sd::kInputMask);
    EXPECT_EQ(static_cast<i32>(rd32(b + 0x18)), k.index_after);
    EXPECT_EQ(ring_count(static_cast<u32>(k.index_after)), k.count_after);
    if (k.running) {
      // Still the zero from the initialiser: while running, neither the current nor the previous
      // input is stored.
      EXPECT_EQ(rd16(b + 0x20), 0u);
      EXPECT_EQ(rd16(b + 0x22), k.previous);
    } else {
      EXPECT_EQ(rd16(b + 0x20), v);
      // The masked input also becomes the previous one, which is what the next call compares
      // against.
      EXPECT_EQ(rd16(b + 0x22), v);
    }
    // The word at +0x1C counts ring entries started, so a repeat leaves it at 40.
    EXPECT_EQ(rd32(b + 0x1C), k.new_entry ? 41u : 40u);
    if (k.new_entry) {
      EXPECT_EQ(ring_value(static_cast<u32>(k.index_after)), v);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[a3].lo, b);
  }
}

// ---- the entry sweep ---------------------------------------------------------------------------

TEST_F(Sides, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // The range ends at 0x37C620, past the recording routine. The vector has one element more than
  // the entries counted, hence the 1 taken off here and in the last test.
  const std::vector<u32> mine = harness::entries_in<L>({{kClear, 0x37C620}});
  EXPECT_EQ(mine.size() - 1, 30u);
  // Entries in the middle of a routine may load these pointers straight away, so they must lead to
  // mapped fixture memory.
  wr32(kB0 + 0xC0, kP0);
  wr32(kB1 + 0xC0, kP1);
  // Both class entries share the list at kLists, whose first word SetUp left at 0, so a search
  // that reaches it ends at once.
  wr32(sd::kClassTable + 4, kLists);
  wr32(sd::kClassTable + 12, kLists);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // The address of the entry being swept; the registers below depend on it,
                         // since one register has different uses in different routines.
                         const u32 at_ = harness::sweep_address();
                         sweep_frame(c, 0x40);
                         // Entries before the descriptor test belong to the flags and the
                         // snapshot, where s0 is the record being filled; later ones expect a side
                         // block.
                         c.gpr[s0].lo = at_ < kDescriptors ? kSnapshotRecord : kB0;
                         c.gpr[s1].lo = kR;
                         c.gpr[v0].lo = kSnapshotRecord;
                         c.gpr[a0].lo = 1;
                         c.gpr[a1].lo = 0;
                         c.gpr[a2].lo = sd::kStepLists;
                         // The classify loops walk the class table with a3 and a list with t0.
                         // From kClearRecord on, a3 is a position inside record 0 of the step
                         // lists and t0 the number 0x200, so the two groups cannot share values.
                         c.gpr[a3].lo = at_ < kClearRecord ? sd::kClassTable : sd::kStepLists + 0x226;
                         c.gpr[t0].lo = at_ < kClearRecord ? kLists : 0x200;
                         c.gpr[t1].lo = kB0;
                         c.gpr[t3].lo = 0x880000;
                         c.gpr[v1].lo = 0;
                       },
                   .memory = {{ram(sd::kStepLists), 4 * sd::kStepListBytes}},
                   .max_dispatches = 2000,
                   .writes = Spans{{sd::kSideFlags, 12},
                                   {kSnapshotRecord, 16},
                                   {sequence_record::kMenuRecord, 16},
                                   {kR, sr::kRecordBytes},
                                   {sd::kStepLists, 4 * sd::kStepListBytes}},
                   .frame = 0x40};
  // Every entry must come to an end from this state within the dispatch limit; a new routine in
  // the range may need its own register values above.
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// With the routines of the unit's other families.
TEST_F(Sides, TheUnitsOtherEntriesStillMiss) {
  // The range now runs to the end of the unit, so entries of its other routines count as known.
  // Every remaining entry must report a miss, and the number of misses has to match exactly.
  const std::vector<u32> mine = harness::entries_in<L>({{kClear, 0x380000}});
  EXPECT_EQ(unit_test::expect_misses_outside<L>(mine), L::count - (mine.size() - 1));
}

}  // namespace
