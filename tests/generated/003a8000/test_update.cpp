// The two-player frame updates 0x3A9898 and 0x3AA640 of unit 0x3A8000 (with
// the harness probes; the byte-table reader 0x3AA460 runs real). Their
// callees in other units (the effect 0x392F80, the five per-frame services,
// 0x363630, the pose calls 0x364080 and 0x34E8B0, 0x378398 and 0x378600, the
// tail's 0x366ED0 and 0x3DB690) are recording stubs, scripted where a case
// needs a result or a write. The player records, the pose records, the
// display objects, the byte table at 0x51B678 and the effect's globals are
// fixtures.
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

constexpr u32 kEffect = 0x392F80, kPoseSet = 0x364080, kPoseApply = 0x34E8B0, kAfter1 = 0x378398,
              kAfter2 = 0x378600;
// The byte table 0x3AA460 reads at the signed index gp-0x6E88.
constexpr u32 kByteTable = 0x51B678, kByteIndex = gp_at(-0x6E88);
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
  u32 reported;  // set to 1 when the effect reports done (0: none)
};
constexpr Twin kScripted{"0x3A9898", 0x3A9898, 0x8D78B0, gp_at(-0x63C0), gp_at(-0x63C8), gp_at(-0x63C4),
                         gp_at(-0x63CC), 0};
constexpr Twin kTwin{"0x3AA640", 0x3AA640, 0x8D78C8, gp_at(-0x639C), gp_at(-0x63A4), gp_at(-0x63A0),
                     gp_at(-0x639A), gp_at(-0x63B0)};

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
  if (t.reported) w.push_back({t.reported, 2});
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
                       kPoseApply, 0x366ED0u, 0x3DB690u, kAfter1, kAfter2})
      harness::script(target, {});
  }
  void TearDown() override {
    for (u32 target : {kEffect, kPoseSet, kPoseApply, kAfter1}) harness::script(target, {});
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

// ---- 0x3AA640 ----------------------------------------------------------------------------------------

// Charges of 0x3AA640 by path, from its layout: the head with the effect's
// flag set; the effect's call, the report at gp-0x63B0 and the argument's
// step; each player by state (a playing one by pose 2 or another), plus
// the step to the next; the tail.
constexpr u64 kTwinHead = 32, kTwinEffectCall = 10, kTwinReport = 2, kTwinArgStep = 2;
// A playing player's charges hold the 6 of 0x3AA460, which runs real.
constexpr u64 kTwinPlayed = 58 + 6, kTwinPlayedPose2 = 61 + 6, kTwinShown = 9, kTwinShowStep = 2, kTwinHidden = 9,
              kTwinOther = 8, kTwinNext = 4, kTwinTail = 21;

void put_byte_table(u16 index, u8 value) {
  wr16(kByteIndex, index);
  ram(kByteTable + static_cast<u32>(static_cast<i32>(static_cast<i16>(index))))[0] = value;
}

TEST_F(Update, TheTwinPlaysByTheSecondArgumentWithPoseTwoApart) {
  const Twin& t = kTwin;
  harness::script(kEffect, {.v0 = 0x00010002});
  Snapshot want;
  const harness::Outcome o = run(t, [&](EeContext&) {
    put_records(0x0F4F0F0F, 0x80000000);
    put_pose(t, 0, {2, 2, 5, 0x33});
    put_pose(t, 1, {2, 0xFFF0, 0xFFFF, 0x8000});
    wr16(t.done, 0);
    wr16(t.reported, 0x7777);
    wr32(t.arg0, 0x80000010);
    wr32(t.arg1, 0x1234FFFE);
    wr16(t.hold, 0xFFFE);
    // The signed index -2 names 20; the byte at the unsigned index is not 20.
    put_byte_table(0xFFFE, 20);
    ram(kByteTable + 0xFFFE)[0] = 0;
    want = Snapshot::take();
  });
  // f: the stepped argument's low halfword 0xFFFF, plus 1 for 20, as a halfword.
  played(want, 0, 0x0000, 52, 0x1234FFFF, 0x33, 0x1234FFFF);
  played(want, 1, 0x0000, 34, 0x1234FFFF, 34, 0x1234FFFF);
  tail_copies(want);
  expect_records(want);

  const std::vector<u32> order = {kEffect,  0x35B4B0,   0x3532A0, 0x341218, 0x3D1040,   0x3D37E0,
                                  kPoseSet, kPoseApply, kAfter1,  kAfter2,  kPoseSet,   kPoseApply,
                                  kAfter1,  kAfter2,    0x366ED0, 0x3DB690};
  EXPECT_EQ(call_targets(o), order);
  ASSERT_EQ(o.calls.size(), order.size());
  EXPECT_EQ(o.calls[0].a[0], sx(0x80000010));
  EXPECT_EQ(o.calls[0].a[1], 0x1234FFFEu);
  EXPECT_EQ(o.calls[1].a[0], 0x415808u);
  EXPECT_EQ(o.calls[1].a[1], 0x436530u);
  EXPECT_EQ(o.calls[6].a[0], 1u) << "pose 2 sets pose 1";
  EXPECT_EQ(o.calls[10].a[0], sx(0xFFFFFFF0)) << "the pose number, signed";
  for (u32 k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(o.calls[7 + 4 * k].a[0], record(k));
    EXPECT_EQ(o.calls[7 + 4 * k].a[1], kP0) << "a1 holds 0x879640";
    EXPECT_EQ(o.calls[8 + 4 * k].a[0], record(k));
    EXPECT_EQ(o.calls[9 + 4 * k].a[0], record(k));
  }
  EXPECT_EQ(rd16(t.done), 2);
  EXPECT_EQ(rd16(t.reported), 1);
  EXPECT_EQ(rd32(t.arg1), 0x1234FFFFu);
  // The pose records are not changed: state and counter stay.
  const Pose p0 = pose_of(t, 0), p1 = pose_of(t, 1);
  EXPECT_EQ(p0.state, 2);
  EXPECT_EQ(p0.counter, 0x33);
  EXPECT_EQ(p1.state, 2) << "the last frame -1 does not stop the twin";
  EXPECT_EQ(p1.counter, 0x8000);
  EXPECT_EQ(rd32(kObject[0] + 0x24), 0x0F4F0F0Fu);
  EXPECT_EQ(rd32(kObject[1] + 0x24), 0x80000000u);
  EXPECT_EQ(o.cycles, kTwinHead + kTwinEffectCall + kTwinReport + kTwinArgStep + kTwinPlayedPose2 + kTwinNext +
                          kTwinPlayed + kTwinNext + kTwinTail);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
}

// The effect's result: the done flag takes its low halfword; gp-0x63B0 is
// set to 1 only when that is not 0; the hold bit stops the argument.
TEST_F(Update, TheTwinsEffectReportsDoneOnlyOnANonZeroHalfword) {
  const Twin& t = kTwin;
  const struct {
    u64 result;
    u16 hold;
    u16 done, reported;
    u32 arg1;
    u64 cycles;
  } cases[] = {
      {0, 0, 0, 0x7777, 0x80000000, kTwinHead + kTwinEffectCall + kTwinArgStep},
      {0x10000, 0, 0, 0x7777, 0x80000000, kTwinHead + kTwinEffectCall + kTwinArgStep},
      {1, 0, 1, 1, 0x80000000, kTwinHead + kTwinEffectCall + kTwinReport + kTwinArgStep},
      {0xFFFFFFFFFFFF8000ull, 1, 0x8000, 1, 0x7FFFFFFF, kTwinHead + kTwinEffectCall + kTwinReport},
      {0, 0x8001, 0, 0x7777, 0x7FFFFFFF, kTwinHead + kTwinEffectCall},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.result << " hold " << k.hold);
    harness::reset_run();
    harness::script(kEffect, {.v0 = k.result});
    const harness::Outcome o = run(t, [&](EeContext&) {
      put_records(0, 0);
      put_pose(t, 0, {0, 0, 0, 0});
      put_pose(t, 1, {0, 0, 0, 0});
      wr16(t.done, 0);
      wr16(t.reported, 0x7777);
      wr32(t.arg1, 0x7FFFFFFF);
      wr16(t.hold, k.hold);
    });
    EXPECT_EQ(rd16(t.done), k.done);
    EXPECT_EQ(rd16(t.reported), k.reported);
    EXPECT_EQ(rd32(t.arg1), k.arg1);
    EXPECT_EQ(o.cycles, k.cycles + 2 * (kTwinHidden + kTwinNext) + kTwinTail);
  }
  // Once done, the effect is not called and nothing of it is written.
  harness::reset_run();
  const harness::Outcome o = run(t, [&](EeContext&) {
    wr16(t.done, 5);
    wr16(t.reported, 0x7777);
    wr32(t.arg1, 9);
  });
  EXPECT_NE(call_targets(o).front(), kEffect);
  EXPECT_EQ(rd16(t.done), 5);
  EXPECT_EQ(rd16(t.reported), 0x7777);
  EXPECT_EQ(rd32(t.arg1), 9u);
  EXPECT_EQ(o.cycles, kTwinHead + 2 * (kTwinHidden + kTwinNext) + kTwinTail);
}

// The frame: the halfword gp-0x63A0, plus 1 only when the byte table's
// signed byte at the signed index is 20.
TEST_F(Update, TheTwinsFrameStepsOnlyWhenTheByteTableSaysTwenty) {
  const Twin& t = kTwin;
  const struct {
    const char* what;
    u16 index;
    u8 byte;
    u32 arg1;
    u16 f;
  } cases[] = {
      {"20", 3, 20, 0x00017FFF, 0x8000},   {"21", 3, 21, 0x00017FFF, 0x7FFF}, {"19", 3, 19, 0x00017FFF, 0x7FFF},
      {"-20", 3, 0xEC, 0x00017FFF, 0x7FFF}, {"0x94", 3, 0x94, 0x00017FFF, 0x7FFF},
      {"20 at a negative index", 0x8000, 20, 0xFFFF0010, 0x0011},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    run(t, [&](EeContext&) {
      put_records(0, 0);
      put_pose(t, 0, {0, 0, 0, 0});
      put_pose(t, 1, {2, 7, 0, 0});
      put_byte_table(k.index, k.byte);
      wr16(t.done, 1);
      wr32(t.arg1, k.arg1);
    });
    EXPECT_EQ(rd16(record(1) + 0xBC), k.f);
    EXPECT_EQ(rd16(record(1) + 0xC4), k.f);
    EXPECT_EQ(rd16(record(1) + 0xC6), k.f);
    EXPECT_EQ(rd32(record(1) + 0xB084), k.arg1) << "the word, not the frame";
    EXPECT_EQ(rd32(record(1) + 0xB070), k.arg1);
    EXPECT_EQ(rd32(record(1) + 0xB088), 57u);
  }
}

// The states of the twin's pose records with the hold bit set and clear: a
// playing player's record is never changed, whatever its frames.
TEST_F(Update, TheTwinsStatesAndTheHoldFlag) {
  const Twin& t = kTwin;
  const struct {
    const char* what;
    u16 state, hold;
    int shown;
    u16 state_after;
    u64 player_cycles;
  } cases[] = {
      {"1 held", 1, 0x0001, 1, 1, kTwinShown},
      {"1 not held", 1, 0xFFFE, 1, 2, kTwinShown + kTwinShowStep},
      {"0", 0, 0, 0, 0, kTwinHidden},
      {"3", 3, 0, -1, 3, kTwinOther},
      {"-1", 0xFFFF, 0, -1, 0xFFFF, kTwinOther},
      {"2 held", 2, 1, 1, 2, kTwinPlayed},
      {"2 not held", 2, 0, 1, 2, kTwinPlayed},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = run(t, [&](EeContext&) {
      put_records(0, 0);
      ram(record(0) + 0x127)[0] = 0x5A;
      put_pose(t, 0, {k.state, 4, 0x8000, 0x7FFF});
      put_pose(t, 1, {0xFFFD, 4, 0, 0});
      put_byte_table(0, 0);
      wr16(t.done, 1);
      wr16(t.hold, k.hold);
      wr32(t.arg1, 0x10);
    });
    EXPECT_EQ(ram(record(0) + 0x127)[0], k.shown < 0 ? 0x5A : k.shown);
    const Pose p = pose_of(t, 0);
    EXPECT_EQ(p.state, k.state_after);
    EXPECT_EQ(p.counter, 0x7FFF);
    EXPECT_EQ(p.last, 0x8000);
    EXPECT_EQ(rd32(t.arg1), 0x10u);
    EXPECT_EQ(o.calls.size(), k.state == 2 ? 11u : 7u);
    EXPECT_EQ(o.cycles, kTwinHead + k.player_cycles + kTwinNext + kTwinOther + kTwinNext + kTwinTail);
  }
}

// Bit 22 in the twin: back as it was after 0x34E8B0, before 0x378398 and
// 0x378600 (what they leave stays), on the object +0xC0 names then.
TEST_F(Update, TheTwinPutsBitTwentyTwoBackBeforeItsLastTwoCalls) {
  const Twin& t = kTwin;
  const struct {
    const char* what;
    u32 before;
    u32 pose_set_leaves, pose_apply_leaves, after1_leaves;
    bool swap;
    u32 after;
  } cases[] = {
      {"set, the pose call clears it", 0x80C00001, 0x00000002, 0, 0, false, 0x00400002},
      {"clear, the apply call sets it", 0x00000010, 0, 0xFFFFFFFF, 0, false, 0xFFBFFFFF},
      {"set, 0x378398 clears it after", 0xFFFFFFFF, 0, 0, 0x00000003, false, 0x00000003},
      {"set, the object swapped", kBit22, 0, 0, 0, true, 0xFFFFFFFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    auto leaves = [](u32 v) {
      return v ? harness::Script{.writes = {{ram(kObject[0] + 0x24), word_bytes(v)}}} : harness::Script{};
    };
    harness::script(kPoseSet, leaves(k.pose_set_leaves));
    harness::Script apply = leaves(k.pose_apply_leaves);
    if (k.swap) apply.writes.push_back({ram(record(0) + 0xC0), word_bytes(kSwapped)});
    harness::script(kPoseApply, apply);
    harness::script(kAfter1, leaves(k.after1_leaves));
    run(t, [&](EeContext&) {
      put_records(k.before, 0x5555AAAA);
      put_pose(t, 0, {2, 1, 0, 0});
      put_pose(t, 1, {0, 1, 0, 0});
      put_byte_table(0, 0);
      wr16(t.done, 1);
    });
    EXPECT_EQ(rd32((k.swap ? kSwapped : kObject[0]) + 0x24), k.after);
    if (k.swap) {
      EXPECT_EQ(rd32(kObject[0] + 0x24), 0u);
    }
    EXPECT_EQ(rd32(kObject[1] + 0x24), 0x5555AAAAu);
  }
}

// Every entry of both routines, entered once at depth 192 with every budget
// check leaving: each ends (at its return points the frame is made, the
// loop's registers hold what the head gives them).
TEST_F(Update, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const struct {
    const Twin& t;
    u32 end;
    u64 entries;
  } routines[] = {{kScripted, 0x3A9AB8, 13}, {kTwin, 0x3AA8A8, 16}};
  for (const auto& r : routines) {
    SCOPED_TRACE(r.t.name);
    const Twin& t = r.t;
    const std::vector<u32> entries = harness::entries_in<L>({{t.start, r.end}});
    EXPECT_EQ(entries.size() - 1, r.entries);
    harness::Setup s{.init = from_marked(kSp, kGp,
                                         [&](EeContext& c) {
                                           put_records(kBit22, 0);
                                           put_pose(t, 0, {2, 1, 3, 0});
                                           put_pose(t, 1, {1, 2, 3, 0});
                                           put_byte_table(0, 20);
                                           // the frame as the head leaves it: ra 0x1000
                                           std::memset(ram(kSp), 0, 0xA0);
                                           wr32(kSp + 0x90, 0x1000);
                                           c.gpr[s1].lo = kP0;
                                           c.gpr[s0].lo = t.poses;
                                           c.gpr[s3].lo = sx(~kBit22);
                                           c.gpr[s4].lo = 1;
                                           if (t.start == kScripted.start) {
                                             c.gpr[fp].lo = kP0;
                                             c.gpr[s6].lo = t.poses;
                                             c.gpr[s5].lo = kRecordBytes;
                                             c.gpr[s2].lo = 0;
                                           } else {
                                             c.gpr[s2].lo = t.poses + 24;
                                             c.gpr[s5].lo = 2;
                                             c.gpr[s6].lo = 1;
                                             c.gpr[s7].lo = kP0 + 0x10000;
                                             c.gpr[fp].lo = 0x1234;
                                           }
                                           // entered between the two halves of a base
                                           if (harness::sweep_address() == 0x3A991C) c.gpr[s6].lo = 0x8D0000;
                                           if (harness::sweep_address() == 0x3AA6D8) c.gpr[s1].lo = 0x880000;
                                         }),
                     .writes = writes_of(t),
                     .frame = 0xA0};
    EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
  }
}

}  // namespace
