// The slot set-up at the board match's start, 0x3CB508, and the slot
// hand-over at its end, 0x3CB610, of unit 0x3C8000 (with the harness
// probes). The timer preset and the per-slot state
// machine run real (its jump table, a fixture, sends state 0 to the tail);
// 0x3BF7F0, 0x3AEF88, 0x3ADB70 and every other unit are recording stubs. The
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
    const harness::Setup setup{
        .init = from_marked(kSp, kGp,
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
                   {kGp - 25164, 2}, {0x879640 + 0x127, 4 * 0xB8A0}}};
    const harness::Outcome o = harness::checked_run(kSetUp, setup);
    // The frame and the first call 16, the mode test and the second call 9,
    // the loop's start 5, each slot 4 + 8 * 4 + 10 + 5, the end 13: the mode
    // only picks the target, never a path.
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, 0x3CB610, setup).own, 16u + 9 + 5 + 2 * (4 + 8 * 4 + 10 + 5) + 13);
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

// ---- 0x3CB610 --------------------------------------------------------------------------------------------

constexpr u32 kHandOver = 0x3CB610, kItems = 0x440C28, kShown = 0x440940, kPairs = 0x4157F8, kOut = 0x439C98;
constexpr u32 kPart = kGp - 29760, kDoneFlags = kGp - 29808, kPendingFlags = kGp - 29768, kShownBytes = kGp - 29784;

struct HandOver {
  const char* what;
  u8 mode;
  u16 part[2];
  u8 copy_pair;     // the block's byte +10
  i8 gave_up;       // gp-25157
  bool ran[2];      // steps 3-5 for the slot
  bool second[2];   // the pair's second byte copied
  u64 cycles;
};

// Charges of the hand-over (its callee a stub): the frame 18 and the end 12;
// per slot the give-up test 5 (mode 7: + 3, the slot that gave up: + 2 more),
// the flag test 3, then a zero flag 3 (outside mode 7 to the slot's end 5,
// else + 2 into the copy) or the pair test 3 (a pair: + 11, outside modes 5
// and 6: + 2); the copy 24 + 6 + 23 (mode 2: + 3 + 8 * 10), the flags 3, the
// slot's end 5.
constexpr u64 kSkipped = 5 + 3 + 3 + 5;
constexpr u64 kCopy = 24 + 6 + 23 + 3 + 5;

TEST_F(Board, TheSlotHandOverCopiesEachSlotsOutcome) {
  const HandOver cases[] = {
      {"mode 0, slot 1 out", 0, {1, 0}, 1, -1, {true, false}, {true, false},
       18 + (5 + 3 + 3 + 11 + 2 + kCopy) + kSkipped + 12},
      {"mode 5 keeps the second byte", 5, {1, 0x8000}, 1, -1, {true, true}, {false, false},
       18 + 2 * (5 + 3 + 3 + 11 + kCopy) + 12},
      {"mode 6", 6, {1, 1}, 1, -1, {true, true}, {false, false}, 18 + 2 * (5 + 3 + 3 + 11 + kCopy) + 12},
      {"no pair copy", 0, {1, 1}, 0, -1, {true, true}, {false, false}, 18 + 2 * (5 + 3 + 3 + kCopy) + 12},
      {"mode 7: the slot that gave up still hands over", 7, {1, 1}, 1, 1, {true, true}, {true, false},
       18 + (5 + 3 + 3 + 3 + 11 + 2 + kCopy) + (5 + 3 + 2 + 3 + 3 + 2 + kCopy) + 12},
      {"mode 7: a slot out still hands over", 7, {0, 1}, 1, -1, {true, true}, {true, true},
       18 + (5 + 3 + 3 + 3 + 2 + kCopy) + (5 + 3 + 3 + 3 + 11 + 2 + kCopy) + 12},
      {"mode 2 with the item bytes", 2, {0, 1}, 1, -1, {false, true}, {false, true},
       18 + kSkipped + (5 + 3 + 3 + 11 + 2 + kCopy + 3 + 8 * 10) + 12},
  };
  for (const HandOver& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(0x3ADB70, {});
    const auto fixture = [=](EeContext& c) {
      std::memset(ram(kState), 0x2E, 0x80);
      ram(kState)[0] = k.mode;
      ram(kState + 10)[0] = k.copy_pair;
      for (u32 b = 0; b < 2 * 96; ++b) ram(kItems + b)[0] = static_cast<u8>(0x80 + b);
      std::memset(ram(kShown), 0x11, 2 * 96);
      for (u32 b = 0; b < 16; ++b) ram(kPairs + b)[0] = static_cast<u8>(0xC0 + b);
      std::memset(ram(kOut), 0x22, 4);
      std::memset(ram(kGp - 29810), 0x33, 56);
      wr16(kPart, k.part[0]);
      wr16(kPart + 2, k.part[1]);
      ram(kGp - 25157)[0] = static_cast<u8>(k.gave_up);
      c.gpr[a0].lo = kState;
      c.gpr[a1].lo = 0x440CE8;
    };
    const harness::Outcome o = harness::checked_run(
        kHandOver, {.init = from_marked(kSp, kGp, fixture),
                    .writes = {{kState, 0x80}, {kShown, 2 * 96}, {kOut, 4}, {kGp - 29810, 56}}});
    EXPECT_EQ(o.cycles, k.cycles);
    std::vector<u64> calls;
    for (u32 s = 0; s < 2; ++s) {
      SCOPED_TRACE(s);
      const bool gave_up = k.mode == 7 && k.gave_up == static_cast<i8>(s);
      const bool paired = k.part[s] != 0 && !gave_up && k.copy_pair;
      EXPECT_EQ(ram(kOut + 2 * s)[0], paired ? 0xC0 + 8 * s : 0x22);
      EXPECT_EQ(ram(kOut + 2 * s + 1)[0], paired && k.second[s] ? 0xC1 + 8 * s : 0x22);
      const u32 item0 = kItems + 96 * s, shown0 = kShown + 96 * s;
      if (k.ran[s]) {
        calls.push_back(s);
        calls.push_back(s);
        EXPECT_EQ(rd32(shown0), rd32(item0));
        EXPECT_EQ(rd32(shown0 + 4), rd32(item0 + 4));
        EXPECT_EQ(rd32(shown0 + 48), rd32(item0 + 12));
        EXPECT_EQ(rd32(shown0 + 52), rd32(item0 + 16));
        EXPECT_EQ(rd32(shown0 + 8), 0x11111111u);
        EXPECT_EQ(ram(kShownBytes + 2 * s)[0], ram(item0)[0]);
        EXPECT_EQ(ram(kShownBytes + 2 * s + 8)[0], ram(item0 + 4)[0]);
        EXPECT_EQ(ram(kShownBytes + 2 * s + 1)[0], ram(item0 + 12)[0]);
        EXPECT_EQ(ram(kShownBytes + 2 * s + 9)[0], ram(item0 + 16)[0]);
        EXPECT_EQ(rd16(kPendingFlags + 2 * s), 0u);
        EXPECT_EQ(rd16(kDoneFlags + 2 * s), 1u);
      } else {
        EXPECT_EQ(rd32(shown0), 0x11111111u);
        EXPECT_EQ(rd16(kPendingFlags + 2 * s), 0x3333u);
        EXPECT_EQ(rd16(kDoneFlags + 2 * s), 0x3333u);
      }
      if (gave_up) {
        EXPECT_EQ(rd16(kPart + 2 * s), 0u);
      }
      for (u32 j = 0; j < 8; ++j) {
        const bool mode2 = k.mode == 2 && k.ran[s];
        EXPECT_EQ(ram(kState + 66 + 30 * s + j)[0], mode2 ? ram(item0 + 12 * j)[0] : 0x2E) << j;
        EXPECT_EQ(ram(kState + 74 + 30 * s + j)[0], mode2 ? ram(item0 + 12 * j + 4)[0] : 0x2E) << j;
      }
    }
    std::vector<u64> got;
    for (const harness::StubCall& call : o.calls) {
      EXPECT_EQ(call.target, 0x3ADB70u);
      got.push_back(call.a[0]);
      EXPECT_EQ(call.a[2], 1u);
    }
    EXPECT_EQ(got, calls);
    for (u32 i = 0; i < o.calls.size(); ++i) EXPECT_EQ(o.calls[i].a[1], i % 2);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp, t0, t9})
      EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

}  // namespace
