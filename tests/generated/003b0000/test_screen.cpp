// The slot settings screen of unit 0x3B0000 (with the harness probes): its
// reset and its leave, the row colour, the highlight bar and the item colour
// box, and the screen's frame step over four slots in its two layouts. Every
// other unit is a recording stub; the input words, the settings record, the
// item table with its order table, the text and colour tables, the position
// tables, the quad templates and the callees' results are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"

namespace {

using namespace unit_test;
using namespace u3b0000;

constexpr u32 kRows = gp_at(-0x6358), kTimers = gp_at(-0x6350), kCollected = 0x8D7E98;

class Screen : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override { EveryUnitTest::SetUp(); }
};

// The stores of a run outside the stack, in order.
std::vector<harness::Span> data_stores(const harness::Outcome& o) {
  std::vector<harness::Span> d;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kSp || st.addr < kSp - harness::kStackWindow) d.push_back(st);
  return d;
}

// Rows, timers and collected words with their neighbours, none of them 0.
void screen_state() {
  for (u32 a = kRows - 4; a < kTimers + 12; a += 2) wr16(a, static_cast<u16>(0x8001 + a));
  for (u32 a = kCollected - 4; a < kCollected + 20; a += 4) wr32(a, 0x80000000u | a);
}

// ---- 0x3B2D78: the reset -----------------------------------------------------------------------------

TEST_F(Screen, TheResetClearsRowsTimersAndCollectedBitsOfFourSlotsOnly) {
  const harness::Outcome o = run(0x3B2D78, [](EeContext&) { screen_state(); },
                                 {{kRows, 16}, {kCollected, 16}});
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd16(kRows + 2 * i), 0u) << i;
    EXPECT_EQ(rd16(kTimers + 2 * i), 0u) << i;
    EXPECT_EQ(rd32(kCollected + 4 * i), 0u) << i;
  }
  EXPECT_EQ(rd16(kRows - 2), static_cast<u16>(0x8001 + kRows - 2));
  EXPECT_EQ(rd16(kTimers + 8), static_cast<u16>(0x8001 + kTimers + 8));
  EXPECT_EQ(rd32(kCollected - 4), 0x80000000u | (kCollected - 4));
  EXPECT_EQ(rd32(kCollected + 16), 0x80000000u | (kCollected + 16));
  // Each pass stores row, timer and word of one slot, in that order.
  const std::vector<harness::Span> st = data_stores(o);
  ASSERT_EQ(st.size(), 12u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(st[3 * i].addr, kRows + 2 * i);
    EXPECT_EQ(st[3 * i].size, 2u);
    EXPECT_EQ(st[3 * i + 1].addr, kTimers + 2 * i);
    EXPECT_EQ(st[3 * i + 2].addr, kCollected + 4 * i);
    EXPECT_EQ(st[3 * i + 2].size, 4u);
  }
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, v1, sp, gp, ra}));
  // 6 to the loop head, four passes of 8, the return 2.
  EXPECT_EQ(o.cycles, 6u + 4 * 8 + 2);
}

// ---- 0x3B2DC8: the leave -----------------------------------------------------------------------------

constexpr u32 kFlag1 = kFlags + 1;

TEST_F(Screen, TheLeaveWithAStopPendingClearsTheTimersAndRaisesRequestFlagOne) {
  const harness::Outcome o = run(
      0x3B2DC8,
      [](EeContext&) {
        screen_state();
        std::memset(ram(kFlags), 0, 3);
        harness::script(0x3B79E0, {.v0 = 0x80000000u});  // any non-zero
      },
      {{kTimers, 8}, {kFlags, 3}});
  ASSERT_EQ(call_targets(o), std::vector<u32>{0x3B79E0});
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(kTimers + 2 * i), 0u) << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(kRows + 2 * i), static_cast<u16>(0x8001 + kRows + 2 * i)) << i;
  EXPECT_EQ(rd16(kTimers + 8), static_cast<u16>(0x8001 + kTimers + 8));
  EXPECT_EQ(ram(kFlags)[0], 0);
  EXPECT_EQ(ram(kFlag1)[0], 1);
  EXPECT_EQ(ram(kFlags + 2)[0], 0);
  const std::vector<harness::Span> st = data_stores(o);
  ASSERT_EQ(st.size(), 5u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(st[i].addr, kTimers + 2 * i);
  EXPECT_EQ(st[4].addr, kFlag1);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // 4 to the call, 2 for the test, 8 to the jump; 0x3B18E0's 5.
  EXPECT_EQ(o.cycles, 4u + 2 + 8 + 5);
}

TEST_F(Screen, TheLeaveWithNoStopPendingCallsTheMenuRoutineWithZeroFirst) {
  // 0x3B1920 with a0 = 0: 0x3BA818 (i, 0) for each slot and the timers
  // cleared, then the same leave.
  const harness::Outcome o = run(
      0x3B2DC8,
      [](EeContext&) {
        screen_state();
        std::memset(ram(kFlags), 0, 3);
        harness::script(0x3B79E0, {.v0 = 0});
      },
      {{kTimers, 8}, {kFlags, 3}});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3B79E0, 0x3BA818, 0x3BA818, 0x3BA818, 0x3BA818}));
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(o.calls[1 + i].a[0], i);
    EXPECT_EQ(o.calls[1 + i].a[1], 0u);
    EXPECT_EQ(rd16(kTimers + 2 * i), 0u) << i;
  }
  EXPECT_EQ(rd16(kTimers + 8), static_cast<u16>(0x8001 + kTimers + 8));
  EXPECT_EQ(ram(kFlag1)[0], 1);
  // The timers are stored twice: by 0x3B1920, then by the leave.
  const std::vector<harness::Span> st = data_stores(o);
  ASSERT_EQ(st.size(), 9u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(st[i].addr, kTimers + 2 * (i % 4)) << i;
  EXPECT_EQ(st[8].addr, kFlag1);
  // 4, 2 and 2 to the call, 0x3B1920's 54, 8 to the jump, 0x3B18E0's 5.
  EXPECT_EQ(o.cycles, 4u + 2 + 2 + 54 + 8 + 5);
}

// ---- the entries -------------------------------------------------------------------------------------

TEST_F(Screen, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B2D78, 0x3B2E08}});
  EXPECT_EQ(entries.size() - 1, 5u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         screen_state();
                                         for (u32 off = 0; off < 0x10; off += 8) wr64(kSp + off, 0x1000);
                                         c.gpr[a0].lo = kRows;
                                         c.gpr[a3].lo = kTimers;
                                         c.gpr[a1].lo = kCollected;
                                         c.gpr[v1].lo = 0;
                                         c.gpr[a2].lo = 4;
                                       }),
                   .writes = {{kRows, 16}, {kCollected, 16}, {kFlags, 3}},
                   .frame = 0x10};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Screen, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
