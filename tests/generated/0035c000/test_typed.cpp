// The typed call dispatch of unit 0x358000 and its guarded forms, one of
// them begun in unit 0x358000 and continued in unit 0x35C000 (both with the
// harness probes), and the block form of unit 0x35C000. kind8_in_state_7 runs as written on the control kind byte
// 0x43B7F8 and the state halfword gp-0x74CE; the routines called are
// recording stubs.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::gp_addr;
using u13_dialog::kSp;

constexpr u32 kDispatch = 0x35BF10, kGuarded = 0x35BF70, kGuarded2 = 0x35BFF8;
constexpr u32 kFlagged = 0x3A6110, kLow = 0x3A2BC0, kTwo = 0x3A2758, kLog = 0x3A2FF8;
constexpr u32 kKind = 0x43B7F8;

class Typed : public UnitTest<0x358000, 0x35C000, 0x3A0000, 0x3A4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    guard(false);
  }
  static void guard(bool holds) {
    *ram(kKind) = 8;
    wr16(gp_addr(-0x74CE), holds ? 7 : 6);
  }
  static harness::Outcome call(u32 routine, u64 x, u64 y, u64 z) {
    return u13_dialog::run_on(routine, {}, [x, y, z](EeContext& c) {
      c.gpr[a0].lo = x;
      c.gpr[a1].lo = y;
      c.gpr[a2].lo = z;
      c.fpr[12] = 0x3F800000u;
    });
  }
};

TEST_F(Typed, TheDispatchByTypeCode) {
  struct Case {
    u64 code;
    u32 target;  // 0: none
    u64 a0, a1, a2;
  };
  const u64 m1 = sx(0xFFFFFFFFu);
  const Case cases[] = {
      {0x80, kFlagged, 0, m1, 0x77},  {0x85, kFlagged, 5, m1, 0x77}, {0xFF, kFlagged, 0x7F, m1, 0x77},
      {0x180, kFlagged, 0, m1, 0x77}, {0, kLow, 0, m1, 0x77},        {1, kLow, 1, m1, 0x77},
      {2, kTwo, m1, 0x77, 1},         {0x102, kTwo, m1, 0x77, 1},    {3, 0, 0, 0, 0},
      {0x7F, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    SetUp();
    const harness::Outcome o = call(kDispatch, k.code, 0xFFFF, 0x77);
    if (k.target == 0) {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
      EXPECT_EQ(o.cycles, 13u);
      continue;
    }
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, k.target);
    EXPECT_EQ(o.calls[0].a[0], k.a0);
    EXPECT_EQ(o.calls[0].a[1], k.a1);
    EXPECT_EQ(o.calls[0].a[2], k.a2);
    if (k.target == kTwo) {
      EXPECT_EQ(o.calls[0].f12, 0u);
    }
  }
}

TEST_F(Typed, TheGuardedFormsDoNothingWhileTheGuardHolds) {
  for (const u32 routine : {kGuarded, kGuarded2}) {
    SCOPED_TRACE(routine);
    SetUp();
    guard(true);
    const harness::Outcome o = call(routine, 2, 0x55, 0x66);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Typed, TheGuardedFormPassesZeroAsTheValue) {
  // type 0x10002 -> 2 (the signed low halfword); the dispatch gets a1 = 0.
  const harness::Outcome o = call(kGuarded, 0x10002, 0x55, 0x66);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kTwo, kLog}));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].a[1], 0x55u);
  EXPECT_EQ(o.calls[0].a[2], 1u);
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[1], 0u);
  EXPECT_EQ(o.calls[1].a[2], 0x55u);
  EXPECT_EQ(o.calls[1].a[3], 0x66u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Typed, TheTwoUnitFormDispatchesTypeTwoWithTheSignedValue) {
  // x = 0x1FFFF -> -1; the head in one unit, the body in the next.
  const harness::Outcome o = call(kGuarded2, 0x1FFFF, 0x55, 0x66);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kTwo, kLog}));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFFFFFFu));
  EXPECT_EQ(o.calls[0].a[1], 0x55u);
  EXPECT_EQ(o.calls[0].a[2], 1u);
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[1], sx(0xFFFFFFFFu));
  EXPECT_EQ(o.calls[1].a[2], 0x55u);
  EXPECT_EQ(o.calls[1].a[3], 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
}

TEST_F(Typed, TheFlaggedFormAlwaysTakesTheBit7Path) {
  struct Case {
    u64 type, value;
    u64 t, log_type, log_value;
  };
  const Case cases[] = {
      {5, 0x18001, 5, 0x85, sx(0xFFFF8001u)},
      {0xFF7F, 0x7FFF, 0x7F, sx(0xFFFFFFFFu), 0x7FFF},
      {0, 0, 0, 0x80, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    SetUp();
    const harness::Outcome o = call(0x35C070, k.type, k.value, 0x77);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kFlagged, kLog}));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], k.t);
    EXPECT_EQ(o.calls[1].a[0], k.log_type);
    EXPECT_EQ(o.calls[1].a[1], k.log_value);
    EXPECT_EQ(o.calls[1].a[2], 0x77u);
    EXPECT_EQ(o.calls[1].a[3], 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// typed_call3_block: the caller's 16 bytes (from an unaligned address) with
// word +4 cleared and three zero halfwords after them, as a type-3 block.
constexpr u32 kBlockSrc = 0x500013, kBlock = kSp - 48;
void fill_block_area() {
  for (u32 i = 0; i < 16; ++i) *ram(kBlockSrc + i) = static_cast<u8>(0xA0 + i);
  for (u32 i = 0; i < 0x40; ++i) *ram(kBlock + i) = 0xEE;
}

TEST_F(Typed, TheBlockFormSendsTheCallersBytesAsATypeThreeBlock) {
  fill_block_area();
  const harness::Outcome o =
      u13_dialog::run_on(0x35C240, {{kBlockSrc, 16}, {kBlock, 0x40}}, [](EeContext& c) { c.gpr[a0].lo = kBlockSrc; });
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kTwo, kLog}));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].a[0], 3u);
  EXPECT_EQ(o.calls[0].a[1], kBlock);
  EXPECT_EQ(o.calls[0].a[2], 0u);
  EXPECT_EQ(o.calls[0].f12, 0u);
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[1], 3u);
  EXPECT_EQ(o.calls[1].a[2], kBlock);
  EXPECT_EQ(o.calls[1].a[3], 0u);
  for (u32 i = 0; i < 0x20; ++i) {
    const u8 want = i < 16 ? (i >= 4 && i < 8 ? 0 : static_cast<u8>(0xA0 + i)) : (i < 0x16 ? 0 : 0xEE);
    EXPECT_EQ(*ram(kBlock + i), want) << "block byte " << i;
  }
  EXPECT_EQ(rd64(kBlock + 0x20), 0x1000u);  // ra
  for (u32 i = 0x28; i < 0x30; ++i) EXPECT_EQ(*ram(kBlock + i), 0xEE) << i;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.cycles, 19u + 5u + 3u);
}

// Entered at the first call's delay slot: only the third halfword is
// cleared, no call to 0x3A2758, then the log and the return.
TEST_F(Typed, TheBlockFormEnteredAtItsDelaySlotOnlyLogs) {
  constexpr u32 kFrameSp = kSp - 48;
  fill_block_area();
  wr64(kBlock + 0x20, 0x1000);
  const harness::Outcome o = u13_dialog::run_on(
      0x35C288, {{kBlock, 0x40}}, [](EeContext& c) { c.gpr[sp].lo = kFrameSp; }, {}, 48);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kLog}));
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[0].a[1], 3u);
  EXPECT_EQ(o.calls[0].a[2], kFrameSp);
  for (u32 i = 0; i < 0x20; ++i)
    EXPECT_EQ(*ram(kBlock + i), i == 0x14 || i == 0x15 ? 0 : 0xEE) << "frame byte " << i;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 1u + 5u + 3u);
}

TEST_F(Typed, TheEntrySweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = u13_tables::kGp;
                         for (const u32 off : {0x20u, 0x30u}) wr64(kSp + off, 0x1000);
                       },
                   .frame = 0x40};
  const std::vector<u32> low = harness::entries_in<kit::UnitInfo<0x358000>>({{kDispatch, 0x35C000}});
  ASSERT_EQ(low.size() - 1, 5u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x358000>>(low, s)));
  const std::vector<u32> high =
      harness::entries_in<kit::UnitInfo<0x35C000>>({{0x35C000, 0x35C0D8}, {0x35C240, 0x35C2B0}});
  ASSERT_EQ(high.size() - 1, 9u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x35C000>>(high, s)));
}

}  // namespace
