// The difference state of unit 0x370000 (with the harness probes): the reset
// 0x373398 after the snapshot 0x373400, the countdown routines 0x373380,
// 0x373390 and 0x373320 that run into it, the step counter 0x373D48 and the
// slot counters 0x373DE0 and 0x373E18.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kAll = 0x373320, kTwenty = 0x373380, kGiven = 0x373390, kReset = 0x373398, kSnapshot = 0x373400,
              kStep = 0x373D48, kClearSlots = 0x373DE0, kSetSlot = 0x373E18;
constexpr u32 kCountdown = kGp - 0x71D0, kSlotCounters = 0x879630;
constexpr u32 record(u32 k) { return object_records::object::kSlot0 + object_records::object::kSize * k; }

// The fields a reset and a step may write, for every record.
Spans state_writes() {
  // The spans cover the countdown, the four slot counters and two blocks in each of the four
  // records. The blocks are wider than what a reset stores, so whether the bytes in between stay
  // untouched is left to expect_reset.
  Spans s = {{kCountdown, 4}, {kSlotCounters, 16}};
  for (u32 k = 0; k < 4; ++k) s.push_back({record(k) + 0xB5D0, 0x24}), s.push_back({record(k) + 0xB870, 0x18});
  return s;
}
// Fills both blocks with 0xEE so that a byte the code skips stays visible, then sets the three
// sources the snapshot copies. Two of them are derived from the low byte of r, which lets
// expect_reset work out the same values without being handed them.
void fill_state(u32 r) {
  std::memset(ram(r + 0xB5D0), 0xEE, 0x24);
  std::memset(ram(r + 0xB870), 0xEE, 0x18);
  wr32(r + 0xC0, 0x531EA0 + 0x34 * (r & 0xFF));
  wr16(r + 0x32, static_cast<u16>(0x1200 + (r & 0xFF)));
  wr16(r + 0xC4, 0x8001);
}
// What a reset of R leaves, the untouched bytes included.
void expect_reset(u32 r) {
  EXPECT_EQ(rd32(r + 0xB5E8), 0x531EA0 + 0x34 * (r & 0xFF));
  EXPECT_EQ(rd16(r + 0xB5D2), 0x1200 + (r & 0xFF));
  // The index 0x8001 is copied from a halfword into a word with its sign: 0xFFFF8001, not
  // 0x00008001.
  EXPECT_EQ(rd32(r + 0xB5F0), 0xFFFF8001u);
  for (const u32 off : {0xB5E0u, 0xB5DCu, 0xB878u, 0xB880u}) EXPECT_EQ(rd32(r + off), 0u) << std::hex << off;
  for (const u32 off : {0xB884u, 0xB870u, 0xB872u, 0xB874u}) EXPECT_EQ(rd16(r + off), 0u) << std::hex << off;
  // These halfwords lie right beside stored ones, so they would catch a store that is too wide: a
  // word written at +0xB874 would also clear +0xB876.
  for (const u32 off : {0xB5D0u, 0xB5D4u, 0xB876u, 0xB886u}) EXPECT_EQ(rd16(r + off), 0xEEEEu) << std::hex << off;
  // The length word is the one field between the cleared ones that a reset leaves as it was.
  EXPECT_EQ(rd32(r + 0xB5E4), 0xEEEEEEEEu);
}

class Difference : public UnitTest<0x370000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(Difference, ResetSnapshotsFirstThenClearsInOrder) {
  const u32 r = record(2);
  const harness::Outcome o = u13_tables::run_marked(
      kReset,
      [r](EeContext& c) {
        fill_state(r);
        c.gpr[a0].lo = r;
      },
      state_writes());
  expect_reset(r);
  std::vector<u32> order;
  // Stores below the record are dropped, so only the order within the record is compared. The
  // first three offsets are the snapshot's copies, the other eight are cleared to 0.
  for (const harness::Span& s : o.stores)
    if (s.addr >= r) order.push_back(s.addr - r);
  EXPECT_EQ(order, (std::vector<u32>{0xB5E8, 0xB5D2, 0xB5F0, 0xB5E0, 0xB5DC, 0xB878, 0xB880, 0xB884, 0xB870, 0xB872,
                                     0xB874}));
  // The snapshot's 9 cycles, measured alone at the end of this test, come on top of the reset's
  // own 37. The sum of 46 returns in the countdown tests.
  EXPECT_EQ(o.cycles, 37u + 9);
  // Offsets such as 0xB5DC do not fit the signed 16-bit displacement of a MIPS load or store; from
  // r + 0x8000 the same field is at 0x35DC. The snapshot leaves this base in a1 as well.
  EXPECT_EQ(o.ctx.gpr[a1].lo, r + 0x8000u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  const harness::Outcome snap = u13_tables::run_marked(
      kSnapshot,
      [r](EeContext& c) {
        fill_state(r);
        c.gpr[a0].lo = r;
      },
      state_writes());
  EXPECT_EQ(snap.ctx.gpr[a1].lo, r + 0x8000u);
  // The mode still holds the fill, so the snapshot alone clears nothing there.
  EXPECT_EQ(rd32(r + 0xB5DC), 0xEEEEEEEEu);
  EXPECT_EQ(snap.cycles, 9u);
}

TEST_F(Difference, CountdownsThenTheReset) {
  const u32 r = record(1);
  // The first case passes 0x77 in a1 to show that the routine for twenty ignores it and stores
  // 0x14. The other entry stores the low 32 bits of a1 as they are, zero and negative values
  // included. Each then costs a full reset of 46 cycles on top of its own 2 or 3.
  const struct {
    const char* what;
    u32 start;
    u64 a1;
    u32 countdown;
    u64 cycles;
  } cases[] = {{"twenty", kTwenty, 0x77, 0x14, 3 + 46},
               {"a1 = 0", kGiven, 0, 0, 2 + 46},
               {"a1 negative", kGiven, sx(0xFFFFFFFBu), 0xFFFFFFFBu, 2 + 46},
               {"the low word of a1", kGiven, 0x123456789ull, 0x23456789u, 2 + 46}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        k.start,
        [&k, r](EeContext& c) {
          fill_state(r);
          wr32(kCountdown, 0x99);
          c.gpr[a0].lo = r;
          c.gpr[a1].lo = k.a1;
        },
        state_writes());
    EXPECT_EQ(rd32(kCountdown), k.countdown);
    expect_reset(r);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Difference, ResetOfAllFourRecords) {
  const harness::Outcome o = u13_tables::run_marked(
      kAll,
      [](EeContext&) {
        // The records are filled one by one, so each must be reset from its own sources; copying
        // one record's values to all would fail where their low address bytes differ.
        for (u32 k = 0; k < 4; ++k) fill_state(record(k));
        wr32(kCountdown, 0);
      },
      state_writes());
  EXPECT_EQ(rd32(kCountdown), 0x14u);
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    expect_reset(record(k));
  }
  EXPECT_EQ(o.cycles, 45u + 4 * 46);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
}

TEST_F(Difference, StepCounterByMode) {
  // Mode 0 stores two zeros even when both words are already 0. Mode 1 moves the count down and
  // stops at 0, lifting -3 straight to 0. Modes 2 and 3 move it up and hold it at the target, so 7
  // over a target of 5 becomes 5, and 0 over -2 becomes -2. Other modes change nothing. A count
  // already at its limit is not stored again, which the number of stores shows.
  const struct {
    const char* what;
    u32 mode;
    i32 target, count;
    i32 target_after, count_after;
    u32 stores;
    u64 cycles;
  } cases[] = {
      {"mode 0 clears both", 0, 9, 4, 0, 0, 2, 8},
      {"mode 0 clears both when already 0", 0, 0, 0, 0, 0, 2, 8},
      {"mode 1 counts down", 1, 9, 5, 9, 4, 1, 12},
      {"mode 1 from -3 to 0", 1, 9, -3, 9, 0, 1, 14},
      {"mode 1 at 0", 1, 9, 0, 9, 0, 0, 14},
      {"mode 2 over the target", 2, 5, 7, 5, 5, 1, 20},
      {"mode 2 counts up", 2, 5, 3, 5, 4, 1, 17},
      {"mode 3 at the target", 3, 5, 5, 5, 5, 0, 20},
      {"mode 3 with a negative target", 3, -2, 0, -2, -2, 1, 20},
      {"mode 4", 4, 5, 3, 5, 3, 0, 14},
      {"mode -1", 0xFFFFFFFFu, 5, 3, 5, 3, 0, 14},
      {"mode 0x80000000", 0x80000000u, 5, 3, 5, 3, 0, 14},
  };
  const u32 r = record(3);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        kStep,
        [&k, r](EeContext& c) {
          wr32(r + 0xB5DC, k.mode);
          wr32(r + 0xB878, static_cast<u32>(k.target));
          wr32(r + 0xB880, static_cast<u32>(k.count));
          c.gpr[a0].lo = r;
        },
        state_writes());
    EXPECT_EQ(static_cast<i32>(rd32(r + 0xB878)), k.target_after);
    EXPECT_EQ(static_cast<i32>(rd32(r + 0xB880)), k.count_after);
    EXPECT_EQ(o.stores.size(), k.stores);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
  }
}

// The clear is checked with one filled word on each side of the four counters: 4 + 16 + 4 = 24
// bytes. Setting a slot must write 5 into the counter chosen by the record's +0x20 and leave the
// other three at 0.
TEST_F(Difference, SlotCounters) {
  const harness::Outcome cleared = u13_tables::run_marked(
      kClearSlots, [](EeContext&) { std::memset(ram(kSlotCounters - 4), 0xEE, 24); }, state_writes());
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kSlotCounters + 4 * i), 0u);
  EXPECT_EQ(rd32(kSlotCounters - 4), 0xEEEEEEEEu);
  EXPECT_EQ(rd32(kSlotCounters + 16), 0xEEEEEEEEu);
  EXPECT_EQ(cleared.cycles, 30u);
  for (u32 slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    const harness::Outcome o = u13_tables::run_marked(
        kSetSlot,
        [slot](EeContext& c) {
          std::memset(ram(kSlotCounters), 0, 16);
          wr16(record(1) + 0x20, static_cast<u16>(slot));
          c.gpr[a0].lo = record(1);
        },
        state_writes());
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kSlotCounters + 4 * i), i == slot ? 5u : 0u);
    EXPECT_EQ(o.cycles, 7u);
  }
}

// The slot +0x20 is loaded signed: 0xFFFF is slot -1, the word just below the counters, not
// one 0x3FFFC bytes past them.
TEST_F(Difference, ASlotWithBit15SetIndexesBelowTheCounters) {
  Spans w = state_writes();
  // The ordinary spans begin at slot 0, so the word for slot -1 has to be allowed separately.
  w.push_back({kSlotCounters - 4, 4});
  const harness::Outcome o = u13_tables::run_marked(
      kSetSlot,
      [](EeContext& c) {
        std::memset(ram(kSlotCounters - 4), 0xEE, 20);
        wr16(record(1) + 0x20, 0xFFFF);
        c.gpr[a0].lo = record(1);
      },
      w);
  EXPECT_EQ(rd32(kSlotCounters - 4), 5u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kSlotCounters + 4 * i), 0xEEEEEEEEu) << i;
  EXPECT_EQ(o.cycles, 7u);
}

TEST_F(Difference, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         for (const u32 at : {0x10u, 0x30u}) wr64(kSp + at, 0x1000);  // ra in the frames
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kR0;
                         // Entries behind the point where a1 is loaded use it as the record's base
                         // for the high fields, so it is set up front. s1 and s2 likewise hold a
                         // record and the record size for entries inside the loop over all four.
                         c.gpr[a1].lo = kR0 + 0x8000;
                         c.gpr[v0].lo = 0;
                         c.gpr[v1].lo = 0;
                         c.gpr[s0].lo = 0;
                         c.gpr[s1].lo = record(0);
                         c.gpr[s2].lo = object_records::object::kSize;
                         // This entry lies inside the routine that clears the slot counters, past
                         // its start at 0x373DE0. It needs the counters' address in v1, where the
                         // other entries get 0.
                         if (harness::sweep_address() == 0x373DF0) c.gpr[v1].lo = kSlotCounters;
                       },
                   .max_dispatches = 100,
                   .writes = state_writes(),
                   .frame = 0x40};
  // The ranges stop at 0x373428 and 0x373E38, the two evaluation routines, and take in the reset
  // group and the step and slot routines.
  const std::vector<u32> mine = harness::entries_in<V>({{kAll, 0x373428}, {kStep, 0x373E38}});
  EXPECT_EQ(mine.size() - 1, 14u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
