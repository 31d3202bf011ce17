// The two-player frame update 0x3A9898 of unit 0x3A8000 (with the harness
// probes). Its callees in other units (the effect 0x392F80, the five
// per-frame services, 0x363630, the pose calls 0x364080 and 0x34E8B0, the
// tail's 0x366ED0 and 0x3DB690) are recording stubs, scripted where a case
// needs a result or a write. The player records, the pose records, the
// display objects and the effect's globals are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;
constexpr u32 record(u32 k) { return kP0 + kRecordBytes * k; }
// The display objects the records point at, and one a pose call may swap in.
constexpr u32 kObject[2] = {0x600000, 0x600100}, kSwapped = 0x600200;

constexpr u32 kEffect = 0x392F80, kPoseSet = 0x364080, kPoseApply = 0x34E8B0;
constexpr u32 kBit22 = 0x400000;

// What one routine of the pair addresses.
struct Twin {
  const char* name;
  u32 start;
  u32 poses;     // pose record of player 0 (player 1's follows, 12 bytes on)
  u32 done;      // the effect's done flag
  u32 arg0;      // the effect's first argument
  u32 arg1;      // its second
  u32 hold;      // the hold flag
};
constexpr Twin kScripted{"0x3A9898", 0x3A9898, 0x8D78B0, gp_at(-0x63C0), gp_at(-0x63C8), gp_at(-0x63C4),
                         gp_at(-0x63CC)};

// A pose record: +0 state, +6 pose number, +8 last frame, +10 counter
// (+2 and +4 carry marks the routines never touch).
struct Pose {
  u16 state, pose, last, counter;
};
void put_pose(const Twin& t, u32 k, Pose p) {
  const u32 a = t.poses + 12 * k;
  wr16(a + 0, p.state);
  wr16(a + 2, 0xA1A2);
  wr16(a + 4, 0xB1B2);
  wr16(a + 6, p.pose);
  wr16(a + 8, p.last);
  wr16(a + 10, p.counter);
}
Pose pose_of(const Twin& t, u32 k) {
  const u32 a = t.poses + 12 * k;
  return {rd16(a), rd16(a + 6), rd16(a + 8), rd16(a + 10)};
}

// The fields of each record the routines touch and their neighbours, filled
// with a pattern; +0xC0 names the player's display object, whose words
// +0x20..+0x28 are marked too.
constexpr u32 kLowFirst = 0xB0, kLowEnd = 0x130, kHighFirst = 0xB060, kHighEnd = 0xB090;
void put_records(u32 word24_0, u32 word24_1) {
  for (u32 k = 0; k < 2; ++k) {
    for (u32 i = kLowFirst; i < kLowEnd; ++i) ram(record(k) + i)[0] = static_cast<u8>(0x40 + i + k);
    for (u32 i = kHighFirst; i < kHighEnd; ++i) ram(record(k) + i)[0] = static_cast<u8>(0x90 + i + k);
    wr32(record(k) + 0xC0, kObject[k]);
    wr32(kObject[k] + 0x20, 0x11111111);
    wr32(kObject[k] + 0x28, 0x22222222);
  }
  wr32(kObject[0] + 0x24, word24_0);
  wr32(kObject[1] + 0x24, word24_1);
  wr32(kSwapped + 0x24, 0xFFFFFFFF);
}

// The bytes the routines may change, as snapshots to compare whole.
struct Snapshot {
  std::vector<u8> low[2], high[2];
  static Snapshot take() {
    Snapshot s;
    for (u32 k = 0; k < 2; ++k) {
      s.low[k].assign(ram(record(k) + kLowFirst), ram(record(k) + kLowEnd));
      s.high[k].assign(ram(record(k) + kHighFirst), ram(record(k) + kHighEnd));
    }
    return s;
  }
  void put16(u32 k, u32 off, u16 v) { std::memcpy(&low[k][off - kLowFirst], &v, 2); }
  void put8(u32 k, u32 off, u8 v) { low[k][off - kLowFirst] = v; }
  void put32_high(u32 k, u32 off, u32 v) { std::memcpy(&high[k][off - kHighFirst], &v, 4); }
  u16 get16(u32 k, u32 off) const {
    u16 v;
    std::memcpy(&v, &low[k][off - kLowFirst], 2);
    return v;
  }
};
void expect_records(const Snapshot& want) {
  const Snapshot now = Snapshot::take();
  for (u32 k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "player " << k);
    for (u32 i = 0; i < want.low[k].size(); ++i)
      EXPECT_EQ(now.low[k][i], want.low[k][i]) << "record +0x" << std::hex << kLowFirst + i;
    for (u32 i = 0; i < want.high[k].size(); ++i)
      EXPECT_EQ(now.high[k][i], want.high[k][i]) << "record +0x" << std::hex << kHighFirst + i;
  }
}

// What a played frame writes into player k's record: the shown byte, the
// frame f at +0xBC and +0xC4, the pose words.
void played(Snapshot& s, u32 k, u16 f, u32 q, u32 frame_word, u32 b078, u32 b084) {
  s.put8(k, 0x127, 1);
  s.put16(k, 0xBC, f);
  s.put16(k, 0xC4, f);
  s.put32_high(k, 0xB088, q);
  s.put32_high(k, 0xB078, b078);
  s.put32_high(k, 0xB074, b078);
  s.put32_high(k, 0xB084, b084);
  s.put32_high(k, 0xB070, frame_word);
  s.put32_high(k, 0xB06C, frame_word);
}
// The tail's copy of +0xC4 to +0xC6 in both records.
void tail_copies(Snapshot& s) {
  for (u32 k = 0; k < 2; ++k) s.put16(k, 0xC6, s.get16(k, 0xC4));
}

harness::Spans writes_of(const Twin& t) {
  harness::Spans w = {{t.done, 2}, {t.arg1, 4}, {t.poses, 24}, {kSwapped + 0x24, 4}};
  for (u32 k = 0; k < 2; ++k) {
    w.push_back({record(k) + 0xBC, 2});
    w.push_back({record(k) + 0xC4, 4});
    w.push_back({record(k) + 0x127, 1});
    w.push_back({record(k) + 0xB06C, 0x20});
    w.push_back({kObject[k] + 0x24, 4});
  }
  return w;
}

// Charges of 0x3A9898 by path, from its layout: the head with the effect's
// flag set; the effect's call and the step of its argument; each player by
// state, plus the step to the next; the tail.
constexpr u64 kHead = 33, kEffectCall = 7, kArgStep = 2;
constexpr u64 kPlayed = 55, kCounterStep = 2, kShown = 15, kShowStep = 2, kHidden = 15, kOther = 14, kNext = 4;
constexpr u64 kTail = 21;

class Update : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    for (u32 target : {kEffect, 0x35B4B0u, 0x3532A0u, 0x341218u, 0x3D1040u, 0x3D37E0u, 0x363630u, kPoseSet,
                       kPoseApply, 0x366ED0u, 0x3DB690u})
      harness::script(target, {});
  }
  void TearDown() override {
    for (u32 target : {kEffect, kPoseSet, kPoseApply}) harness::script(target, {});
  }
  // A checked run of `t` after `init`.
  harness::Outcome run(const Twin& t, std::function<void(EeContext&)> init) {
    return harness::checked_run(t.start, {.init = from_marked(kSp, kGp, std::move(init)), .writes = writes_of(t)});
  }
};

std::vector<u8> word_bytes(u32 v) {
  std::vector<u8> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// ---- 0x3A9898 ----------------------------------------------------------------------------------------

TEST_F(Update, AFrameCallsEveryServiceInOrderAndPlaysBothPlayers) {
  const Twin& t = kScripted;
  harness::script(kEffect, {.v0 = 0xFFFF0000});  // not done: its low halfword is 0
  Snapshot want;
  const harness::Outcome o = run(t, [&](EeContext&) {
    put_records(0x0F4F0F0F, 0x00000000);
    // Player 0: counter 0x8005 (an unsigned f, a negative signed frame),
    // last frame 100: 100 < -32762 is false, so it keeps playing.
    put_pose(t, 0, {2, 0xFFFD, 100, 0x8005});
    // Player 1: pose 0x7FF0 (q past 0x7FFF as a word), counter 9, last frame 9.
    put_pose(t, 1, {2, 0x7FF0, 9, 9});
    wr16(t.done, 0);
    wr32(t.arg0, 0x80000001);
    wr32(t.arg1, 0x7FFFFFFF);
    wr16(t.hold, 0xFFFE);  // bit 0 clear
    want = Snapshot::take();
  });
  played(want, 0, 0x8005, 47, 0xFFFF8005, 47, 0xFFFF8005);
  played(want, 1, 9, 0x8022, 9, 0x8022, 9);
  tail_copies(want);
  expect_records(want);

  const std::vector<u32> order = {kEffect,  0x35B4B0, 0x3532A0,   0x341218, 0x3D1040,  0x3D37E0,  0x363630,
                                  kPoseSet, kPoseApply, kPoseSet, kPoseApply, 0x366ED0, 0x3DB690};
  EXPECT_EQ(call_targets(o), order);
  ASSERT_EQ(o.calls.size(), order.size());
  EXPECT_EQ(o.calls[0].a[0], sx(0x80000001));
  EXPECT_EQ(o.calls[0].a[1], 0x7FFFFFFFu);
  EXPECT_EQ(o.calls[1].a[0], 0x415808u);
  EXPECT_EQ(o.calls[1].a[1], 0x436530u);
  EXPECT_EQ(o.calls[6].a[0], sx(0x80000001));
  EXPECT_EQ(o.calls[7].a[0], sx(0xFFFFFFFD)) << "the pose number, signed";
  EXPECT_EQ(o.calls[8].a[0], record(0));
  EXPECT_EQ(o.calls[8].a[1], 47u);
  EXPECT_EQ(o.calls[9].a[0], 0x7FF0u);
  EXPECT_EQ(o.calls[10].a[0], record(1));
  EXPECT_EQ(o.calls[10].a[1], 0x8022u);

  EXPECT_EQ(rd16(t.done), 0) << "the low halfword of the effect's result";
  EXPECT_EQ(rd32(t.arg1), 0x80000000u) << "the second argument steps";
  EXPECT_EQ(rd32(t.arg0), 0x80000001u);
  const Pose p0 = pose_of(t, 0), p1 = pose_of(t, 1);
  EXPECT_EQ(p0.state, 2);
  EXPECT_EQ(p0.counter, 0x8006);
  EXPECT_EQ(p1.state, 0) << "the counter 10 passed the last frame 9";
  EXPECT_EQ(p1.counter, 10);
  EXPECT_EQ(rd16(t.poses + 2), 0xA1A2);
  EXPECT_EQ(rd16(t.poses + 12 + 4), 0xB1B2);
  EXPECT_EQ(rd32(kObject[0] + 0x24), 0x0F4F0F0Fu);
  EXPECT_EQ(rd32(kObject[1] + 0x24), 0u);
  EXPECT_EQ(o.cycles, kHead + kEffectCall + kArgStep + 2 * (kPlayed + kCounterStep + kNext) + kTail);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
}

// The hold flag's bit 0: a shown player stays in state 1, no counter and no
// effect argument advances; the effect is called all the same.
TEST_F(Update, TheHoldFlagStopsEveryCounterButShowsAndPlays) {
  const Twin& t = kScripted;
  const struct {
    const char* what;
    u16 hold;
    u16 state1_after, counter_after;
    u32 arg1_after;
    u64 cycles;
  } cases[] = {
      {"hold set", 0x0001, 1, 5, 40, kHead + kEffectCall + kShown + kNext + kPlayed + kNext + kTail},
      {"hold set with other bits", 0xFFFF, 1, 5, 40, kHead + kEffectCall + kShown + kNext + kPlayed + kNext + kTail},
      {"hold clear, other bits set", 0x8002, 2, 6, 41,
       kHead + kEffectCall + kArgStep + kShown + kShowStep + kNext + kPlayed + kCounterStep + kNext + kTail},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    Snapshot want;
    const harness::Outcome o = run(t, [&](EeContext&) {
      put_records(kBit22, 0);
      put_pose(t, 0, {1, 3, 7, 0x4444});
      put_pose(t, 1, {2, 4, 7, 5});
      wr16(t.done, 0);
      wr32(t.arg0, 3);
      wr32(t.arg1, 40);
      wr16(t.hold, k.hold);
      want = Snapshot::take();
    });
    want.put8(0, 0x127, 1);
    played(want, 1, 5, 54, 5, 54, 5);
    tail_copies(want);
    expect_records(want);
    EXPECT_EQ(pose_of(t, 0).state, k.state1_after);
    EXPECT_EQ(pose_of(t, 0).counter, 0x4444) << "state 1 leaves the counter";
    EXPECT_EQ(pose_of(t, 1).counter, k.counter_after);
    EXPECT_EQ(pose_of(t, 1).state, 2);
    EXPECT_EQ(rd32(t.arg1), k.arg1_after);
    EXPECT_EQ(call_targets(o).front(), kEffect);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Each state of the pose record, player 0 with 1 shown before; player 1 idle
// (state 3) throughout: only the pose calls of a playing player are made.
TEST_F(Update, EachStateActsOnlyAsItSays) {
  const Twin& t = kScripted;
  const struct {
    const char* what;
    u16 state;
    int shown;  // the byte +0x127 after: 1, 0 or -1 for untouched
    u16 state_after;
    u64 player_cycles;
  } cases[] = {
      {"0 hides", 0, 0, 0, kHidden},
      {"1 shows and plays next frame", 1, 1, 2, kShown + kShowStep},
      {"3 is left alone", 3, -1, 3, kOther},
      {"-1 is left alone", 0xFFFF, -1, 0xFFFF, kOther},
      {"0x8000 is left alone", 0x8000, -1, 0x8000, kOther},
      {"0x102 is left alone", 0x102, -1, 0x102, kOther},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    Snapshot want;
    const harness::Outcome o = run(t, [&](EeContext&) {
      put_records(kBit22, kBit22);
      put_pose(t, 0, {k.state, 6, 20, 8});
      put_pose(t, 1, {3, 6, 20, 8});
      wr16(t.done, 1);  // the effect is done: not called
      wr16(t.hold, 0);
      want = Snapshot::take();
    });
    if (k.shown >= 0) want.put8(0, 0x127, static_cast<u8>(k.shown));
    tail_copies(want);
    expect_records(want);
    EXPECT_EQ(pose_of(t, 0).state, k.state_after);
    EXPECT_EQ(pose_of(t, 0).counter, 8);
    const std::vector<u32> order = {0x35B4B0, 0x3532A0, 0x341218, 0x3D1040, 0x3D37E0, 0x363630, 0x366ED0, 0x3DB690};
    EXPECT_EQ(call_targets(o), order);
    EXPECT_EQ(rd16(t.done), 1);
    EXPECT_EQ(o.cycles, kHead + k.player_cycles + kNext + kOther + kNext + kTail);
  }
}

// A last frame of -1 hides the player after its first played frame (shown
// in that frame, hidden in the next); the last frame itself still plays.
TEST_F(Update, ThePlayerStopsOnlyWhenTheCounterPassesTheLastFrame) {
  const Twin& t = kScripted;
  const struct {
    const char* what;
    u16 last, counter;
    u16 state_after;
  } cases[] = {
      {"last -1 from 0", 0xFFFF, 0, 0},
      {"counter reaches the last frame", 5, 4, 2},
      {"counter passes it", 5, 5, 0},
      {"last 0x7FFF, counter wraps to -32768", 0x7FFF, 0x7FFF, 2},
      {"last -2, counter wraps from -1 to 0", 0xFFFE, 0xFFFF, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    run(t, [&](EeContext&) {
      put_records(0, 0);
      put_pose(t, 0, {2, 1, k.last, k.counter});
      put_pose(t, 1, {0, 1, 0, 0});
      wr16(t.done, 1);
    });
    EXPECT_EQ(pose_of(t, 0).state, k.state_after);
    EXPECT_EQ(pose_of(t, 0).counter, static_cast<u16>(k.counter + 1));
    EXPECT_EQ(ram(record(0) + 0x127)[0], 1);
  }
  // The next frame after the first case hides the player.
  harness::reset_run();
  run(t, [&](EeContext&) {
    put_records(0, 0);
    put_pose(t, 0, {2, 1, 0xFFFF, 0});
    put_pose(t, 1, {0, 1, 0, 0});
    wr16(t.done, 1);
  });
  ASSERT_EQ(pose_of(t, 0).state, 0);
  const harness::Outcome o = harness::checked_run(
      t.start, {.init = from_marked(kSp, kGp, [&](EeContext&) { put_pose(t, 1, {0, 1, 0, 0}); }),
                .writes = writes_of(t)});
  EXPECT_EQ(ram(record(0) + 0x127)[0], 0);
  EXPECT_EQ(pose_of(t, 0).counter, 1) << "a hidden player's counter stays";
  EXPECT_EQ(o.cycles, kHead + kHidden + kNext + kHidden + kNext + kTail);
}

// Bit 22 of the display object's word +0x24 is cleared for the pose calls
// and comes back as it was, whatever the calls leave in it; the object is
// read again from +0xC0 after the calls.
TEST_F(Update, BitTwentyTwoOfTheDisplayObjectComesBackAsItWas) {
  const Twin& t = kScripted;
  const struct {
    const char* what;
    u32 before;
    u32 pose_set_leaves;  // what the stub of 0x364080 writes into the word (0: nothing)
    u32 pose_apply_leaves;
    bool swap;  // 0x34E8B0 points +0xC0 at another object
    u32 after;
  } cases[] = {
      {"set, a call clears it and changes other bits", 0x80C00001, 0x12345678 & ~kBit22, 0, false,
       0x12345678 | kBit22},
      {"set, untouched", 0xFFFFFFFF, 0, 0, false, 0xFFFFFFFF},
      {"clear, a call sets it", 0x00000010, 0, 0xF0F0F0F0, false, 0xF0B0F0F0},
      {"set, the object swapped", kBit22, 0, 0, true, 0xFFFFFFFF},
      {"clear, the object swapped", 0x7FBFFFFF, 0, 0, true, 0xFFBFFFFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kPoseSet,
                    k.pose_set_leaves ? harness::Script{.writes = {{ram(kObject[0] + 0x24), word_bytes(k.pose_set_leaves)}}}
                                      : harness::Script{});
    harness::Script apply;
    if (k.pose_apply_leaves) apply.writes.push_back({ram(kObject[0] + 0x24), word_bytes(k.pose_apply_leaves)});
    if (k.swap) apply.writes.push_back({ram(record(0) + 0xC0), word_bytes(kSwapped)});
    harness::script(kPoseApply, apply);
    const u32 expected_original = k.swap ? (k.before & ~kBit22) : k.after;
    run(t, [&](EeContext&) {
      put_records(k.before, 0x5555AAAA);
      put_pose(t, 0, {2, 1, 100, 0});
      put_pose(t, 1, {0, 1, 0, 0});
      wr16(t.done, 1);
    });
    if (k.swap) {
      EXPECT_EQ(rd32(kSwapped + 0x24), k.after);
      EXPECT_EQ(rd32(kObject[0] + 0x24), expected_original) << "the first object keeps the cleared word";
    } else {
      EXPECT_EQ(rd32(kObject[0] + 0x24), k.after);
    }
    EXPECT_EQ(rd32(kObject[0] + 0x20), 0x11111111u);
    EXPECT_EQ(rd32(kObject[0] + 0x28), 0x22222222u);
    EXPECT_EQ(rd32(kObject[1] + 0x24), 0x5555AAAAu) << "a hidden player's object";
  }
}

// The effect: called until it reports done (any non-zero low halfword),
// then no more.
TEST_F(Update, TheEffectRunsUntilItReportsDone) {
  const Twin& t = kScripted;
  const struct {
    u64 result;
    u16 stored;
  } cases[] = {{0, 0}, {1, 1}, {0x10000, 0}, {0xFFFFFFFF8000ull, 0x8000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.result);
    harness::reset_run();
    harness::script(kEffect, {.v0 = k.result});
    run(t, [&](EeContext&) {
      put_records(0, 0);
      put_pose(t, 0, {0, 0, 0, 0});
      put_pose(t, 1, {0, 0, 0, 0});
      wr16(t.done, 0);
      wr32(t.arg0, 0x1234);
      wr32(t.arg1, 0xFFFFFFFF);
    });
    EXPECT_EQ(rd16(t.done), k.stored);
    EXPECT_EQ(rd32(t.arg1), 0u);
    // The next frame, from what this one left.
    const u16 left = rd16(t.done);
    harness::reset_run();
    const harness::Outcome next = run(t, [&](EeContext&) {
      wr16(t.done, left);
      wr32(t.arg1, 0);
    });
    EXPECT_EQ(call_targets(next).front() == kEffect, k.stored == 0);
    EXPECT_EQ(rd32(t.arg1), k.stored == 0 ? 1u : 0u);
  }
}

// Every entry of the routine, entered once at depth 192 with every budget
// check leaving: each ends (at its return point the frame is made).
TEST_F(Update, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3A9898, 0x3A9AB8}});
  EXPECT_EQ(entries.size() - 1, 13u);
  const Twin& t = kScripted;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         put_records(kBit22, 0);
                                         put_pose(t, 0, {2, 1, 3, 0});
                                         put_pose(t, 1, {1, 1, 3, 0});
                                         // the frame as the head leaves it: ra 0x1000
                                         std::memset(ram(kSp), 0, 0xA0);
                                         wr32(kSp + 0x90, 0x1000);
                                         // the loop's registers, as the head sets them
                                         c.gpr[fp].lo = kP0;
                                         c.gpr[s6].lo = t.poses;
                                         c.gpr[s5].lo = kRecordBytes;
                                         c.gpr[s3].lo = sx(~kBit22);
                                         c.gpr[s2].lo = 0;
                                         c.gpr[s1].lo = kP0;
                                         c.gpr[s0].lo = t.poses;
                                         c.gpr[s4].lo = 1;
                                       }),
                   .writes = writes_of(t),
                   .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
