// The wave code of unit 0x3D0000 linked with its neighbours as the program
// has them: units 0x3D4000 (the slot displacement's continuation), 0x40C000
// (the clear) and 0x348000 (the vector helpers) real. The block start is
// left to test_wave.cpp: its pre-roll through the real stepping is too long
// for a unit test.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kSumBlocks = 0x3D3D08, kSumAll = 0x3D3E00, kSlotHead = 0x3D3FF8;
constexpr u32 kBlocks = 0x447FE0, kBlockBytes = 0x1060, kSlots = 0x44B100;
constexpr u32 kDir = 0x600000, kOut = 0x600100, kPoint = 0x600200;  // from kDir: scratch, cleared

u32 bits(float f) { return std::bit_cast<u32>(f); }

class Ring : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
    std::memset(guest_ram::ram(kDir), 0, 0x400);
    for (u32 a = kBlocks; a < kBlocks + 3 * kBlockBytes; a += 4) guest_ram::wr32(a, 0xA0000000u | (a - kBlocks));
    for (u32 a = kSlots; a < kSlots + 4 * 48; a += 4) guest_ram::wr32(a, 0);
  }
};

TEST_F(Ring, TheSlotDisplacementRunsOnIntoTheContinuationAndReturns) {
  // age 0: the continuation gives (0, 0, 0, 1.0) without further calls
  const u32 slot = kSlots + 48;
  guest_ram::wr32(slot, 1);
  guest_ram::wr32(slot + 4, 0);
  for (u32 a = kOut; a < kOut + 16; a += 4) guest_ram::wr32(a, 0xDEADBEEF);
  const harness::Outcome o = harness::checked_run(kSlotHead, {.init = from_marked(kSp, kGp, [slot](EeContext& c) {
                                                                c.gpr[a0].lo = slot;
                                                                c.gpr[a1].lo = kOut;
                                                                c.gpr[a2].lo = kPoint;
                                                              }),
                                                              .writes = {{kOut, 16}}});
  EXPECT_EQ(guest_ram::rd32(kOut), 0u);
  EXPECT_EQ(guest_ram::rd32(kOut + 4), 0u);
  EXPECT_EQ(guest_ram::rd32(kOut + 8), 0u);
  EXPECT_EQ(guest_ram::rd32(kOut + 12), 0x3F800000u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // s2 came back from the slot 0x3D3FF8 saved it in
  EXPECT_EQ(o.ctx.gpr[s2].lo, harness::register_mark(s2));
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
  EXPECT_EQ(guest_ram::rd64(kSp - 0x60 + 0x30), harness::register_mark(s2));
}

TEST_F(Ring, TheFullSumAddsABlockAndASlotThroughTheRealHelpers) {
  // block 1 on its front at the point: A * profile[5] = 2 * 5.5 = 11 times the direction
  const u32 b = kBlocks + kBlockBytes;
  for (u32 k = 0; k < 3; ++k) guest_ram::wr32(kBlocks + kBlockBytes * k, k == 1 ? 1 : 0);
  guest_ram::wr32(b + 0x20, 0);
  guest_ram::wr32(b + 0x28, 0);
  guest_ram::wr32(b + 0x38, bits(1.0f));
  guest_ram::wr32(b + 0x3C, bits(1.0f));
  guest_ram::wr32(b + 0x30, bits(2.0f));
  guest_ram::wr32(b + 0x44, 5);
  guest_ram::wr32(b + 0x5C + 4 * 5, bits(5.5f));
  guest_ram::wr32(b + 0x10, bits(0.5f));
  guest_ram::wr32(b + 0x14, bits(0.25f));
  guest_ram::wr32(b + 0x18, bits(-0.75f));
  guest_ram::wr32(b + 0x1C, bits(1.0f));
  guest_ram::wr32(kSlots + 96, 1);  // age 0: (0, 0, 0, 1.0)
  for (u32 routine : {kSumBlocks, kSumAll}) {
    SCOPED_TRACE(routine);
    const harness::Outcome o = harness::checked_run(
        routine, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                    c.gpr[a0].lo = kOut;
                    c.fpr[12] = 0;
                    c.fpr[13] = bits(40.0f);
                    c.fpr[14] = 0;
                  }),
                  .writes = {{kOut, 16}}});
    EXPECT_EQ(guest_ram::rd32(kOut), bits(5.5f));
    EXPECT_EQ(guest_ram::rd32(kOut + 4), bits(2.75f));
    EXPECT_EQ(guest_ram::rd32(kOut + 8), bits(-8.25f));
    EXPECT_EQ(guest_ram::rd32(kOut + 12), bits(routine == kSumAll ? 3.0f : 2.0f));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5,
                                                t6, t7, t8, t9}));
  }
}

}  // namespace
