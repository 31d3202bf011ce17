// The view-track players of unit 0x390000: player A (0x3931F0, with 0x392F80
// real beside it, and 0x3932F0), player B (0x3934D0, 0x393550, 0x393708,
// 0x393718, 0x393788, 0x393810), the counters 0x393838 and the offsets
// 0x393870. The routines of other units they call (0x3BB4D8, 0x407B28,
// 0x38DA28, 0x38DBC0, 0x34AA60, 0x3ABCC0, 0x366EB8, 0x36DDD0) are scripted
// stubs; the track tables, frames, player words, the float constants at
// gp-0x7F64..gp-0x7F58, the enable flag and the counters are fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/generated/00390000/view_tracks.h"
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


// ---- player A's angles (0x3932F0) ---------------------------------------------------------------------

constexpr u32 kAngles = 0x3932F0, kOutputs = 0x1E0000;  // seven words, one for each output
constexpr u32 kF64 = kGp - 0x7F64, kF60 = kGp - 0x7F60, kF5C = kGp - 0x7F5C, kF58 = kGp - 0x7F58;

harness::Setup angles_setup(i32 track, u32 frames, u32 next) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                place_tracks(kGp, {3, 5});
                                wr32(kPlayerA, static_cast<u32>(track));
                                wr32(kPlayerAFrames, frames);
                                wr32(kPlayerANext, next);
                                wr32(kF64, fbits(0.25f));
                                wr32(kF60, fbits(2.0f));
                                std::memset(ram(kOutputs), 0xEE, 0x20);
                                harness::script(0x407B28, {.v0 = 0, .f0 = fbits(0.5f), .writes = {}});
                                c.gpr[a0].lo = kOutputs;
                                c.gpr[a1].lo = kOutputs + 4;
                                c.gpr[a2].lo = kOutputs + 8;
                                c.gpr[a3].lo = kOutputs + 12;
                                c.gpr[t0].lo = kOutputs + 16;
                                c.gpr[t1].lo = kOutputs + 20;
                                c.gpr[t2].lo = kOutputs + 24;
                              }),
          .writes = {{kPlayerA, 12}, {kOutputs, 28}}};
}

// The frame's two angles from 0x407B28 (dy over the horizontal distance,
// then dz over dx), scaled by 65536 / F60 with the offset F64, the position
// with y and z negated, the seventh value as an integer; the next frame, and
// the end on the last.
TEST_F(Players, PlayerAFrameAsAngles) {
  for (const u32 j : {0u, 3u, 4u}) {
    SCOPED_TRACE(j);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kAngles, angles_setup(1, 5, j));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x407B28, 0x407B28}));
    const float p0 = frame_value(1, j, 0), p1 = frame_value(1, j, 1), p2 = frame_value(1, j, 2);
    const float dx = frame_value(1, j, 3) - p0, dy = frame_value(1, j, 4) - p1, dz = frame_value(1, j, 5) - p2;
    EXPECT_EQ(o.calls[0].f12, fbits(dy));
    EXPECT_EQ(o.calls[0].f13, fbits(std::sqrt(dx * dx + dz * dz)));
    EXPECT_EQ(o.calls[1].f12, fbits(dz));
    EXPECT_EQ(o.calls[1].f13, fbits(dx));
    EXPECT_EQ(rd32(kOutputs), fbits(p0));
    EXPECT_EQ(rd32(kOutputs + 4), fbits(-p1));
    EXPECT_EQ(rd32(kOutputs + 8), fbits(-p2));
    EXPECT_EQ(word(kOutputs + 12), -16384) << "-0.5 * 65536 / 2";
    EXPECT_EQ(word(kOutputs + 16), -8192) << "-(0.5 - 0.25) * 65536 / 2";
    EXPECT_EQ(rd32(kOutputs + 20), 0u);
    EXPECT_EQ(word(kOutputs + 24), static_cast<i32>(frame_value(1, j, 6)));
    EXPECT_EQ(rd32(kOutputs + 28), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(kPlayerANext), j + 1);
    EXPECT_EQ(word(kPlayerA), j == 4 ? -1 : 1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    // The frame 29, the frame's floats 31, the second call 4, the outputs
    // 31, the end 4 on the last frame, the epilogue 20.
    EXPECT_EQ(o.cycles, 29u + 31 + 4 + 31 + (j == 4 ? 4 : 0) + 20);
  }
  harness::reset_run();
  const harness::Outcome idle = harness::checked_run(kAngles, angles_setup(-1, 5, 0));
  EXPECT_TRUE(idle.calls.empty());
  EXPECT_EQ(rd32(kOutputs), 0xEEEEEEEEu) << "no output when idle";
  EXPECT_EQ(rd32(kPlayerANext), 0u);
  EXPECT_EQ(idle.cycles, 29u + 20);
}

// ---- player B ----------------------------------------------------------------------------------------

constexpr u32 kStartB = 0x3934D0, kStepB = 0x393550, kSetUpB = 0x393718, kRunB = 0x393788;
constexpr u32 kBFrames = 0x8BC624, kBNext = 0x8BC628, kBEnd = 0x8BC62C, kBMode = 0x8BC630, kBMatrix = 0x8BC640;
constexpr u32 kClamped = kGp - 0x7420, kWord6fac = kGp - 0x6FAC, kFinished = kGp - 0x6F68;
constexpr u32 kMatrix = 0x1E1000;

Spans player_b_writes() {
  return {{kPlayerB, 0x14}, {kBMatrix, 0x40}, {kViewRecord, 0x20}, {kClampWords, 8}, {kWord6fac, 4}, {kFinished, 4}};
}

struct PlayerB {
  i32 player = -1;
  u32 frames = 3, next = 0;
  u32 enable = 1;
  u64 set_up = 0;  // 0x3ABCC0's answer
};

harness::Setup player_b(const PlayerB& k, std::function<void(EeContext&)> args) {
  return {.init = from_marked(kSp, kGp,
                              [k, args](EeContext& c) {
                                place_tracks(kGp, {3, 5});
                                wr32(kPlayerB, static_cast<u32>(k.player));
                                wr32(kBFrames, k.frames);
                                wr32(kBNext, k.next);
                                wr32(kBEnd, 0x5555);
                                wr32(kBMode, 0x5555);
                                wr32(kClamped, 0x4321);
                                wr32(kWord6fac, 9);
                                wr32(kFinished, 9);
                                wr32(kEnable, k.enable);
                                wr32(kF5C, fbits(0.125f));
                                wr32(kF58, fbits(4.0f));
                                std::memset(ram(kViewRecord), 0xEE, 0x20);
                                harness::script(0x407B28, {.v0 = 0, .f0 = fbits(0.5f), .writes = {}});
                                harness::script(0x3ABCC0, {.v0 = k.set_up, .writes = {}});
                                args(c);
                              }),
          .writes = player_b_writes()};
}

// 0x3934D0: -1 reads player B's word, -2 stops it; any other a0 starts it on
// track 0 with a copy of the matrix at a2, a negative a0 also taking the
// value at gp-0x7420 for the end.
TEST_F(Players, PlayerBStart) {
  struct Case {
    i32 a0;
    u64 v0;
    i32 player;
    u32 end;
    u64 cycles;
  };
  for (const Case k : {Case{-1, 7, 7, 0x5555, 10}, Case{-2, 0, -1, 0x5555, 14}, Case{-3, 0, 0, 0x4321, 26},
                       Case{static_cast<i32>(0x80000000), 0, 0, 0x4321, 26}, Case{5, 0, 0, 0x5555, 24},
                       Case{0, 0, 0, 0x5555, 24}}) {
    SCOPED_TRACE(k.a0);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kStartB, player_b({.player = 7, .frames = 9, .next = 9}, [k](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(k.a0));
      c.gpr[a2].lo = kMatrix;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(word(kPlayerB), k.player);
    EXPECT_EQ(rd32(kBEnd), k.end);
    const bool started = k.a0 != -1 && k.a0 != -2;
    EXPECT_EQ(rd32(kBFrames), started ? 3u : 9u);
    EXPECT_EQ(rd32(kBNext), started ? 0u : 9u);
    EXPECT_EQ(rd32(kWord6fac), started ? 0u : 9u);
    if (started) {
      ASSERT_EQ(call_targets(o), std::vector<u32>{0x34AA60});
      EXPECT_EQ(o.calls[0].a[0], kBMatrix);
      EXPECT_EQ(o.calls[0].a[1], kMatrix);
      EXPECT_EQ(o.calls[0].a[2], 3u) << "the frame count, as it was left";
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// 0x393550: the frame's position and angles into the view record (angles
// scaled by 4096 / F58, the heading less F5C), the bounds and 0x38DA28 with
// the seventh value; the last frame ends the player and calls 0x38DBC0(0).
TEST_F(Players, PlayerBStep) {
  for (const u32 j : {0u, 2u}) {
    SCOPED_TRACE(j);
    harness::reset_run();
    const harness::Outcome o =
        harness::checked_run(kStepB, player_b({.player = 1, .frames = 3, .next = j}, [](EeContext&) {}));
    const bool last = j == 2;
    ASSERT_EQ(call_targets(o), last ? (std::vector<u32>{0x407B28, 0x407B28, 0x38DA28, 0x38DBC0})
                                    : (std::vector<u32>{0x407B28, 0x407B28, 0x38DA28}));
    EXPECT_EQ(o.calls[2].a[0], 40u + 16 + j);
    EXPECT_EQ(o.calls[2].a[1], 1u);
    if (last) {
      EXPECT_EQ(o.calls[3].a[0], 0u);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, last ? 1u : 0u);
    EXPECT_EQ(word(kPlayerB), last ? -1 : 1);
    EXPECT_EQ(rd32(kBNext), j + 1);
    EXPECT_EQ(word(kViewRecord), 512) << "0.5 * 4096 / 4";
    EXPECT_EQ(word(kViewRecord + 4), 384) << "(0.5 - 0.125) * 4096 / 4";
    EXPECT_EQ(rd32(kViewRecord + 8), 0u);
    EXPECT_EQ(rd32(kViewRecord + 0xC), 0xEEEEEEEEu);
    for (u32 m = 0; m < 3; ++m) EXPECT_EQ(word(kViewRecord + 0x14 + 4 * m), static_cast<i32>(frame_value(1, j, m)));
    EXPECT_EQ(rd32(kClampWords), 1u);
    EXPECT_EQ(rd32(kClampWords + 4), 10000u);
    EXPECT_EQ(o.cycles, last ? 110u : 102u);
  }
  harness::reset_run();
  const harness::Outcome idle = harness::checked_run(kStepB, player_b({}, [](EeContext&) {}));
  EXPECT_TRUE(idle.calls.empty());
  EXPECT_EQ(idle.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kViewRecord), 0xEEEEEEEEu);
  EXPECT_EQ(idle.cycles, 27u);
}

// A next frame of -1 reads the 28 bytes before the track's first frame
// (its index times 28 taken as a signed offset) and leaves the next frame
// 0; here they hold a frame that names track 2's first.
TEST_F(Players, ANextFrameOfMinusOneReadsTheFrameBeforeTheTrack) {
  const auto before = [](EeContext&) {
    for (u32 m = 0; m < 7; ++m) wr32(kFrames + 0x1000 - 28 + 4 * m, fbits(frame_value(2, 0, m)));
  };
  harness::Setup sa = angles_setup(1, 5, 0xFFFFFFFFu);
  const auto init_a = sa.init;
  sa.init = [init_a, before](EeContext& c) {
    init_a(c);
    before(c);
  };
  const harness::Outcome a = harness::checked_run(kAngles, sa);
  ASSERT_EQ(call_targets(a), (std::vector<u32>{0x407B28, 0x407B28}));
  const float p0 = frame_value(2, 0, 0), p1 = frame_value(2, 0, 1), p2 = frame_value(2, 0, 2);
  const float dx = frame_value(2, 0, 3) - p0, dy = frame_value(2, 0, 4) - p1, dz = frame_value(2, 0, 5) - p2;
  EXPECT_EQ(a.calls[0].f12, fbits(dy));
  EXPECT_EQ(a.calls[0].f13, fbits(std::sqrt(dx * dx + dz * dz)));
  EXPECT_EQ(a.calls[1].f12, fbits(dz));
  EXPECT_EQ(a.calls[1].f13, fbits(dx));
  EXPECT_EQ(rd32(kOutputs), fbits(p0));
  EXPECT_EQ(rd32(kOutputs + 4), fbits(-p1));
  EXPECT_EQ(rd32(kOutputs + 8), fbits(-p2));
  EXPECT_EQ(word(kOutputs + 24), static_cast<i32>(frame_value(2, 0, 6)));
  EXPECT_EQ(rd32(kPlayerANext), 0u);
  EXPECT_EQ(word(kPlayerA), 1);
  EXPECT_EQ(a.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(a.cycles, 29u + 31 + 4 + 31 + 20);

  harness::reset_run();
  const harness::Outcome b =
      harness::checked_run(kStepB, player_b({.player = 1, .frames = 3, .next = 0xFFFFFFFFu}, before));
  ASSERT_EQ(call_targets(b), (std::vector<u32>{0x407B28, 0x407B28, 0x38DA28}));
  EXPECT_EQ(b.calls[2].a[0], 40u + 16 * 2);
  EXPECT_EQ(b.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(word(kPlayerB), 1);
  EXPECT_EQ(rd32(kBNext), 0u);
  for (u32 m = 0; m < 3; ++m) EXPECT_EQ(word(kViewRecord + 0x14 + 4 * m), static_cast<i32>(frame_value(2, 0, m)));
  EXPECT_EQ(b.cycles, 102u);
}

// Both steps test the next frame against the count signed: a count with the
// sign bit set is below frame 1 and ends the player (an unsigned test would
// run on).
TEST_F(Players, ANegativeCountEndsEitherStep) {
  for (const u32 frames : {0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << std::hex << frames);
    harness::reset_run();
    const harness::Outcome a = harness::checked_run(kAngles, angles_setup(1, frames, 0));
    EXPECT_EQ(call_targets(a), (std::vector<u32>{0x407B28, 0x407B28}));
    EXPECT_EQ(word(kPlayerA), -1);
    EXPECT_EQ(rd32(kPlayerAFrames), frames);
    EXPECT_EQ(rd32(kPlayerANext), 1u);
    EXPECT_EQ(a.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(a.cycles, 29u + 31 + 4 + 31 + 4 + 20);

    harness::reset_run();
    const harness::Outcome b =
        harness::checked_run(kStepB, player_b({.player = 1, .frames = frames, .next = 0}, [](EeContext&) {}));
    EXPECT_EQ(call_targets(b), (std::vector<u32>{0x407B28, 0x407B28, 0x38DA28, 0x38DBC0}));
    EXPECT_EQ(b.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(word(kPlayerB), -1);
    EXPECT_EQ(rd32(kBFrames), frames);
    EXPECT_EQ(rd32(kBNext), 1u);
    EXPECT_EQ(b.cycles, 110u);
  }
}

// 0x393788: 0 only when player B is idle; 1 for a step still running and
// after the last, which also stops the player, marks gp-0x6F68, and calls
// 0x38DA28 with the end value and 0x36DDD0 with a0, a1.
TEST_F(Players, PlayerBRun) {
  struct Case {
    const char* what;
    PlayerB k;
    u64 v0;
    std::vector<u32> calls;
    u64 cycles;
  };
  const Case cases[] = {
      {"idle", {}, 0, {}, 18},
      {"running", {.player = 0, .frames = 3, .next = 1}, 1, {0x407B28, 0x407B28, 0x38DA28}, 24 + 102},
      {"the last frame", {.player = 0, .frames = 3, .next = 2}, 1,
       {0x407B28, 0x407B28, 0x38DA28, 0x38DBC0, 0x38DA28, 0x36DDD0}, 31 + 110},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kRunB, player_b(e.k, [](EeContext& c) {
      c.gpr[a0].lo = 0x61;
      c.gpr[a1].lo = 0x62;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, e.v0);
    EXPECT_EQ(call_targets(o), e.calls);
    EXPECT_EQ(rd32(kFinished), e.calls.size() == 6 ? 0xFFFFFFFFu : 9u);
    if (e.calls.size() == 6) {
      EXPECT_EQ(o.calls[4].a[0], 0x5555u) << "the end value";
      EXPECT_EQ(o.calls[5].a[0], 0x61u);
      EXPECT_EQ(o.calls[5].a[1], 0x62u);
      EXPECT_EQ(word(kPlayerB), -1);
    }
    EXPECT_EQ(o.cycles, e.cycles);
  }
}

// 0x393718: nothing while the flag is 0; 0x3ABCC0's non-zero answer is
// returned; else the mode word (a1 = 4), the end value, the matrix from
// 0x366EB8 and the start through 0x3934D0 with a0 = a1.
TEST_F(Players, PlayerBSetUp) {
  struct Case {
    const char* what;
    PlayerB k;
    i32 a1;
    u64 v0;
    std::vector<u32> calls;
    u32 mode, end;
    u64 cycles;
  };
  const Case cases[] = {
      {"disabled", {.enable = 0xFFFF0000}, 4, 0, {}, 0x5555, 0x5555, 10},
      {"refused", {.set_up = 5}, 4, 5, {0x3ABCC0}, 0x5555, 0x5555, 14},
      {"mode 4", {}, 4, 0, {0x3ABCC0, 0x366EB8, 0x34AA60}, 1, 0x4321, 27 + 24},
      {"mode 2", {}, 2, 0, {0x3ABCC0, 0x366EB8, 0x34AA60}, 0, 0x4321, 27 + 24},
      {"mode -3", {}, -3, 0, {0x3ABCC0, 0x366EB8, 0x34AA60}, 0, 0x4321, 27 + 26},
      {"mode 5", {}, 5, 0, {0x3ABCC0, 0x366EB8, 0x34AA60}, 0, 0x4321, 27 + 24},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kSetUpB, player_b(e.k, [e](EeContext& c) {
      c.gpr[a0].lo = 0x71;
      c.gpr[a1].lo = sx(static_cast<u32>(e.a1));
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, e.v0);
    ASSERT_EQ(call_targets(o), e.calls);
    if (!e.calls.empty()) {
      EXPECT_EQ(o.calls[0].a[0], 0x71u);
      EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(e.a1)));
    }
    if (e.calls.size() == 3) {
      EXPECT_EQ(o.calls[1].a[0], kSp - 0x60) << "the frame's matrix";
      EXPECT_EQ(o.calls[2].a[1], kSp - 0x60);
      EXPECT_EQ(word(kPlayerB), 0);
    }
    EXPECT_EQ(rd32(kBMode), e.mode);
    EXPECT_EQ(rd32(kBEnd), e.end);
    EXPECT_EQ(o.cycles, e.cycles);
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
  const std::vector<u32> mine = harness::entries_in<L>({{kStep, 0x393290}, {kAngles, 0x393898}});
  // 0x3931F0, 0x3932F0 and 0x3934D0 with their return points (1, 2, 1);
  // 0x393550 and its four; 0x393708; 0x393718 and its three; 0x393788 and
  // its three; 0x393810, 0x393838, 0x393870.
  EXPECT_EQ(mine.size() - 1, 2u + 3u + 2u + 5u + 1u + 4u + 4u + 3u);
  harness::Setup set = player_a(-1, 0, 3, 0);
  const auto init = set.init;
  set.init = [init](EeContext& c) {
    init(c);
    std::memset(ram(kSp), 0, 0x30);
    c.gpr[s0].lo = 0x8C0000;
    c.gpr[a0].lo = harness::sweep_address() == kCount ? 3 : sx(0xFFFFFFFF);
    // The outputs of 0x3932F0 in its saved registers, the players' upper half.
    const bool angles = harness::sweep_address() >= kAngles && harness::sweep_address() < kStartB;
    for (u32 r = s0; r <= s6; ++r) c.gpr[r].lo = angles ? kOutputs + 4 * (r - s0) : 0;
    c.gpr[s7].lo = 0x8C0000;
    if (!angles) c.gpr[s0].lo = 0x8C0000;
    if (harness::sweep_address() == kAngles)
      for (const u32 r : {a0, a1, a2, a3, t0, t1, t2}) c.gpr[r].lo = kOutputs;
    c.gpr[v1].lo = 0x8C0000;
    c.gpr[a2].lo = 0x1E1000;
  };
  set.writes = set.writes + player_b_writes() + Spans{{kCounters, 52}, {kOffsets, 24}, {kOutputs, 28}};
  set.frame = 0xE0;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, set)));
}

}  // namespace
