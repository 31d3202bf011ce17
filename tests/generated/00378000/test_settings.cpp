// The settings record of unit 0x378000 (compiled here with the harness
// probes): its field access through the guest jump table, the current-row
// getter and setter, the row fills, the initialisation and the flag pairs.
// Unit 0x37C000 and the rest are recording stubs; the unit's own routines
// not written yet report the missing-code halt. The jump table, the row
// table and the mode table are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace settings_fixture;
using L = kit::UnitInfo<0x378000>;

constexpr u32 kInit = 0x3790D8, kFillRow = 0x379338, kFillUnmarked = 0x3793C0, kSetCurrent = 0x379468,
              kGetCurrent = 0x3794A0, kAccess = 0x3794D8;
constexpr u32 kR = sr::kRecord;
constexpr u32 kModeTarget = 0x37C0A8;  // the fixture's word 1 of the mode table
constexpr u8 kFill = 0xA5;

const Spans kRecordWrites = {{kR, sr::kRecordBytes}};
const Spans kPairWrites = {{sr::kPairA, 16}};

void clear_fixtures() {
  std::memset(ram(kR - 0x200), kFill, 0x400);
  std::memset(ram(0), 0, 16);
  std::memset(ram(kValueLists), 0, 0x400);
}

class Settings : public UnitTest<0x378000, 0x37C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    clear_fixtures();
    place_field_table();
  }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return marked(std::move(init), std::move(writes), {{ram(kR - 0x200), 0x400}, {ram(0), 16}});
  }
};

// ---- field access --------------------------------------------------------------------

TEST_F(Settings, FieldAccessReachesEachFieldThroughTheTable) {
  for (u32 index = 0; index < sr::kFields; ++index) {
    for (u32 row : {0u, 3u}) {
      for (u64 t0v : {u64{1}, u64{0}, u64{2}}) {
        SCOPED_TRACE(testing::Message() << "field " << index << " row " << row << " t0 " << t0v);
        numbered_record();
        std::vector<u8> before(ram(kR), ram(kR) + sr::kRecordBytes);
        const u32 field_at = kR + sr::field_offset(index, row);
        // Only the low byte is stored; the value read back is signed.
        const u64 value = 0xFFFF12F0u + index;
        const harness::Outcome o = harness::checked_run(kAccess, setup(
                                                                      [&](EeContext& c) {
                                                                        c.gpr[a0].lo = kR;
                                                                        c.gpr[a1].lo = row;
                                                                        c.gpr[a2].lo = index;
                                                                        c.gpr[a3].lo = value;
                                                                        c.gpr[t0].lo = t0v;
                                                                      },
                                                                      {{field_at, 1}}));
        if (t0v == 1) before[field_at - kR] = static_cast<u8>(value);
        EXPECT_EQ(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), before);
        EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i8>(before[field_at - kR]))));
        EXPECT_EQ(o.ctx.gpr[a0].lo, field_at);
        EXPECT_EQ(o.ctx.gpr[t1].lo, kR);
        EXPECT_EQ(o.cycles, access_charge(index, t0v));
        EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, t1, at, a1, a2, a3, t0, sp, gp, ra}));
        if (HasFailure()) return;
      }
    }
  }
}

// Index 16 or more (unsigned: a negative one too) leaves the address 0.
TEST_F(Settings, FieldAccessOutOfRangeUsesAddressZero) {
  const struct {
    u64 index, t0;
    u8 at_zero, want_zero;
  } cases[] = {{16, 1, 0x11, 0x80}, {16, 0, 0x7F, 0x7F}, {~u64{0}, 1, 0x00, 0x80}, {0x7FFF, 0, 0xFE, 0xFE}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "index " << k.index << " t0 " << k.t0);
    numbered_record();
    *ram(0) = k.at_zero;
    std::vector<u8> before(ram(kR), ram(kR) + sr::kRecordBytes);
    const auto& kk = k;
    const harness::Outcome o = harness::checked_run(kAccess, setup(
                                                                  [&kk](EeContext& c) {
                                                                    c.gpr[a0].lo = kR;
                                                                    c.gpr[a1].lo = 2;
                                                                    c.gpr[a2].lo = kk.index;
                                                                    c.gpr[a3].lo = 0x180;
                                                                    c.gpr[t0].lo = kk.t0;
                                                                  },
                                                                  {{0, 1}}));
    EXPECT_EQ(*ram(0), k.want_zero);
    EXPECT_EQ(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), before);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i8>(k.want_zero))));
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
    EXPECT_EQ(o.cycles, access_charge(k.index, k.t0));
  }
}

// ---- the current row -------------------------------------------------------------------

// The record with current row `row`, before each run of every mode.
void numbered_record_at_row(u8 row) {
  numbered_record();
  *ram(kR + sr::kCurrentRow) = row;
}

TEST_F(Settings, CurrentRowGetterAndSetter) {
  // Field 3 of row 2.
  harness::Outcome o = harness::checked_run(kGetCurrent, setup(
                                                             [](EeContext& c) {
                                                               numbered_record_at_row(2);
                                                               c.gpr[a0].lo = 3;
                                                             },
                                                             {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i8>(*ram(kR + sr::field_offset(3, 2))))));
  EXPECT_EQ(o.ctx.gpr[a0].lo, kR + sr::field_offset(3, 2));
  EXPECT_EQ(o.ctx.gpr[a1].lo, 2u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 3u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[t0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.cycles, kCurrentFrame + access_charge(3, 0));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, t1, at, sp, gp, ra}));

  // Field 0 is the current row itself: setting it moves later accesses.
  o = harness::checked_run(kSetCurrent, setup(
                                            [](EeContext& c) {
                                              numbered_record_at_row(2);
                                              c.gpr[a0].lo = 0;
                                              c.gpr[a1].lo = 0x103;
                                            },
                                            {{kR + sr::kCurrentRow, 1}}));
  EXPECT_EQ(*ram(kR + sr::kCurrentRow), 3u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 2u);  // the row read before the store
  EXPECT_EQ(o.ctx.gpr[a3].lo, 0x103u);
  EXPECT_EQ(o.ctx.gpr[t0].lo, 1u);
  EXPECT_EQ(o.cycles, kCurrentFrame + access_charge(0, 1));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, t1, at, sp, gp, ra}));

  const u32 field1 = kR + sr::field_offset(1, 3);
  o = harness::checked_run(kSetCurrent, setup(
                                            [](EeContext& c) {
                                              numbered_record_at_row(3);
                                              c.gpr[a0].lo = 1;
                                              c.gpr[a1].lo = 0xC8;
                                            },
                                            {{field1, 1}}));
  EXPECT_EQ(*ram(field1), 0xC8u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFC8u));
  // A negative current row reaches below the row's fields, unchecked.
  o = harness::checked_run(kGetCurrent, setup(
                                            [](EeContext& c) {
                                              numbered_record_at_row(0xFF);
                                              c.gpr[a0].lo = 1;
                                            },
                                            {}));
  EXPECT_EQ(o.ctx.gpr[a0].lo, kR + sr::kCurrentRow);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFFu));
  // The setter reads the row signed too: field 1 of row -1 is the current
  // row byte itself.
  const std::vector<u8> before = [] {
    numbered_record_at_row(0xFF);
    return std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes);
  }();
  o = harness::checked_run(kSetCurrent, setup(
                                            [](EeContext& c) {
                                              numbered_record_at_row(0xFF);
                                              c.gpr[a0].lo = 1;
                                              c.gpr[a1].lo = 0x15C;
                                            },
                                            {{kR + sr::kCurrentRow, 1}}));
  std::vector<u8> want = before;
  want[sr::kCurrentRow] = 0x5C;
  EXPECT_EQ(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), want);
  EXPECT_EQ(o.ctx.gpr[a0].lo, kR + sr::kCurrentRow);
  EXPECT_EQ(o.ctx.gpr[a1].lo, sx(0xFFFFFFFFu));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5Cu);
  EXPECT_EQ(o.cycles, kCurrentFrame + access_charge(1, 1));
}

// ---- the row fills -------------------------------------------------------------------------

Row fixture_row(u32 n, std::vector<u32> columns, i8 first, i8 end) {
  Row r{{}, std::move(columns), first, end};
  for (u32 i = 0; i < sr::kFields; ++i) r.values[i] = 0x3000u * n + 0x71u * i + 0xFF00u;  // low bytes matter
  return r;
}

const Row kRows[sr::kRows] = {
    fixture_row(0, {0, 3, 15, 7}, 0, 3),  // columns 0, 3, 15
    fixture_row(1, {9, 2, 4}, 1, 3),      // columns 2, 4
    fixture_row(2, {5, 6}, 1, 1),         // end not above first: none
    fixture_row(3, {5, 6}, 2, -1),        // end below first (signed): none
};

// As kRows, but row 3 runs from a signed first byte of -2 (0xFE) to 2: its
// first two columns are the two words before its list (kBelowColumns).
const Row kRowsFromBelow[sr::kRows] = {kRows[0], kRows[1], kRows[2], fixture_row(3, {5, 6}, -2, 2)};
constexpr u32 kBelowColumns[2] = {11, 13};

// The record's bytes after the row's fields were filled (all, or where unmarked).
std::vector<u8> filled(std::vector<u8> rec, u32 n, const std::vector<bool>& only) {
  for (u32 i = 0; i < sr::kFields; ++i)
    if (only.empty() || only[i]) rec[sr::field_offset(i, n)] = static_cast<u8>(kRows[n].values[i]);
  return rec;
}

TEST_F(Settings, RowFillsWriteTheRowsValues) {
  place_rows(kRows);
  for (const bool unmarked : {false, true}) {
    for (u32 n : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << (unmarked ? "unmarked" : "all") << " row " << n);
      numbered_record();
      // Marks of row n: every third column set, and one in the next row.
      std::vector<bool> only;
      for (u32 i = 0; i < sr::kFields; ++i) {
        *ram(kR + sr::kMarks + 16 * n + i) = i % 3 == 0 ? static_cast<u8>(0x80 + i) : 0;
        if (unmarked) only.push_back(i % 3 != 0);
      }
      *ram(kR + sr::kMarks + 16 * (n + 1) + 1) = 1;
      const std::vector<u8> want = filled(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), n, only);
      const u32 nn = n;
      const harness::Outcome o = harness::checked_run(unmarked ? kFillUnmarked : kFillRow, setup(
                                                                                             [nn](EeContext& c) {
                                                                                               c.gpr[a0].lo = kR;
                                                                                               c.gpr[a1].lo = nn;
                                                                                             },
                                                                                             kRecordWrites));
      EXPECT_EQ(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), want);
      u64 cycles = 0;
      for (u32 i = 0; i < sr::kFields; ++i) {
        if (!unmarked) cycles += 7 + access_charge(i, 1) + 4;
        else cycles += 5 + (only[i] ? 5 + access_charge(i, 1) : 0) + 4;
      }
      cycles += unmarked ? 20 + 8 : 16 + 7;
      EXPECT_EQ(o.cycles, cycles);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, at, sp, gp, ra}));
      if (HasFailure()) return;
    }
  }
}

// Row -1 (a row the routines take as given): its entry 12 bytes below the
// row table, its fields 1-8 one byte below row 0's (field 1's the current
// row byte), its marks the 16 bytes before row 0's. Each field goes in turn,
// so a later store or mark read sees the earlier ones.
TEST_F(Settings, RowFillsOfRowMinusOne) {
  place_rows(kRows);
  constexpr u32 kValuesM1 = kValueLists + 0x100;
  wr32(sr::kRowTable - 12, kValuesM1);
  for (u32 i = 0; i < sr::kFields; ++i) wr32(kValuesM1 + 4 * i, 0xA500u + 0x11u * i + (i % 2 ? 0x80u : 0u));
  for (const bool unmarked : {false, true}) {
    SCOPED_TRACE(unmarked ? "unmarked" : "all");
    // Before each run (the unmarked fill changes marks it reads): row -1's
    // marks every other one clear.
    const auto before = [] {
      numbered_record();
      for (u32 i = 0; i < sr::kFields; i += 2) *ram(kR + sr::kMarks - 16 + i) = 0;
    };
    before();
    std::vector<u8> want(ram(kR), ram(kR) + sr::kRecordBytes);
    u64 cycles = unmarked ? 20 + 8 : 16 + 7;
    for (u32 i = 0; i < sr::kFields; ++i) {
      const bool fill = !unmarked || want[sr::kMarks - 16 + i] == 0;
      if (fill) want[sr::field_offset(i, 0xFFFFFFFFu)] = static_cast<u8>(rd32(kValuesM1 + 4 * i));
      cycles += unmarked ? 5 + (fill ? 5 + access_charge(i, 1) : 0) + 4 : 7 + access_charge(i, 1) + 4;
    }
    const harness::Outcome o = harness::checked_run(unmarked ? kFillUnmarked : kFillRow, setup(
                                                                                           [before](EeContext& c) {
                                                                                             before();
                                                                                             c.gpr[a0].lo = kR;
                                                                                             c.gpr[a1].lo = sx(0xFFFFFFFFu);
                                                                                           },
                                                                                           kRecordWrites));
    EXPECT_EQ(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), want);
    EXPECT_EQ(o.cycles, cycles);
  }
}

// ---- initialisation ----------------------------------------------------------------------

constexpr u32 kSiteAfterUnit = 0x379308;  // the return point after the call into 0x37BC60

// What init writes, with the rows of the fixture: each byte of the record a
// description names, the mark matrix and the row fields.
std::vector<u8> initialised(std::vector<u8> rec, u8 side, const Row (&rows)[sr::kRows]) {
  for (u32 off : {0x02, 0x04, 0x06, 0x0A, 0x0C, 0x8E, 0x90})
    rec[off] = rec[off + 1] = 0;
  for (u32 off = 0x10; off < 0x18; ++off) rec[off] = 0;
  for (u32 off = 0x18; off < 0x30; ++off) rec[off] = 0;
  for (u32 off = 0x30; off < 0x38; ++off) rec[off] = 0;
  for (u32 off : {0x08, 0x09, 0x8C, 0x8D, 0x92, 0x93, 0x94, 0x95, 0x9C}) rec[off] = 0;
  rec[0x00] = side;
  rec[0x01] = static_cast<u8>((side + 1) & 1);
  std::memcpy(&rec[0x98], &sr::kFilledBy, 4);
  for (u32 n = 0; n < sr::kRows; ++n) rec = filled(rec, n, {});
  rec[sr::kCurrentRow] = 0;
  for (u32 i = 0; i < 64; ++i) rec[sr::kMarks + i] = 0;
  for (u32 n = 0; n < sr::kRows; ++n)
    for (i32 k = rows[n].first; k < rows[n].end; ++k)
      rec[sr::kMarks + 16 * n + rd32(kColumnLists + 0x40 * n + 4 * static_cast<u32>(k))] = 1;
  return rec;
}

// Through the marker ring's clear (0x37BC60, run real) and on out through
// word 1 of the mode table.
TEST_F(Settings, InitFillsTheRecordAndTheMarkerRing) {
  wr32(sr::kModeTable + 4, kModeTarget);
  for (const bool below : {false, true}) {
  const Row(&rows)[sr::kRows] = below ? kRowsFromBelow : kRows;
  place_rows(rows);
  for (u32 i = 0; i < 2; ++i) wr32(kColumnLists + 0x40 * 3 - 8 + 4 * i, kBelowColumns[i]);
  for (const u8 side : {u8{0}, u8{1}, u8{0xFF}}) {
    SCOPED_TRACE(testing::Message() << "side byte " << int(side) << (below ? ", row 3 from -2" : ""));
    numbered_record();
    std::memset(ram(sr::kPairA), 0x5A, 16);
    *ram(kGp + sr::kSideByteGp) = side;
    std::vector<u8> want = initialised(std::vector<u8>(ram(kR), ram(kR) + sr::kRecordBytes), side, rows);
    want[sr::kMarkerIndex] = 0;
    for (u32 i = 0; i < sr::kMarkerCount; ++i)
      for (u32 off = 0; off < 8; ++off) want[sr::kMarkerSlots + sr::kMarkerBytes * i + off] = off == 0 ? 5 : 0;
    harness::Setup s = setup([](EeContext&) {}, kRecordWrites + kPairWrites);
    s.memory.push_back({ram(sr::kPairA), 16});
    const harness::Outcome o = harness::checked_run(kInit, s);
    const std::vector<u8> got(ram(kR), ram(kR) + sr::kRecordBytes);
    for (u32 i = 0; i < sr::kRecordBytes; ++i) EXPECT_EQ(got[i], want[i]) << "record +0x" << std::hex << i;
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(*ram(sr::kPairA + i), 0u) << "pairs +" << i;
    const std::vector<u32> targets = {0x37D890, 0x37FA50, 0x37D870, 0x37C000, 0x37EA08, 0x37EF60, kModeTarget};
    ASSERT_EQ(o.calls.size(), targets.size());
    for (u32 i = 0; i < targets.size(); ++i) {
      EXPECT_EQ(o.calls[i].target, targets[i]);
      EXPECT_EQ(o.calls[i].depth, i + 1 == targets.size() ? 0u : 1u);
    }
    // Up to the call into 0x37BC60: the clears and loops, four row fills and
    // the marking of five columns over the rows; then the ring's clear (38)
    // and the closing blocks (12).
    u64 fills = 0;
    for (u32 i = 0; i < sr::kFields; ++i) fills += 7 + access_charge(i, 1) + 4;
    fills += 16 + 7;
    u64 marking = 10;
    for (const Row& r : rows) marking += 16 + 9 * static_cast<u64>(std::max(0, r.end - r.first));
    const u64 clears = 7 + 19 + 2 * 6 + 16 + 2 * 5 + 20 + 1 + 4 * 6 + 4 + 4 * (2 + 16 * 6 + 4);
    // The last calls' blocks, the pair clear (7) run real among them.
    EXPECT_EQ(o.cycles, clears + 4 * fills + marking + 3 + 2 + 7 + 2 + 2 + 38 + 12);
    if (HasFailure()) return;
  }
  }
}

// From the return point after the mode step's call: the last two calls, the
// frame released and the jump through word 1 of the mode table at the
// routine's own depth, with the scratch values it leaves.
TEST_F(Settings, InitLeavesThroughTheModeTable) {
  constexpr u64 kS0 = 0x5050505050505050ull, kS2 = 0x5252525252525252ull, kS1 = 0x5151515151515151ull;
  wr32(sr::kModeTable + 4, kModeTarget);
  for (const u8 side1 : {u8{0}, u8{1}, u8{0x80}}) {
    *ram(kR + 1) = side1;
    const u32 frame = kSp - 0x40;
    const harness::Setup s{.init = from_marked(frame, kGp,
                                               [frame](EeContext& c) {
                                                 c.gpr[s1].lo = kR;
                                                 wr64(frame + 0x00, kS0);
                                                 wr64(frame + 0x10, kS1);
                                                 wr64(frame + 0x20, kS2);
                                                 wr64(frame + 0x30, 0x1000);
                                               }),
                           .memory = {{ram(kR - 0x200), 0x400}},
                           .frame = 0x40};
    const harness::Outcome o = harness::checked_run(kSiteAfterUnit, s);
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].target, 0x37EA08u);
    EXPECT_EQ(o.calls[1].target, 0x37EF60u);
    EXPECT_EQ(o.calls[2].target, kModeTarget);
    EXPECT_EQ(o.calls[2].depth, 0u);  // a jump: the routine's own depth
    EXPECT_EQ(o.calls[2].a[0], side1);
    EXPECT_EQ(o.calls[2].a[1], 1u);
    EXPECT_EQ(o.calls[2].a[2], 2u);
    EXPECT_EQ(o.calls[2].a[3], side1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[at].lo, kModeTarget);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
    EXPECT_EQ(o.ctx.gpr[s1].lo, kS1);
    EXPECT_EQ(o.ctx.gpr[s2].lo, kS2);
    EXPECT_EQ(o.cycles, 2u + 2u + 8u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, s0, s1, s2, sp, gp, ra}));
  }
}

// ---- the flag pairs ------------------------------------------------------------------------

TEST_F(Settings, FlagPairRoutines) {
  constexpr u32 kA = sr::kPairA, kB = sr::kPairB;
  constexpr u32 kWords[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};  // A.active, A.value, B...
  enum Effect { none, clear, set };
  const struct {
    const char* what;
    u32 routine;
    u8 mode;
    u64 v0;
    Effect effect;
    u32 pair, value;  // for set
    u64 cycles;
    bool v1_written, a0_written;
  } cases[] = {
      {"clear", 0x3795B8, 7, kA, clear, 0, 0, 7, false, false},
      {"A active, mode 7", 0x3795D8, 7, kWords[0], none, 0, 0, 8, true, true},
      {"A active, mode 6", 0x3795D8, 6, 0, none, 0, 0, 7, true, true},
      {"A active, mode 0x87", 0x3795D8, 0x87, 0, none, 0, 0, 7, true, true},
      {"B active, mode 7", 0x379600, 7, kWords[2], none, 0, 0, 8, true, true},
      {"B active, mode 0", 0x379600, 0, 0, none, 0, 0, 7, true, true},
      {"A value", 0x379628, 0, kWords[1], none, 0, 0, 3, true, false},
      {"record byte 0", 0x379638, 0, 0xE3, none, 0, 0, 3, false, false},
      {"B value", 0x379648, 0, kWords[3], none, 0, 0, 3, true, false},
      {"A on", 0x379658, 0, 0x430000, set, kA, 1, 6, true, true},
      {"B on", 0x379670, 0, 0x430000, set, kB, 1, 6, true, true},
      {"A off", 0x379688, 0, 0x430000, set, kA, 0, 6, true, true},
      {"B off", 0x3796A0, 0, 0x430000, set, kB, 0, 6, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (u32 i = 0; i < 4; ++i) wr32(kA + 4 * i, kWords[i]);
    *ram(sr::kModeByte) = k.mode;
    *ram(kR) = 0xE3;
    const harness::Outcome o = harness::checked_run(k.routine, setup([](EeContext&) {}, kPairWrites));
    u32 want[4] = {kWords[0], kWords[1], kWords[2], kWords[3]};
    if (k.effect == clear) std::fill(want, want + 4, 0u);
    if (k.effect == set) {
      want[(k.pair - kA) / 4] = 1;
      want[(k.pair - kA) / 4 + 1] = k.value;
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kA + 4 * i), want[i]) << "word " << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    if (k.routine == 0x3795D8 || k.routine == 0x379600) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 7u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x430000u);
    }
    if (k.routine == 0x379628 || k.routine == 0x379648) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x430000u);
    }
    if (k.effect == set) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.pair);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    if (!k.v1_written) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, harness::register_mark(v1));
    }
    if (!k.a0_written) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, harness::register_mark(a0));
    }
  }
}

// ---- the entry sweep ---------------------------------------------------------------------

TEST_F(Settings, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kInit, 0x3796B8}});
  EXPECT_EQ(mine.size() - 1, 141u - 88u + 1u);
  EXPECT_EQ(mine[1], 88u);
  place_rows(kRows);
  wr32(sr::kModeTable + 4, kModeTarget);
  // Registers that keep each loop and fill inside the record: the loops'
  // counters at 0, the record and its marks where each routine keeps them,
  // and every frame slot (ra among them) holding 0x1000.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         const u32 at_ = harness::sweep_address();
                         sweep_frame(c, 0x60);
                         c.gpr[gp].lo = kGp;
                         c.gpr[s0].lo = 0;
                         c.gpr[s1].lo = kR;
                         c.gpr[s2].lo = kR + sr::kMarks;
                         c.gpr[s3].lo = kR;
                         c.gpr[s4].lo = 1;
                         c.gpr[a0].lo = at_ == 0x379230 ? 0 : kR + 0x30;
                         c.gpr[a1].lo = at_ == 0x379140 ? kR + 0x10 : 1;
                         c.gpr[a2].lo = 0;
                         c.gpr[a3].lo = 0;
                         c.gpr[t0].lo = 2;
                         c.gpr[t1].lo = at_ == 0x3792A8 ? kColumnLists : kR;
                         c.gpr[t2].lo = kR + sr::kMarks;
                         c.gpr[t3].lo = 1;
                         c.gpr[t4].lo = sr::kRowTable;
                         c.gpr[t5].lo = 12;
                         c.gpr[t6].lo = sr::kRowTable + 4;
                         c.gpr[v1].lo = 0;
                         if (at_ >= kFillRow && at_ < kFillUnmarked) c.gpr[s2].lo = 1;  // the row
                         if (at_ >= kFillUnmarked && at_ < kSetCurrent) c.gpr[s0].lo = kValueLists;
                       },
                   .memory = {{ram(kR - 0x200), 0x400}},
                   .max_dispatches = 1000,
                   .writes = kRecordWrites + kPairWrites + Spans{{0, 1}},
                   .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// Every entry outside the written routines still answers as a miss at its
// own address (the slot records, their geometry and all from the settings
// record on are written: none is left).
TEST_F(Settings, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x378000, kInit}, {kInit, 0x37C000}});
  EXPECT_EQ(unit_test::expect_misses_outside<L>(mine), L::count - (mine.size() - 1));
}

}  // namespace
