// The slot set-up at the board match's start, 0x3CB508 of unit 0x3C8000
// (with the harness probes). The timer preset and the per-slot state
// machine run real (its jump table, a fixture, sends state 0 to the tail);
// 0x3BF7F0, 0x3AEF88 and every other unit are recording stubs. The
// game-state block, the match record and the gp words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c8000/board_test.h"

namespace {

using namespace board_test;

constexpr u32 kSetUp = 0x3CB508, kP = 0x440CE8, kMarks = 0x440D40, kBegin = 0x3BF7F0, kLamp = 0x3AEF88;

TEST_F(Board, TheSlotSetUpPreparesBothSlots) {
  const struct {
    u8 mode;
    u32 target;
  } cases[] = {{0, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 2}, {0x85, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    harness::reset_run();
    harness::script(kBegin, {});
    harness::script(kLamp, {});
    const harness::Outcome o = harness::checked_run(
        kSetUp, {.init = from_marked(kSp, kGp,
                                     [=](EeContext& c) {
                                       for (u32 b = 0; b < 0x70; ++b) ram(kP + b)[0] = static_cast<u8>(0x61 + b);
                                       for (u32 s = 0; s < 2; ++s) wr32(kP + 32 + 28 * s + 24, 0);  // no timer
                                       wr32(kP + 20, 1);
                                       wr32(kP + 24, 1);
                                       std::memset(ram(kMarks), 0x3D, 20);
                                       ram(kState)[0] = k.mode;
                                       ram(0x43B800)[0] = 1;
                                       wr32(0x5204D0, 0x3CB3A8);  // state 0: the tail
                                       std::memset(ram(kInitialKinds), 1, 36);
                                       wr16(kGp - 28232, 1);
                                       wr16(kGp - 28230, 1);
                                       wr32(kGp - 27124, 0x77777777);
                                       wr32(kGp - 27112 - 4, 0);
                                       wr16(kGp - 27128, 0x5555);
                                       wr16(kGp - 25148, 0x6666);
                                       c.gpr[a0].lo = kState;
                                       c.gpr[a1].lo = kP;
                                     }),
                 .writes = {{kP, 0x70}, {kMarks, 16}, {kGp - 27120, 8}, {kGp - 27128, 2}, {kGp - 25148, 2},
                            {kGp - 25164, 2}, {0x879640 + 0x127, 4 * 0xB8A0}}});
    for (u32 j = 0; j < 16; ++j) EXPECT_EQ(ram(kMarks + j)[0], 0xFF) << j;
    EXPECT_EQ(rd32(kMarks + 16), 0x3D3D3D3Du);
    for (u32 s = 0; s < 2; ++s) {
      const u32 r = kP + 32 + 28 * s;
      EXPECT_EQ(rd32(r), 0u);
      EXPECT_EQ(rd32(r + 20), 0u);
      EXPECT_EQ(ram(r + 4)[0], static_cast<u8>(0x61 + 36 + 28 * s));  // the node word stays
      EXPECT_EQ(rd32(kGp - 27120 + 4 * s), k.target);
    }
    EXPECT_EQ(rd32(kGp - 27124), 0x77777777u);
    EXPECT_EQ(rd16(kGp - 27128), 0u);
    EXPECT_EQ(rd16(kGp - 25148), 0u);
    EXPECT_EQ(rd32(kP + 8), 2400u);  // the timer preset
    EXPECT_EQ(rd32(kP + 12), 60u);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kBegin);
    EXPECT_EQ(o.calls[0].a[0], kState);
    EXPECT_EQ(o.calls[0].a[1], kP);
    std::vector<u64> lamps;
    for (const harness::StubCall& call : o.calls)
      if (call.target == kLamp) lamps.push_back(call.a[0]);
    const bool short_tail = k.mode == 5 || k.mode == 6;
    const std::vector<u64> want = short_tail ? std::vector<u64>{0, 1} : std::vector<u64>{0, 2, 1, 3};
    EXPECT_EQ(lamps, want);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

}  // namespace
