// The marker ring of the settings record and the field hand-offs of unit
// 0x378000 (compiled with the harness probes, the field getter among them).
// The clear (0x40FA60), the position set-up (0x35C400), the projection
// (0x39BC08, its point scripted into the frame), the marker output
// (0x3D0548), 0x380420 and the counts (0x37D4F8) are recording stubs of
// their units. The kinds' and selectors' tables and the rows table are
// fixtures.
#include <gtest/gtest.h>

#include <array>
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

constexpr u32 kKindCode = 0x37BC00, kClear = 0x37BC60, kFill = 0x37BC98, kWalk = 0x37BDD8, kField4 = 0x37BEF8,
              kSelector = 0x37BF48, kCountTest = 0x37BFB8;
constexpr u32 kClear8 = 0x40FA60, kPosition = 0x35C400, kProject = 0x39BC08, kMarker = 0x3D0548,
              kCodes = 0x380420, kCount = 0x37D4F8;
constexpr u32 kR = sr::kRecord;
constexpr u32 kBlkR = 0x101000, kBlkQ = 0x102000, kP = 0x104000;
constexpr u32 kLastField4 = kGp + static_cast<u32>(sr::kLastField4Gp);
// The kinds' table: kind k to the (k mod 6)-th target, whose codes are these.
constexpr u32 kKindTargets[6] = {0x37BC28, 0x37BC30, 0x37BC38, 0x37BC40, 0x37BC48, 0x37BC50};
// Indexed by kind modulo 6: kind 3 gives 4, kind 9 again 4, and kind 4 gives 5.
constexpr u64 kKindCodes[6] = {3, 2, 1, 4, 5, 0};
constexpr u32 kSelTargets[5] = {0x37BF78, 0x37BF84, 0x37BF90, 0x37BF98, 0x37BFA4};
constexpr u64 kSelCodes[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {4, 3}};

// A slot as the tests read it: code at +0, countdown at +2, projected x and y at +4 and +6, three
// position words from +8. The index is not limited to the ring, so slot(4) is the first byte after
// it and slot(128) lies past the record.
u32 slot(u32 i) { return kR + sr::kMarkerSlots + sr::kMarkerBytes * i; }

class Markers : public UnitTest<0x378000> {
 protected:
  // The whole record is zeroed, so a test sets just the bytes it needs. The two tables hold code
  // addresses inside the unit that the routines jump through; without them a listed kind or
  // selector would have no valid target.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kR), 0, sr::kRecordBytes);
    place_field_table();
    for (u32 k = 0; k < 10; ++k) wr32(sr::kKindTable + 4 * k, kKindTargets[k % 6]);
    for (u32 k = 0; k < 5; ++k) wr32(sr::kSelectorTable + 4 * k, kSelTargets[k]);
  }
};


// Kinds from 10 up, all ones included, take the default code 5. Kind 4 yields 5 through the table
// as well, so the cycle counts, 13 against 6, tell the two paths apart.
TEST_F(Markers, KindCodesThroughTheTable) {
  for (u64 kind : {u64{0}, u64{1}, u64{2}, u64{3}, u64{4}, u64{5}, u64{6}, u64{9}, u64{10}, u64{0xFFFFFFFFFFFFFFFF}}) {
    SCOPED_TRACE(kind);
    const harness::Outcome o =
        harness::checked_run(kKindCode, marked([kind](EeContext& c) { c.gpr[a0].lo = kind; }, {}, {}));
    const bool listed = kind < 10;
    EXPECT_EQ(o.ctx.gpr[v0].lo, listed ? kKindCodes[kind % 6] : 5u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, o.ctx.gpr[v0].lo);
    EXPECT_EQ(o.cycles, listed ? 13u : 6u);
  }
}

// Bytes still at 0xEE show what the clear does not touch: the 12 position bytes of a slot and the
// byte after the fourth slot. The code and the halves at +2 to +6 are reset, and the index goes to
// 0.
TEST_F(Markers, ClearSetsCodeFiveAndKeepsThePositions) {
  const harness::Outcome o = harness::checked_run(kClear, marked(
                                                              [](EeContext& c) {
                                                                for (u32 i = 0; i < 0x60; ++i) *ram(kR + 0x38 + i) = 0xEE;
                                                                c.gpr[a0].lo = kR;
                                                              },
                                                              {{kR, sr::kRecordBytes}}, {{ram(kR), sr::kRecordBytes}}));
  EXPECT_EQ(*ram(kR + sr::kMarkerIndex), 0u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd16(slot(i)), 5u);
    for (u32 off = 2; off < 8; off += 2) EXPECT_EQ(rd16(slot(i) + off), 0u);
    for (u32 off = 8; off < 20; off += 4) EXPECT_EQ(rd32(slot(i) + off), 0xEEEEEEEEu);
  }
  EXPECT_EQ(*ram(slot(4)), 0xEEu);
  EXPECT_EQ(o.cycles, 4u + 4u * 8u + 2u);
}

struct FillCase {
  const char* what;
  u8 flag, level, kind, index;
  // Expected:
  int slot;  // -1: no marker
  // One up when a marker was written, 0 when that would pass 3, and unchanged when none was
  // written.
  u8 index_after;
  bool row;  // the position from Q's row
  // Compared with the run's total cycles; 0 leaves them unchecked.
  u64 own;
  u16 q_half = 3;  // Q's +0x3B4, the index of its row word
  i32 q_row = 2;
};

// A fill clears 8 bytes on the frame, hands the chosen position to kPosition and has kProject
// write a point at frame + 0x10, from which the slot's +4 and +6 come. A clear flag in Q stops it
// before the first call.
TEST_F(Markers, FillTakesTheNextSlot) {
  const FillCase cases[] = {
      {"Q's flag clear: nothing", 0, 0, 0, 1, -1, 1, false, 22},
      {"a kind of 10: code 5, no marker", 1, 0, 10, 1, -1, 1, false, 0},
      {"kind 3 into slot 1, R's position", 1, 23, 3, 1, 1, 2, false, 0},
      {"descriptor level 24: Q's row", 1, 24, 0, 0, 0, 1, true, 0},
      {"Q's half -1 names row -1: its words 80 bytes lower", 1, 24, 0, 0, 0, 1, true, 0, 0xFFFF, -1},
      {"index 3: slot 3, then 0", 1, 0, 2, 3, 3, 0, false, 0},
      {"index 5: slot 5 written, then 0", 1, 0, 2, 5, 5, 0, false, 0},
      {"index 0x80 is unsigned: slot 128 written, then 0", 1, 0, 2, 0x80, 128, 0, false, 0},
  };
  const u32 frame = kSp - 0x90;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = marked(
        [&k, frame](EeContext& c) {
          std::memset(ram(kR), 0, sr::kRecordBytes);
          *ram(kR + sr::kMarkerIndex) = k.index;
          *ram(kBlkQ + 0x12F) = k.flag;
          wr16(kBlkQ + 0x3B4, k.q_half);
          // The signed conversion has to come before the multiply: 0xFFFF becomes -1 and the
          // address wraps to 4 bytes below the table, instead of 4 * 65535 bytes above its start.
          wr32(sr::kRowWords + 4 * static_cast<u32>(static_cast<i16>(k.q_half)), static_cast<u32>(k.q_row));
          for (u32 w = 0; w < 3; ++w) {
            wr32(kBlkQ + 0x668 + 4 * w, 0x500 + w);  // row 0's, where an unsigned read would land
            // Rows are 80 bytes apart: row 2's words start at Q + 160 + 0x668 = +0x708, row -1's
            // at Q - 80 + 0x668 = +0x618.
            wr32(kBlkQ + 80 * static_cast<u32>(k.q_row) + 0x668 + 4 * w, 0x900 + w);
          }
          // The level is reached through a pointer: R's +0xC0 holds the descriptor's address, and
          // the level is the byte at +0x28 there.
          wr32(kBlkR + 0xC0, kP);
          *ram(kP + 0x28) = k.level;
          *ram(kBlkR + 0xD4) = k.kind;
          for (u32 w = 0; w < 3; ++w) wr32(kBlkR + 0x19C + 4 * w, 0x700 + w);
          // Two little-endian halves: 0x1234 for x and 0xFFFE for y.
          harness::script(kProject, {.v0 = 0, .f0 = 0, .writes = {{ram(frame + 0x10), {0x34, 0x12, 0xFE, 0xFF}}}});
          c.gpr[a0].lo = kR;
          c.gpr[a1].lo = kBlkR;
          c.gpr[a2].lo = kBlkQ;
        },
        // Slot 128, where an index byte of 0x80 points, past the record.
        {{kR, sr::kRecordBytes}, {slot(128), sr::kMarkerBytes}},
        {{ram(kR), sr::kRecordBytes}, {ram(slot(128)), sr::kMarkerBytes}});
    const harness::Outcome o = harness::checked_run(kFill, s);
    EXPECT_EQ(*ram(kR + sr::kMarkerIndex), k.index_after);
    const u32 base = k.row ? 0x900 : 0x700;
    if (k.slot < 0) {
      // A written marker would have 64 at +2, so zeroes there in slots 0 to 5 show that none was
      // stored in them.
      for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd16(slot(i) + 2), 0u) << i;
      if (!k.flag) {
        EXPECT_TRUE(o.calls.empty());
      }
    } else {
      const u32 e = slot(static_cast<u32>(k.slot));
      EXPECT_EQ(rd16(e), kKindCodes[k.kind % 6]);
      // A new marker starts with a countdown of 64, which the walk then lowers by one per visit.
      EXPECT_EQ(rd16(e + 2), 64u);
      EXPECT_EQ(rd16(e + 4), 0x1234u);
      EXPECT_EQ(rd16(e + 6), 0xFFFEu);
      for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(e + 8 + 4 * w), base + w);
      ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kClear8, kPosition, kProject}));
      EXPECT_EQ(o.calls[0].a[0], frame);
      EXPECT_EQ(o.calls[0].a[1], 0u);
      EXPECT_EQ(o.calls[0].a[2], 8u);
      for (u32 w = 0; w < 3; ++w) EXPECT_EQ(o.calls[1].a[w], base + w);
      EXPECT_EQ(o.calls[2].a[0], frame);
      EXPECT_EQ(o.calls[2].a[1], frame + 0x10);
    }
    if (k.own) {
      EXPECT_EQ(o.cycles, k.own);
    }
  }
}

struct WalkSlot {
  u16 code, countdown, y;
};
// One walk's outcome with two extracts in call order: the marker outputs, and the first word of
// each position handed to kPosition, which tells the slots apart.
struct Walked {
  harness::Outcome o;
  std::vector<harness::StubCall> shown;
  std::vector<u64> positions;
};

// The walk over four slots (their +4 halves marked) with the index byte and the projected x.
Walked walk(u8 index, const std::array<WalkSlot, 4>& slots, u16 x) {
  const u32 frame = kSp - 0xB0;
  const harness::Setup s = marked(
      [index, slots, x, frame](EeContext& c) {
        std::memset(ram(kR), 0, sr::kRecordBytes);
        *ram(kR + sr::kMarkerIndex) = index;
        for (u32 i = 0; i < 4; ++i) {
          wr16(slot(i), slots[i].code);
          wr16(slot(i) + 2, slots[i].countdown);
          // Marks in a half the walk must not use: the x sent to the marker output comes from the
          // projection, and these values must survive the run.
          wr16(slot(i) + 4, static_cast<u16>(0x4000 + i));
          wr16(slot(i) + 6, slots[i].y);
          // Word 0 is 0x100 times the slot number, so a recorded position names its slot: 0x200 is
          // slot 2.
          for (u32 w = 0; w < 3; ++w) wr32(slot(i) + 8 + 4 * w, 0x100 * i + w);
        }
        // The same point answers each projection. Its y is 0, so a y taken from the projection
        // would not match the slots' own +6 values.
        harness::script(kProject, {.v0 = 0,
                                   .f0 = 0,
                                   .writes = {{ram(frame + 0x10),
                                               {static_cast<u8>(x), static_cast<u8>(x >> 8), 0, 0}}}});
        c.gpr[a0].lo = kR;
      },
      {{kR, sr::kRecordBytes}}, {{ram(kR), sr::kRecordBytes}});
  Walked w{harness::checked_run(kWalk, s), {}, {}};
  for (const auto& c : w.o.calls) {
    if (c.target == kMarker) w.shown.push_back(c);
    if (c.target == kPosition) w.positions.push_back(c.a[0]);
  }
  return w;
}

TEST_F(Markers, WalkVisitsTheLiveSlotsOldestFirst) {
  // Countdowns by slot; the index byte names the newest (2): slots 3, 0, 1, 2.
  const Walked w = walk(2, {{{10, 33, 200}, {11, 0, 201}, {12, 1, 202}, {13, 32, 203}}}, 300);
  const harness::Outcome& o = w.o;
  const std::vector<harness::StubCall>& shown = w.shown;
  const std::vector<u64>& positions = w.positions;
  // Slot 3 (32: 128), slot 0 (33: 128), slot 2 (1: 4); slot 1 is empty.
  ASSERT_EQ(shown.size(), 3u);
  const u32 order[3] = {3, 0, 2};
  // Strength is four times the countdown as it was before being lowered, held to 128: 33 would
  // give 132 and becomes 128, 32 gives exactly 128, and 1 gives 4.
  const u64 strength[3] = {128, 128, 4};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[i].a[0], 300u) << i;  // the projected x
    EXPECT_EQ(shown[i].a[1], 200u + order[i]) << i;
    EXPECT_EQ(shown[i].a[2], 10u + order[i]) << i;
    EXPECT_EQ(shown[i].a[3], strength[i]) << i;
    EXPECT_EQ(positions[i], 0x100u * order[i]);
  }
  EXPECT_EQ(rd16(slot(0) + 2), 32u);
  // An empty slot stays at 0; lowering it would turn it into 0xFFFF, which counts as live.
  EXPECT_EQ(rd16(slot(1) + 2), 0u);
  EXPECT_EQ(rd16(slot(2) + 2), 0u);
  EXPECT_EQ(rd16(slot(3) + 2), 31u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// An index byte of 0x80 is past the ring read unsigned: the walk starts at
// slot 0.
TEST_F(Markers, WalkFromAnIndexOf0x80StartsAtSlotZero) {
  // 128 + 1 is past 3, so the first slot is 0 and the order is 0, 1, 2, 3, with the empty slot 1
  // passed over.
  const Walked w = walk(0x80, {{{10, 33, 200}, {11, 0, 201}, {12, 1, 202}, {13, 32, 203}}}, 300);
  ASSERT_EQ(w.shown.size(), 3u);
  const u32 order[3] = {0, 2, 3};
  const u64 strength[3] = {128, 4, 128};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(w.shown[i].a[1], 200u + order[i]) << i;
    EXPECT_EQ(w.shown[i].a[2], 10u + order[i]) << i;
    EXPECT_EQ(w.shown[i].a[3], strength[i]) << i;
    EXPECT_EQ(w.positions[i], 0x100u * order[i]);
  }
  EXPECT_EQ(rd16(slot(0) + 2), 32u);
  EXPECT_EQ(rd16(slot(1) + 2), 0u);
  EXPECT_EQ(rd16(slot(2) + 2), 0u);
  EXPECT_EQ(rd16(slot(3) + 2), 31u);
  // The walk reads the index byte but does not bring it back into the ring.
  EXPECT_EQ(*ram(kR + sr::kMarkerIndex), 0x80u);
}

// The halves passed on are signed, and so is the countdown's bound; an index
// byte of 3 wraps before the first slot.
TEST_F(Markers, WalkPassesSignedHalvesAndANegativeCountdown) {
  // Slot 0's countdown of -1 is not 0, so the slot is live. Its strength is -4, which a signed
  // comparison leaves below the bound of 128; an unsigned one would have given 128. Its y, 0xFF6A,
  // is -150.
  const std::array<WalkSlot, 4> slots = {{{0x8005, 0xFFFF, 0xFF6A}, {6, 0, 7}, {7, 5, 0xFFFF}, {8, 0, 9}}};
  const Walked w = walk(3, slots, static_cast<u16>(-300));
  const harness::Outcome& o = w.o;
  const std::vector<harness::StubCall>& shown = w.shown;
  const std::vector<u64>& positions = w.positions;
  // Slot 0 (-1: 4 x -1), then slot 2 (5: 20).
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_EQ(positions.size(), 2u);
  const u32 order[2] = {0, 2};
  const u64 strength[2] = {sx(static_cast<u32>(-4)), 20};
  for (u32 i = 0; i < 2; ++i) {
    const u32 e = order[i];
    EXPECT_EQ(shown[i].a[0], sx(static_cast<u32>(-300))) << i;  // the projected x
    EXPECT_EQ(shown[i].a[1], sx(static_cast<u32>(static_cast<i16>(slots[e].y)))) << i;
    EXPECT_EQ(shown[i].a[2], sx(static_cast<u32>(static_cast<i16>(slots[e].code)))) << i;
    EXPECT_EQ(shown[i].a[3], strength[i]) << i;
    EXPECT_EQ(positions[i], 0x100u * e);
  }
  EXPECT_EQ(rd16(slot(0) + 2), 0xFFFEu);
  EXPECT_EQ(rd16(slot(1) + 2), 0u);
  EXPECT_EQ(rd16(slot(2) + 2), 4u);
  EXPECT_EQ(rd16(slot(3) + 2), 0u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd16(slot(i)), slots[i].code) << i;
    EXPECT_EQ(rd16(slot(i) + 4), 0x4000u + i) << i;
    EXPECT_EQ(rd16(slot(i) + 6), slots[i].y) << i;
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Field 4 in the current row, row 1, is 3. Against a remembered 2 the routine passes it on as a
// selector; against a remembered 3 it makes no call. The remembered word is 3 afterwards in both
// cases.
TEST_F(Markers, FieldFourPassedOnOnlyWhenChanged) {
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed);
    const harness::Outcome o = harness::checked_run(kField4, marked(
                                                                 [changed](EeContext& c) {
                                                                   *ram(kR + sr::kCurrentRow) = 1;
                                                                   *ram(kR + sr::field_offset(4, 1)) = 3;
                                                                   wr32(kLastField4, changed ? 2 : 3);
                                                                   c.gpr[a0].lo = 0x77;
                                                                 },
                                                                 {{kLastField4, 4}}, {}));
    EXPECT_EQ(rd32(kLastField4), 3u);
    ASSERT_EQ(unit_test::call_targets(o), changed ? std::vector<u32>{kCodes} : std::vector<u32>{});
    if (changed) {
      // Selector 3 through the table: (3, 1).
      EXPECT_EQ(o.calls[0].a[0], 0x77u);
      EXPECT_EQ(o.calls[0].a[1], 3u);
      EXPECT_EQ(o.calls[0].a[2], 1u);
      EXPECT_EQ(o.calls[0].depth, 1u);
    }
  }
}

// The default sends the same pair as selector 1, (1, 2), so the cycle counts are what separates
// them: 17 through the table, 8 past its end.
TEST_F(Markers, SelectorCodes) {
  // The bound is unsigned: negative selectors take the default.
  for (u64 sel : std::initializer_list<u64>{0, 1, 2, 3, 4, 5, 6, sx(0xFFFFFFFFu), sx(0x80000000u)}) {
    SCOPED_TRACE(sel);
    const harness::Outcome o = harness::checked_run(kSelector, marked(
                                                                   [sel](EeContext& c) {
                                                                     c.gpr[a0].lo = 0x55;
                                                                     c.gpr[a1].lo = sel;
                                                                   },
                                                                   {}, {}));
    ASSERT_EQ(unit_test::call_targets(o), std::vector<u32>{kCodes});
    EXPECT_EQ(o.calls[0].a[0], 0x55u);
    EXPECT_EQ(o.calls[0].a[1], sel < 5 ? kSelCodes[sel][0] : 1u);
    EXPECT_EQ(o.calls[0].a[2], sel < 5 ? kSelCodes[sel][1] : 2u);
    EXPECT_EQ(o.cycles, sel < 5 ? (sel == 4 ? 16u : 17u) : 8u);
  }
}

// A field 9 of 0 asks for R's count and a non-zero one, 1 or 0xFF here, for Q's. The result is 1
// for a non-zero count and 0 otherwise, so a count of 3 comes back as 1.
TEST_F(Markers, CountOfTheBlockFieldNineChooses) {
  const struct {
    u8 f9;
    u64 count;
    u32 block;
    u64 want;
  } cases[] = {{0, 3, kBlkR, 1}, {0, 0, kBlkR, 0}, {1, 2, kBlkQ, 1}, {0xFF, 0, kBlkQ, 0},
               {1, ~u64{0}, kBlkQ, 1}};  // a count of -1 is not 0
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kCountTest, marked(
                                                                    [&k](EeContext& c) {
                                                                      *ram(kR + sr::field_offset(9, 0)) = k.f9;
                                                                      harness::script(kCount, {.v0 = k.count, .f0 = 0, .writes = {}});
                                                                      c.gpr[a1].lo = kBlkR;
                                                                      c.gpr[a2].lo = kBlkQ;
                                                                    },
                                                                    {}, {}));
    ASSERT_EQ(unit_test::call_targets(o), std::vector<u32>{kCount});
    EXPECT_EQ(o.calls[0].a[0], k.block);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  }
}

TEST_F(Markers, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = marked(
      [](EeContext& c) {
        sweep_frame(c, 0xB0);
        // The address the sweep is entering at. The routines in this range take different things
        // in the same registers, so a0 and a1 are chosen by it.
        const u32 at_ = harness::sweep_address();
        c.gpr[a0].lo = at_ == kKindCode ? 1 : kR;
        // 0x37BC70 lies inside the clear routine, between kClear and kFill; entered there, a1 has
        // to point at a slot rather than at R.
        c.gpr[a1].lo = at_ == kSelector ? 1 : at_ == 0x37BC70 ? slot(0) : kBlkR;
        c.gpr[a2].lo = kBlkQ;
        c.gpr[a3].lo = kBlkR;
        wr32(kBlkR + 0xC0, kP);
        c.gpr[v0].lo = 0;
        c.gpr[v1].lo = 0;
        // An entry past a routine's opening finds nothing loaded in the saved registers, so they
        // are set by hand: s0 to a slot, s3 and s5 to the record.
        c.gpr[s0].lo = slot(0);
        c.gpr[s3].lo = kR;
        c.gpr[s4].lo = 3;
        c.gpr[s5].lo = kR;
        c.gpr[s6].lo = 0x80;
        c.gpr[s7].lo = 20;
        c.gpr[s1].lo = 1;
      },
      {{kR, sr::kRecordBytes}, {kLastField4, 4}}, {});
  s.frame = 0xB0;
  const std::vector<u32> mine = harness::entries_in<L>({{kKindCode, 0x37C000}});
  EXPECT_EQ(mine.size() - 1, 32u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
