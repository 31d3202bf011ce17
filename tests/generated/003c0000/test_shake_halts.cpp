// The end of 0x3C2F40 of unit 0x3C0000 with unit 0x3C4000 linked whole:
// its two-digit counter 0x3C6738 is not written yet, so the jump there
// halts, in all three modes alike, naming the callee and this routine's
// caller as the return address, with the number and its place in the
// argument registers, entered after the last gauge and from the routine's
// first instruction. The other units are recording stubs.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kAfterLastGauge = 0x3C309C, kStateEntry = 0x3CD868;

class ShakeHalts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

TEST_F(ShakeHalts, TheNumbersJumpHaltsWhileTheCounterIsUnwritten) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               for (u32 r = s0; r <= s5; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                               wr64(kSp + 0x60, 0x1000);
                                               wr32(kGp - 0x74C0, 420);
                                               c.gpr[s0].lo = 1;  // side 1's pass was the last
                                             }),
                         .frame = 0x70};
  const harness::Outcome o = halting_run::run(kAfterLastGauge, s, halting_run::missing_code(0x3C6738, 0x1000));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kStateEntry}));
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].a[1], 1u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 5u) << "(360 - 1) / 60";
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0x140u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 6u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x70);
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r);
  EXPECT_EQ(o.cycles, 1u + 3 + 15 + 13);
}

TEST_F(ShakeHalts, AWholeRunHaltsAtTheNumbersJumpToo) {
  // From the routine's first instruction through this unit's depth source,
  // counter rows and gauges (no panel present, so each gauge returns at
  // once) to the jump that halts.
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               std::memset(ram(0x440940), 0, 4 * 0x30);
                                               std::memset(ram(0x1FAC878), 0, 0x40 + 2 * 40);
                                               *ram(0x43B7F8) = 0;
                                               wr32(kGp - 0x74C0, 420);
                                             }),
                         // the depth, the colour, the gauges' arrays and the counter records
                         .writes = {{kGp - 0x69C0, 4}, {kGp - 0x69B8, 8}, {0x1FAC878, 0x40 + 2 * 40}}};
  const harness::Outcome o = halting_run::run(0x3C2F40, s, halting_run::missing_code(0x3C6738, 0x1000));
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls.back().target, kStateEntry);
  EXPECT_EQ(o.calls.back().a[0], 0u);
  EXPECT_EQ(o.calls.back().a[1], 1u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 5u) << "(360 - 1) / 60";
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0x140u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 6u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "the caller's return address";
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
}

}  // namespace
