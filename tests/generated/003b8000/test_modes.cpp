// The mode switch 0x3B90C0 and the restart sequences 0x3B9058 and 0x3B9078
// of unit 0x3B8000. Every other unit is a recording stub; the two mode-pair
// predicates answer as the pair of each case would have them. The mode
// pairs, the block's contents and the predicates' answers are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kSwitch = 0x3B90C0, kRestart = 0x3B9078, kClear = 0x3B9058;
constexpr u32 kFrame = 0x3992C8, kCore = 0x3753D0, kQueue = 0x39A140, kIs27 = 0x3BDEE0, kIs28 = 0x3BDEB8;
// The mode and the step are adjacent halfwords, so one four-byte window at kMode covers both.
// kBytes is an odd address, which is why the tests fill and read its surroundings from kBytes - 1.
constexpr u32 kMode = kGp - 0x74D0, kStep = kGp - 0x74CE, kBytes = kGp - 0x6BE7;
constexpr u32 kArrays = 0x1FAB050;

class Modes : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

struct SwitchCase {
  const char* what;
  u64 request;
  u16 mode, step;
  // The stubs do not look at the mode pair, so a row has to keep these in line with its mode and
  // step: is27 goes with (2, 7), is28 with (2, 8), and the other rows have neither.
  bool is27, is28;  // the predicates' answers
  u16 after;
  // What is left in v0 is not the new mode: 5 from 9 stores mode 5 but ends with 16 in v0.
  u64 v0;
  std::vector<u32> calls;
  u64 cycles;
};

TEST_F(Modes, TheSwitchDecidesTheNewModeAndClearsTheStep) {
  const std::vector<u32> all = {kFrame, kCore, kQueue, kIs27, kIs28};
  // 0x3992C8 is left out when the request is exactly 3 or the old mode is 3, 6 or 7. 0x10003 from
  // 9 does call it, although the mode stored is 3 as well.
  const std::vector<u32> no_frame = {kCore, kQueue, kIs27, kIs28};
  // From 9 or 16 the request's low halfword becomes the mode. From (2, 7) and (2, 8) only request
  // 3 is granted. The remaining rows fall back to mode 1. When 0x3BDEE0 answers 1, 0x3BDEB8 is not
  // asked, so the (2, 7) rows have a shorter call list.
  const SwitchCase cases[] = {
      {"5 from 9", 5, 9, 4, false, false, 5, 16, all, 41},
      {"5 from 4", 5, 4, 4, false, false, 1, 1, all, 42},
      {"5 from 16", 5, 16, 0x8001, false, false, 5, 1, all, 43},
      {"3 from (2, 8)", 3, 2, 8, false, true, 3, 3, no_frame, 28},
      {"4 from (2, 8)", 4, 2, 8, false, true, 1, 1, all, 44},
      {"3 from (2, 7)", 3, 2, 7, true, false, 3, 3, {kCore, kQueue, kIs27}, 24},
      {"9 from (2, 7)", 9, 2, 7, true, false, 1, 1, {kFrame, kCore, kQueue, kIs27}, 40},
      {"3 from 9", 3, 9, 1, false, false, 3, 16, no_frame, 32},
      {"5 from 3", 5, 3, 1, false, false, 1, 1, no_frame, 36},
      {"5 from 6", 5, 6, 1, false, false, 1, 1, no_frame, 38},
      {"5 from 7", 5, 7, 1, false, false, 1, 1, no_frame, 40},
      {"5 from 8", 5, 8, 1, false, false, 1, 1, all, 42},
      // The mode is read signed and whole: -9 and 0x109 are not 9.
      {"5 from -9", 5, 0xFFF7, 1, false, false, 1, 1, all, 42},
      {"5 from 0x109", 5, 0x109, 1, false, false, 1, 1, all, 42},
      // The request is compared in 64 bits and stored as its low halfword.
      {"0x10003 from 9", 0x10003, 9, 2, false, false, 3, 16, all, 41},
      {"0x100000003 from 16", 0x100000003, 16, 2, false, false, 3, 1, all, 43},
  };
  for (const SwitchCase& k : cases) {
    SCOPED_TRACE(k.what);
    // SetUp resets the harness once per test, not per row, so both answers are set again here and
    // none carries over from the row before.
    harness::script(kIs27, {.v0 = k.is27 ? 1u : 0u});
    harness::script(kIs28, {.v0 = k.is28 ? 1u : 0u});
    const harness::Outcome o = harness::checked_run(
        kSwitch, {.init = from_marked(kSp, kGp,
                                      [&](EeContext& c) {
                                        wr16(kMode - 2, 0x1111), wr16(kMode, k.mode), wr16(kStep, k.step),
                                            wr16(kStep + 2, 0x2222);
                                        // Stored little-endian, this puts 0x11 before the two
                                        // bytes, 0x22 and 0x33 in them and 0x44 after. The switch
                                        // must replace the middle two and keep the outer ones.
                                        wr32(kBytes - 1, 0x44332211);
                                        c.gpr[a0].lo = k.request;
                                      }),
                  .memory = {{ram(kMode - 2), 8}, {ram(kBytes - 1), 4}},
                  .writes = {{kMode, 4}, {kBytes, 2}}});
    EXPECT_EQ(call_targets(o), k.calls);
    // This checks the argument only; whether the call happens at all is settled by the call list
    // above.
    for (const harness::StubCall& s : o.calls)
      if (s.target == kFrame) {
        EXPECT_EQ(s.a[0], 0u) << "0x3992C8 with a0 = 0";
      }
    EXPECT_EQ(rd16(kMode), k.after);
    EXPECT_EQ(rd16(kStep), 0u);
    EXPECT_EQ(rd16(kMode - 2), 0x1111u);
    EXPECT_EQ(rd16(kStep + 2), 0x2222u);
    EXPECT_EQ(ram(kBytes)[0], static_cast<u8>(k.request)) << "the request's low byte";
    // Only the low byte is kept, so old mode 0x109 leaves 9 here and 0xFFF7 leaves 0xF7.
    EXPECT_EQ(ram(kBytes)[1], static_cast<u8>(k.mode)) << "the old mode's low byte";
    EXPECT_EQ(ram(kBytes - 1)[0], 0x11);
    EXPECT_EQ(ram(kBytes + 2)[0], 0x44);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The reset's cycles: the set-up, six passes, the second set-up, four
// passes and the end.
constexpr u64 kResetCycles = 14 + 6 * 12 + 4 + 4 * 7 + 5;

TEST_F(Modes, TheClearRunsTheResetAndHandsOn) {
  // The clear sets no v0 of its own after this call, so the stub's 0x77 must still be there at the
  // end.
  harness::script(0x3637B0, {.v0 = 0x77});
  const harness::Outcome o = harness::checked_run(
      kClear, {.init = from_marked(kSp, kGp,
                                   [](EeContext&) {
                                     wr32(kGp - 0x6308, 0x12C9BA0);
                                     // This word lies inside the 0x20 bytes the run may write, so
                                     // the write window alone would not catch a change to it;
                                     // hence the explicit check below.
                                     wr32(kGp - 0x62F4, 0x5555);
                                     // The high bit makes each of the 28 words nonzero, the first
                                     // included, so a word the reset skipped would show.
                                     for (u32 i = 0; i < 0x70; i += 4) wr32(kArrays + i, 0x80000000 | i);
                                   }),
               .writes = {{kGp - 0x6308, 0x20}, {kGp - 0x6BF8, 4}, {kGp - 0x6BEC, 4}, {kArrays, 0x70}}});
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3637B0}));
  EXPECT_EQ(rd32(kGp - 0x6308), 0u);
  EXPECT_EQ(rd32(kGp - 0x62F4), 0x5555u) << "not part of the reset";
  for (u32 i = 0; i < 0x70; i += 4) EXPECT_EQ(rd32(kArrays + i), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The reset adds up to 123 cycles, which makes 131 with the 4 before and the 4 after it.
  EXPECT_EQ(o.cycles, 4 + kResetCycles + 4);
}

TEST_F(Modes, TheRestartRunsItsChainAndTheSetUpOnlyWithA0) {
  const struct {
    u64 a0;
    bool setup;
  } cases[] = {{0, false}, {1, true}, {sx(0x80000000), true}, {0x100000000, true}};
  // a0 is tested in all 64 bits: 0x100000000 has a zero low word and still asks for the set-up.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    harness::script(kFrame, {.v0 = 0x99});
    const harness::Outcome o = harness::checked_run(
        kRestart, {.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         // Unlike the clear, the restart must keep this word. Its
                                         // write window therefore starts one word later, at kGp -
                                         // 0x6304.
                                         wr32(kGp - 0x6308, 0x12C9BA0);
                                         c.gpr[a0].lo = k.a0;
                                       }),
                   .writes = {{kGp - 0x6304, 0x1C}, {kGp - 0x6BF8, 4}, {kGp - 0x6BEC, 4}, {kArrays, 0x70}}});
    std::vector<u32> want = {0x3638F0, 0x3A9510, 0x3A7558, 0x3A87E8, 0x346600, 0x343F88};
    // The optional call comes after the six fixed ones and before 0x3992C8, which is last either
    // way, so its 0x99 is what v0 returns.
    if (k.setup) want.push_back(0x3C4828);
    want.push_back(kFrame);
    // A mismatch ends the test here, since the next line reads the last call and needs the list
    // not to be empty.
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls.back().a[0], 0u) << "0x3992C8 with a0 = 0";
    EXPECT_EQ(rd32(kGp - 0x62EC), 0x8D7F80u) << "the block started";
    EXPECT_EQ(rd32(kGp - 0x6308), 0x12C9BA0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x99u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    // The block's chain is 4 + reset + 4 + 2 + 2 + 2 + 2 + 2 + 4.
    EXPECT_EQ(o.cycles, 5 + (4 + kResetCycles + 18) + 2 + 2 + 2 + (k.setup ? 2 + 1 : 0) + 4);
  }
}

}  // namespace
