// The whole eight-position menu step 0x3B7B98 with both its units real: the
// first part in unit 0x3B4000 and its second part here. Every other unit is
// a recording stub. The step's first part asks 0x3BB938 of this unit, which
// is not written yet, before it hands over; so the runs that get that far
// halt there, and the end-to-end run that completes is the busy frame, which
// leaves through this unit's epilogue at 0x3B8730.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000, kFrame = kSp - 0x140;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
constexpr u32 kOwner = gp_at(-0x71E8), kCursor = gp_at(-0x6310), kFlags = gp_at(-0x630A);

harness::Setup step_setup(u64 busy, u16 flags) {
  harness::reset_run();
  harness::script(0x40FA60, {.writes = {{ram(kFrame), std::vector<u8>(8, 0)}}});  // words A and B cleared
  harness::script(0x39C738, {.v0 = busy});
  return {.init = from_marked(kSp, kGp,
                              [flags](EeContext&) {
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                std::memset(ram(kFrame), 0xCC, 0x140);
                                wr32(kOwner, 3);
                                wr32(kCursor, 2);
                                wr16(kFlags, flags);
                              }),
          .memory = {{ram(kFrame), 0x140}, {ram(kGp - 0x8000), 0x8000}},
          .writes = {{kCursor, 4}, {kFlags, 4}}};
}

class MenuStep : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

TEST_F(MenuStep, ABusyFrameLeavesThroughTheSecondPartsEpilogue) {
  for (const u64 busy : {u64{1}, u64{0xFFFFFFFF00000000}}) {
    SCOPED_TRACE(busy);
    const harness::Setup s = step_setup(busy, 0x0048);
    const harness::Outcome o = harness::checked_run(0x3B7B98, s);
    const std::vector<u32> want = {0x40FA60, 0x39C738};
    EXPECT_EQ(call_targets(o), want);
    // the nine registers the first part saved come back, ra from the frame
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kFrame);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd64(kFrame + 0xA0 + 0x10 * i), harness::register_mark(s0 + i));
    EXPECT_EQ(rd64(kFrame + 0x120), harness::register_mark(fp));
    EXPECT_EQ(rd32(kFrame + 0x94), 0u);
    EXPECT_EQ(rd16(kFlags), 0x0048u);
    EXPECT_EQ(rd32(kCursor), 2u);
    // the first part's 20 ([16] [2] [2]) and the epilogue's [11]
    EXPECT_EQ(o.cycles, 20u + 11u);
    EXPECT_EQ(harness::own_cycles(0x3B7B98, 0x3B8000, 0x3B8760, s).own, 11u);
  }
}

TEST_F(MenuStep, AFreeFrameHaltsAtTheUnwrittenSlotTest) {
  halting_run::run(0x3B7B98, step_setup(0, 0), halting_run::missing_code(0x3BB938, 0x3B7BF0));
}

}  // namespace
