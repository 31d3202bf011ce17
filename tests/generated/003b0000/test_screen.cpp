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

// ---- 0x3B2B30: the row colour ------------------------------------------------------------------------

TEST_F(Screen, TheRowColourComparesTheSignExtendedRowWithAllOfA1) {
  const u16 rows[4] = {2, 0xFFFF, 3, 0x8000};
  const struct {
    u32 slot;
    u64 a1, v0;
  } cases[] = {
      {0, 2, 11},
      {0, 3, 5},
      {0, 0x100000002ull, 5},
      {1, ~0ull, 11},
      {1, 0xFFFF, 5},
      {1, 0xFFFFFFFFull, 5},
      {2, 3, 11},
      {2, 0x10003, 5},
      {3, 0xFFFFFFFFFFFF8000ull, 11},
      {3, 0x8000, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a1);
    const harness::Outcome o = run(0x3B2B30, [&](EeContext& c) {
      screen_state();
      for (u32 i = 0; i < 4; ++i) wr16(kRows + 2 * i, rows[i]);
      c.gpr[a0].lo = k.slot;
      c.gpr[a1].lo = k.a1;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
    // 5 to the test, 2 for either return.
    EXPECT_EQ(o.cycles, 7u);
  }
}

// ---- 0x3B2B58 and 0x3B2C28: the bar and the box ------------------------------------------------------

constexpr u32 kBar = 0x4402F8, kBox = 0x440610, kColours = 0x43A168;

// A template whose bytes differ from each other and have the sign bit set
// in half of them, with a guard doubleword on either side.
void quad_template(u32 at) {
  for (u32 i = 0; i < 72 + 16; ++i) ram(at - 8)[i] = static_cast<u8>(0x9D + 37 * i);
}

u16 half(const std::vector<u8>& q, u32 off) { return static_cast<u16>(q[off] | q[off + 1] << 8); }
void put_half(std::vector<u8>& q, u32 off, u32 v) {
  q[off] = static_cast<u8>(v);
  q[off + 1] = static_cast<u8>(v >> 8);
}

TEST_F(Screen, TheBarCopiesItsTemplateWithFixedXEdgesAndMovedY) {
  const struct {
    i32 x, y;
  } cases[] = {{40, 7}, {0x300, -3}, {-20, 0x7FF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    const harness::Outcome o = run(0x3B2B58, [&](EeContext& c) {
      quad_template(kBar);
      std::memset(ram(kSp - 0x60), 0xEE, 0x60);
      c.gpr[a0].lo = sx(static_cast<u32>(k.x));
      c.gpr[a1].lo = sx(static_cast<u32>(k.y));
    });
    std::vector<u8> want(ram(kBar), ram(kBar) + 72);
    for (u32 v = 0; v < 4; ++v) {
      put_half(want, 8 + 16 * v, 16 * k.x + (v % 2 ? 0x7900 : 0x6C00));
      put_half(want, 10 + 16 * v, half(want, 10 + 16 * v) + 16 * k.y);
    }
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x3BB680});
    EXPECT_EQ(o.calls[0].a[0], kSp - 0x60);
    EXPECT_EQ(o.calls[0].a[1], 0xFFEF0u);
    EXPECT_EQ(o.calls[0].a[2], 1u);
    EXPECT_EQ(std::vector<u8>(ram(kSp - 0x60), ram(kSp - 0x60) + 72), want);
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved at sp+0x50";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // 12 to the loop, two passes of 11, 25 to the call, 3 to the return.
    EXPECT_EQ(o.cycles, 12u + 2 * 11 + 25 + 3);
  }
}

TEST_F(Screen, TheBoxIsItsTemplateMovedWithThePositionsColour) {
  const struct {
    u32 t;
    i32 x, y;
    u64 a3;
    u8 alpha;
  } cases[] = {{0, 12, 34, 0, 0x38}, {7, -5, 0x300, 1, 0x80}, {3, 0x200, -1, 0x80000000u, 0x80}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.t);
    const harness::Outcome o = run(0x3B2C28, [&](EeContext& c) {
      quad_template(kBox);
      for (u32 i = 0; i < 3 * 8; ++i) ram(kColours)[i] = static_cast<u8>(0xF1 - 11 * i);
      std::memset(ram(kSp - 0x60), 0xEE, 0x60);
      c.gpr[a0].lo = sx(static_cast<u32>(k.x));
      c.gpr[a1].lo = sx(static_cast<u32>(k.y));
      c.gpr[a2].lo = k.t;
      c.gpr[a3].lo = k.a3;
    });
    std::vector<u8> want(ram(kBox), ram(kBox) + 72);
    for (u32 v = 0; v < 4; ++v) {
      put_half(want, 8 + 16 * v, half(want, 8 + 16 * v) + 16 * k.x);
      put_half(want, 10 + 16 * v, half(want, 10 + 16 * v) + 16 * k.y);
      for (u32 b = 0; b < 3; ++b) want[16 + 16 * v + b] = ram(kColours + 3 * k.t)[b];
      want[16 + 16 * v + 3] = k.alpha;
    }
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x3BB680});
    EXPECT_EQ(o.calls[0].a[0], kSp - 0x60);
    EXPECT_EQ(o.calls[0].a[1], 0xFFEE0u);
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(std::vector<u8>(ram(kSp - 0x60), ram(kSp - 0x60) + 72), want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // 18 to the loop, two passes of 11, 51 to the call, 3 to the return.
    EXPECT_EQ(o.cycles, 18u + 2 * 11 + 51 + 3);
  }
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
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B2B30, 0x3B2E08}});
  EXPECT_EQ(entries.size() - 1, 12u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         screen_state();
                                         quad_template(kBar);
                                         quad_template(kBox);
                                         for (u32 off = 0; off < 0x60; off += 8) wr64(kSp + off, 0x1000);
                                         switch (harness::sweep_address()) {
                                           case 0x3B2B88: c.gpr[v1].lo = kBar, c.gpr[t6].lo = kBar + 0x40; break;
                                           case 0x3B2C70: c.gpr[v1].lo = kBox, c.gpr[t6].lo = kBox + 0x40; break;
                                           default: break;
                                         }
                                         if (harness::sweep_address() == 0x3B2B88 || harness::sweep_address() == 0x3B2C70) {
                                           c.gpr[v0].lo = kSp;
                                           return;
                                         }
                                         c.gpr[a0].lo = kRows;
                                         c.gpr[a3].lo = kTimers;
                                         c.gpr[a1].lo = kCollected;
                                         c.gpr[v1].lo = 0;
                                         c.gpr[a2].lo = 4;
                                       }),
                   .writes = {{kRows, 16}, {kCollected, 16}, {kFlags, 3}},
                   .frame = 0x60};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Screen, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
