// View-track player A of unit 0x390000 (0x3931F0, with 0x392F80 real
// beside it) and the small player routines 0x393708, 0x393810, 0x393838 and
// 0x393870. The routines of other units 0x392F80 calls (0x3BB4D8, 0x407B28,
// 0x38DA28) are scripted stubs; the track tables, frames, player words, the
// enable flag and the counters are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/unit_test.h"
#include "tests/generated/view_control.h"
#include "tests/generated/view_tracks.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_tracks;
using view_control::kGp;
using view_control::kSp;
using L = kit::UnitInfo<0x390000>;

constexpr u32 kStep = 0x3931F0, kStop = 0x393708, kActive = 0x393810, kCount = 0x393838, kSetOffsets = 0x393870;
constexpr u32 kEnable = kGp - 0x7434;
constexpr u32 kCounters = 0x433560;
constexpr u32 kClampWords = 0x4333D8;  // CB+0xA8, CB+0xAC, which 0x392F80 sets

i32 word(u32 a) { return static_cast<i32>(rd32(a)); }

class Players : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- player A ------------------------------------------------------------------------------------

Spans player_a_writes() { return {{kPlayerA, 12}, {kViewRecord, 0x20}, {kClampWords, 8}}; }

harness::Setup player_a(i32 a0_value, i32 track, u32 frames, u32 next) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                place_tracks(kGp, {3, 5, 1});
                                wr32(kPlayerA, static_cast<u32>(track));
                                wr32(kPlayerAFrames, frames);
                                wr32(kPlayerANext, next);
                                std::memset(ram(kViewRecord), 0xEE, 0x20);
                                harness::script(0x3BB4D8, {.v0 = 0, .writes = {}});  // no narrowing
                                c.gpr[a0].lo = sx(static_cast<u32>(a0_value));
                              }),
          .memory = {{ram(kPlayerA), 12}, {ram(kViewRecord), 0x20}},
          .writes = player_a_writes()};
}

// a0 >= 0 starts track a0: its frame count from the length table, the next
// frame 0, and no frame played.
TEST_F(Players, PlayerAStartsATrack) {
  for (const u32 t : {0u, 1u, 2u}) {
    SCOPED_TRACE(t);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kStep, player_a(static_cast<i32>(t), -1, 77, 9));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kPlayerA), t);
    EXPECT_EQ(rd32(kPlayerAFrames), rd32(kLengths + 4 * t));
    EXPECT_EQ(rd32(kPlayerANext), 0u);
    EXPECT_EQ(rd32(kViewRecord), 0xEEEEEEEEu);
    // The frame and the test 6, the start 7, the epilogue 5.
    EXPECT_EQ(o.cycles, 18u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// Idle (a negative track word), a negative a0 changes nothing.
TEST_F(Players, AnIdlePlayerAIsNotStepped) {
  const harness::Outcome o = harness::checked_run(kStep, player_a(-1, -1, 3, 1));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  for (const harness::Span& w : o.stores) EXPECT_GE(w.addr, kSp - 0x30) << "the frame only";
  EXPECT_EQ(word(kPlayerA), -1);
  EXPECT_EQ(rd32(kPlayerANext), 1u);
  EXPECT_EQ(o.cycles, 6u + 3 + 5);
}

// Stepping plays frame `next` of the track through 0x392F80 (its seventh
// value reaches 0x38DA28, its position the view record) and moves to the
// next; the call that plays the last frame also ends the player.
TEST_F(Players, PlayerAStepsThroughItsTrackAndEndsOnTheLastFrame) {
  for (u32 j = 0; j < 5; ++j) {
    SCOPED_TRACE(j);
    harness::reset_run();
    const harness::Setup set = player_a(-2, 1, 5, j);
    const harness::Outcome o = harness::checked_run(kStep, set);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3BB4D8, 0x407B28, 0x407B28, 0x38DA28}));
    EXPECT_EQ(o.calls[3].a[0], 40u + 16 + j) << "the frame played";
    EXPECT_EQ(word(kViewRecord + 0x14), static_cast<i32>(frame_value(1, j, 0)));
    EXPECT_EQ(rd32(kPlayerANext), j + 1);
    EXPECT_EQ(word(kPlayerA), j + 1 < 5 ? 1 : -1);
    EXPECT_EQ(rd32(kPlayerAFrames), 5u);
    // Its own blocks: the frame and tests 6 + 3, the call 7, the count 5, the
    // end 3 on the last frame, the epilogue 5.
    harness::reset_run();
    EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x393290, set).own, j + 1 < 5 ? 26u : 29u);
  }
  // Started and stepped to its end, the player is idle: the next step plays nothing.
  harness::reset_run();
  u32 played = 0;
  harness::Outcome o = harness::checked_run(kStep, player_a(0, -1, 0, 0));
  for (u32 n = 0; n < 4 && word(kPlayerA) >= 0; ++n) {
    harness::reset_run();
    const u32 next = rd32(kPlayerANext);
    o = harness::checked_run(kStep, player_a(-1, 0, 3, next));
    played += o.calls.size() == 4;
  }
  EXPECT_EQ(played, 3u) << "track 0 has three frames";
  harness::reset_run();
  o = harness::checked_run(kStep, player_a(-1, -1, 3, 3));
  EXPECT_TRUE(o.calls.empty());
}

// The end test reads both words after the frame, signed: a count at or
// below the next frame (a short track, a count of 0) ends at once.
TEST_F(Players, PlayerAEndsWhenTheCountIsNotAboveTheNextFrame) {
  struct Case {
    u32 frames, next;
    bool ends;
  };
  for (const Case k : {Case{3, 1, false}, Case{3, 2, true}, Case{0, 0, true}, Case{0xFFFFFFFF, 0, true},
                       Case{0x80000000, 5, true}, Case{0x7FFFFFFF, 0, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << k.frames << " " << k.next);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kStep, player_a(-1, 0, k.frames, k.next));
    EXPECT_EQ(o.calls.size(), 4u);
    EXPECT_EQ(rd32(kPlayerANext), k.next + 1);
    EXPECT_EQ(word(kPlayerA), k.ends ? -1 : 0);
    EXPECT_EQ(rd32(kPlayerAFrames), k.frames);
  }
}

// ---- the small routines --------------------------------------------------------------------------

// 0x393708 stops player B and returns -1.
TEST_F(Players, StopPlayerB) {
  const harness::Outcome o = harness::checked_run(kStop, {.init = from_marked(kSp, kGp, [](EeContext&) { wr32(kPlayerB, 4); }),
                                                          .writes = {{kPlayerB, 4}}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
  EXPECT_EQ(word(kPlayerB), -1);
  EXPECT_EQ(o.stores.size(), 1u);
  EXPECT_EQ(o.cycles, 4u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
}

// 0x393810: 0 while the halfword flag is 0, else whether player B runs;
// v0 and v1 alike.
TEST_F(Players, PlayerBActivity) {
  struct Case {
    u32 flag_word;  // the word at gp-0x7434; its low halfword is the flag
    u32 player;
    u32 want;
    u64 cycles;
  };
  const Case cases[] = {{0, 0, 0, 5},          {0xFFFF0000, 3, 0, 5}, {1, 0, 1, 10},          {1, 0x7FFFFFFF, 1, 10},
                        {0x8000, 5, 1, 10},    {1, 0xFFFFFFFF, 0, 10}, {0xFFFF, 0x80000000, 0, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.flag_word << " " << k.player);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kActive, {.init = from_marked(kSp, kGp, [k](EeContext&) {
                                                                wr32(kEnable, k.flag_word);
                                                                wr32(kPlayerB, k.player);
                                                              })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  }
}

// 0x393838: counter a0 of 26 cycles 0, 1, 2, 3, 0 and v0 = 4 a0; 26 and
// above (unsigned) give -1 and touch nothing.
TEST_F(Players, CountersCycleThroughFourValues) {
  struct Case {
    u32 index;
    u64 v0;
  };
  for (const Case k : {Case{0, 0}, Case{7, 28}, Case{25, 100}}) {
    // The counter before and after; its high bits do not survive.
    for (const auto& [before, after] : {std::pair<u16, u16>{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0xFFFE, 3}, {0x7FFF, 0}}) {
      SCOPED_TRACE(testing::Message() << k.index << " from " << before);
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(kCount, {.init = from_marked(kSp, kGp,
                                                                                   [k, before](EeContext& c) {
                                                                                     std::memset(ram(kCounters - 2), 0x5A, 2 * 26 + 4);
                                                                                     wr16(kCounters + 2 * k.index, before);
                                                                                     c.gpr[a0].lo = k.index;
                                                                                   }),
                                                               .writes = {{kCounters + 2 * k.index, 2}}});
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(rd16(kCounters + 2 * k.index), after);
      EXPECT_EQ(o.cycles, 12u);
      for (u32 i = 0; i < 26; ++i) {
        if (i != k.index) {
          EXPECT_EQ(rd16(kCounters + 2 * i), 0x5A5Au) << i;
        }
      }
      EXPECT_EQ(rd16(kCounters - 2), 0x5A5Au);
      EXPECT_EQ(rd16(kCounters + 52), 0x5A5Au);
    }
  }
  for (const u32 bad : {26u, 27u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bad);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kCount, {.init = from_marked(kSp, kGp, [bad](EeContext& c) {
                                                               c.gpr[a0].lo = sx(bad);
                                                             })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 5u);
  }
}

// 0x393870 stores f12..f17 as they are (a NaN's bits included) and returns
// player A's word address.
TEST_F(Players, TheSixTrackOffsets) {
  const u32 bits[6] = {fbits(1.5f), fbits(-0.0f), 0x7FC00001, fbits(-1e30f), 0x00000001, fbits(4096.0f)};
  const harness::Outcome o = harness::checked_run(kSetOffsets, {.init = from_marked(kSp, kGp,
                                                                                    [&bits](EeContext& c) {
                                                                                      std::memset(ram(kOffsets - 4), 0xEE, 32);
                                                                                      for (u32 f = 0; f < 6; ++f) c.fpr[12 + f] = bits[f];
                                                                                    }),
                                                                .writes = {{kOffsets, 24}}});
  for (u32 f = 0; f < 6; ++f) EXPECT_EQ(rd32(kOffsets + 4 * f), bits[f]) << f;
  EXPECT_EQ(rd32(kOffsets - 4), 0xEEEEEEEEu);
  EXPECT_EQ(rd32(kOffsets + 24), 0xEEEEEEEEu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kPlayerA);
  EXPECT_EQ(o.stores.size(), 6u);
  EXPECT_EQ(o.cycles, 9u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
}

// ---- entries -------------------------------------------------------------------------------------

TEST_F(Players, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered at the return point, 0x3931F0 returns to a frame's zero
  const std::vector<u32> mine = harness::entries_in<L>({{kStep, 0x393290}, {kStop, 0x393718}, {kActive, 0x393898}});
  // 0x3931F0 and its return point; 0x393708, 0x393810, 0x393838, 0x393870.
  EXPECT_EQ(mine.size() - 1, 2u + 4u);
  harness::Setup set = player_a(-1, 0, 3, 0);
  const auto init = set.init;
  set.init = [init](EeContext& c) {
    init(c);
    std::memset(ram(kSp), 0, 0x30);
    c.gpr[s0].lo = 0x8C0000;
    c.gpr[a0].lo = harness::sweep_address() == kCount ? 3 : sx(0xFFFFFFFF);
  };
  set.writes = set.writes + Spans{{kPlayerB, 4}, {kCounters, 52}, {kOffsets, 24}};
  set.frame = 0x30;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, set)));
}

}  // namespace
