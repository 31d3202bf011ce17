// The end of 0x3C2F40 of unit 0x3C0000 with unit 0x3C4000 linked whole: its
// jump to the two-digit counter 0x3C6738 runs the counter real, in all three
// modes alike, which draws the number and returns to this routine's caller.
// What the jump hands over (the number and its place in the argument
// registers, the frame released, the saved registers back) is noted at the
// counter's first label, entered after the last gauge and from the routine's
// first instruction. The other units are recording stubs; the counter's
// state byte and the number's source word are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/first_at.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kAfterLastGauge = 0x3C309C, kStateEntry = 0x3CD868, kTwoDigits = 0x3C6738;
constexpr u32 kGsA = 0x3CD918, kSprite = 0x3CE508, kColourWord = kGp - 0x69B8, kStateByte = 0x43B803;

class ShakeAcross : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// The counter's calls after the jump for the number 5 at (0x140, 6) on
// packet path 0: its two opening state calls, the digits 0 and 5 (u = 0 and
// 200) and the closing jump to 0x3CD918, at the caller's depth.
void expect_counter_drew_five(const harness::Outcome& o, std::size_t from) {
  ASSERT_EQ(o.calls.size(), from + 5);
  const u32 targets[] = {kGsA, kStateEntry, kSprite, kSprite, kGsA};
  const u64 second[] = {0, 1, 0, 0, 1};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.calls[from + i].target, targets[i]);
    EXPECT_EQ(o.calls[from + i].a[0], 0u) << "packet path 0";
    EXPECT_EQ(o.calls[from + i].a[1], second[i]);
  }
  for (std::size_t d = 0; d < 2; ++d) {
    const harness::StubCall& k = o.calls[from + 2 + d];
    EXPECT_EQ(k.a[2], 1u);
    EXPECT_EQ(k.a[3], d == 0 ? 0x140u - 0x27 : 0x140u) << "x";
    EXPECT_EQ(k.t[0], 6u) << "y";
    EXPECT_EQ(k.t[1], 0x28u);
    EXPECT_EQ(k.t[2], 0x2Fu);
    EXPECT_EQ(k.t[3], d == 0 ? 0u : 200u) << "u = digit x 40";
  }
  EXPECT_EQ(o.calls[from + 4].depth + 1, o.calls[from].depth) << "the counter's last is a jump";
  EXPECT_EQ(rd64(kColourWord), 0x80808080u);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "back at the caller";
}

TEST_F(ShakeAcross, TheNumbersJumpRunsTheCounter) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               for (u32 r = s0; r <= s5; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                               wr64(kSp + 0x60, 0x1000);
                                               wr32(kGp - 0x74C0, 420);
                                               *ram(kStateByte) = 0;
                                               c.gpr[s0].lo = 1;  // side 1's pass was the last
                                             }),
                         .writes = {{kColourWord, 8}},  // the counter's colour
                         .frame = 0x70};
  const first_at::Watch watch(kTwoDigits);
  const harness::Outcome o = harness::checked_run(kAfterLastGauge, s);
  ASSERT_TRUE(first_at::seen());
  const EeContext& h = first_at::ctx();
  ASSERT_EQ(first_at::calls(), 1u);
  ASSERT_GE(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kStateEntry);
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].a[1], 1u);
  EXPECT_EQ(h.gpr[a0].lo, 0u);
  EXPECT_EQ(h.gpr[a1].lo, 5u) << "(360 - 1) / 60";
  EXPECT_EQ(h.gpr[a2].lo, 0x140u);
  EXPECT_EQ(h.gpr[a3].lo, 6u);
  EXPECT_EQ(h.gpr[sp].lo, kSp + 0x70);
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(h.gpr[r].lo, 0x700u + r);
  expect_counter_drew_five(o, 1);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x70);
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r) << "the counter restores its own saves";
  // This routine's last blocks, then the counter's digit path.
  EXPECT_EQ(o.cycles, 1u + 3 + 15 + 13 + (18 + 5 + 3 + 8 + 15 + 13 + 1 + 11));
}

TEST_F(ShakeAcross, AWholeRunDrawsTheNumberThroughTheCounterToo) {
  // From the routine's first instruction through this unit's depth source,
  // counter rows and gauges (no panel present, so each gauge returns at
  // once) to the jump and through the counter.
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               std::memset(ram(0x440940), 0, 4 * 0x30);
                                               std::memset(ram(0x1FAC878), 0, 0x40 + 2 * 40);
                                               *ram(0x43B7F8) = 0;
                                               *ram(kStateByte) = 0;
                                               wr32(kGp - 0x74C0, 420);
                                             }),
                         // the depth, the colour, the gauges' arrays and the counter records
                         .writes = {{kGp - 0x69C0, 4}, {kColourWord, 8}, {0x1FAC878, 0x40 + 2 * 40}}};
  const first_at::Watch watch(kTwoDigits);
  const harness::Outcome o = harness::checked_run(0x3C2F40, s);
  ASSERT_TRUE(first_at::seen());
  const EeContext& h = first_at::ctx();
  const std::size_t before = first_at::calls();
  ASSERT_GE(before, 1u);
  EXPECT_EQ(o.calls[before - 1].target, kStateEntry);
  EXPECT_EQ(o.calls[before - 1].a[0], 0u);
  EXPECT_EQ(o.calls[before - 1].a[1], 1u);
  EXPECT_EQ(h.gpr[a0].lo, 0u);
  EXPECT_EQ(h.gpr[a1].lo, 5u) << "(360 - 1) / 60";
  EXPECT_EQ(h.gpr[a2].lo, 0x140u);
  EXPECT_EQ(h.gpr[a3].lo, 6u);
  EXPECT_EQ(h.gpr[sp].lo, kSp);
  EXPECT_EQ(h.gpr[ra].lo, 0x1000u) << "the caller's return address";
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(h.gpr[r].lo, harness::register_mark(r));
  expect_counter_drew_five(o, before);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s6; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
}

}  // namespace
