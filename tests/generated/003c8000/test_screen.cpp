// The records screen of unit 0x3C8000 (with the harness probes): its entry
// and its frame step, frame by frame on a record-object fixture. The unit's
// own table routines and row loops run real; every other unit is a
// recording stub. The three word tables of the game (0x5203C0, 0x520410,
// 0x520430), the flag word 0x41571C and the record object are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/003c8000/board_test.h"

namespace {

using namespace board_test;

constexpr u32 kObj = 0x440D50, kObjBytes = 0x1D0, kName = 0x1FAD328;
constexpr u32 kScreenNo = kGp - 29904, kState = kGp - 29902, kLeave = kGp - 29200, kCounter = kGp - 27616;
constexpr u32 kSub = kGp - 25196, kCleared = kGp - 25192, kPitchW = kGp - 25188, kRows = kGp - 25184,
              kTop = kGp - 25180;
constexpr u32 kStep = 0x3C8A88;
constexpr u32 kLeaveTest = 0x3B1198, kPolled = 0x35D120, kMovie = 0x361978, kNameStep = 0x3D0350,
              kLeaveTo = 0x3B90C0;

// The game's blocks as the tests lay them out: state s, sub-state k and
// display phase p go to the blocks in address order (phase 0 draws nothing).
constexpr u32 kStateBlocks[17] = {0x3C8B28, 0x3C8CCC, 0x3C8CE8, 0x3C8EA0, 0x3C8EB0, 0x3C8EE8,
                                  0x3C8F3C, 0x3C8F8C, 0x3C8FF4, 0x3C9004, 0x3C9014, 0x3C9034,
                                  0x3C90B8, 0x3C9144, 0x3C91C0, 0x3C91E4, 0x3C9210};
constexpr u32 kSubBlocks[5] = {0x3C8D10, 0x3C8D38, 0x3C8DA8, 0x3C8DD0, 0x3C8E68};
constexpr u32 kPhaseBlocks[5] = {0x3C92D8, 0x3C9280, 0x3C9280, 0x3C9298, 0x3C9298};

void write_tables() {
  for (u32 s = 0; s < 17; ++s) wr32(0x5203C0 + 4 * s, kStateBlocks[s]);
  for (u32 k = 0; k < 5; ++k) wr32(0x520410 + 4 * k, kSubBlocks[k]);
  for (u32 p = 0; p < 5; ++p) wr32(0x520430 + 4 * p, kPhaseBlocks[p]);
}

// What the screen keeps between frames: the record object, the gp words,
// the name record and the game's flag word.
struct World {
  std::vector<u8> obj = std::vector<u8>(kObjBytes);
  std::vector<u8> globals = std::vector<u8>(29904 - 25180 + 4);
  std::vector<u8> name = std::vector<u8>(24);
  u32 flags = 0;

  void put() const {
    std::memcpy(ram(kObj), obj.data(), obj.size());
    std::memcpy(ram(kScreenNo), globals.data(), globals.size());
    std::memcpy(ram(kName), name.data(), name.size());
    wr32(0x41571C, flags);
  }
  void take() {
    std::memcpy(obj.data(), ram(kObj), obj.size());
    std::memcpy(globals.data(), ram(kScreenNo), globals.size());
    std::memcpy(name.data(), ram(kName), name.size());
  }
  u32 g32(u32 at) const {
    u32 v;
    std::memcpy(&v, &globals[at - kScreenNo], 4);
    return v;
  }
  void set32(u32 at, u32 v) { std::memcpy(&globals[at - kScreenNo], &v, 4); }
  i16 state() const { return static_cast<i16>(g32(kState)); }
  void set_state(i16 s) { set16(kState, static_cast<u16>(s)); }
  void set16(u32 at, u16 v) { std::memcpy(&globals[at - kScreenNo], &v, 2); }
  u16 o16(u32 off) const { return static_cast<u16>(obj[off] | obj[off + 1] << 8); }
  u32 o32(u32 off) const {
    u32 v;
    std::memcpy(&v, &obj[off], 4);
    return v;
  }
  void oset16(u32 off, u16 v) { std::memcpy(&obj[off], &v, 2); }
  void oset32(u32 off, u32 v) { std::memcpy(&obj[off], &v, 4); }
};

// A fresh screen: ten ascending records, list 0, the screen number 7.
World fresh() {
  World w;
  for (u32 i = 0; i < kObjBytes; ++i) w.obj[i] = static_cast<u8>(0x11 + 7 * i);
  for (u32 i = 0; i < 10; ++i) w.oset32(8 + 12 * i, 1000 + 10 * i);
  w.oset32(0, kObj + 8 + 12 * 7);  // the new record: record 7
  w.obj[274] = 0;
  w.oset16(272, 0);
  w.oset16(444, 0xFFFF);
  w.set16(kScreenNo, 7);
  w.set_state(0);
  return w;
}

const harness::Spans kScreenWrites = {{kObj, kObjBytes},    {kScreenNo, 4}, {kLeave, 4},   {kCounter, 4},
                                      {kSub, 20},           {kName + 16, 2}, {kColour, 8}, {kDepth, 4}};

struct Answers {
  u64 leave = 0, polled = 1, movie = 0, name = 0;
};

// One frame in the three modes from the world as it stands; the world
// takes what the frame left.
harness::Outcome frame(World& w, const Answers& a = {}) {
  harness::reset_run();
  harness::script(kLeaveTest, {.v0 = a.leave});
  harness::script(kPolled, {.v0 = a.polled});
  harness::script(kMovie, {.v0 = a.movie});
  harness::script(kNameStep, {.v0 = a.name});
  const World start = w;
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [start](EeContext&) {
                                                   write_tables();
                                                   start.put();
                                                 }),
                             .writes = kScreenWrites};
  harness::Outcome o = harness::checked_run(kStep, setup);
  w.take();
  return o;
}

u32 count_of(const harness::Outcome& o, u32 target) {
  return static_cast<u32>(std::count_if(o.calls.begin(), o.calls.end(), [&](const auto& k) { return k.target == target; }));
}

// Runs frames until the state leaves `s` (at most `limit`); gives how many ran.
u32 run_state(World& w, i16 s, u32 limit, const Answers& a = {}) {
  u32 n = 0;
  while (w.state() == s && n < limit) {
    frame(w, a);
    ++n;
  }
  return n;
}

// ---- the entry --------------------------------------------------------------------------------------------

TEST_F(Board, EnteringTheScreenSetsStateAndScreenAndJumpsOn) {
  const harness::Outcome o = harness::checked_run(
      0x3C8A50, {.init = from_marked(kSp, kGp,
                                     [](EeContext&) {
                                       wr32(kScreenNo, 0x55555555);
                                       wr32(kScreenNo - 4, 0x66666666);
                                     }),
                 .writes = {{kScreenNo, 4}}});
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x35D078, 0x3B77B8, 0x344BE0, 0x3A7198}));
  EXPECT_EQ(rd32(kScreenNo), 7u);  // screen 7, state 0
  EXPECT_EQ(rd32(kScreenNo - 4), 0x66666666u);
  EXPECT_EQ(o.cycles, 13u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.calls.back().depth + 1, o.calls.front().depth);  // the last one a jump, at the routine's own depth
}

// ---- the normal course --------------------------------------------------------------------------------

TEST_F(Board, TheNormalCourseRunsEveryStateInTurn) {
  testsupport::StderrCapture quiet;
  World w = fresh();
  w.flags = 0x80;  // list 0
  // State 0 builds the ascending table's list.
  harness::Outcome o = frame(w);
  EXPECT_EQ(w.state(), 1);
  EXPECT_EQ(w.o16(272), 0);
  EXPECT_EQ(w.o16(288), 150);
  EXPECT_EQ(w.o16(292), 10);
  EXPECT_EQ(w.o16(444), 0xFFFF);
  EXPECT_EQ(w.g32(kPitchW), 93u);
  EXPECT_EQ(w.g32(kRows), 4u);
  EXPECT_EQ(w.g32(kTop), 153u);
  EXPECT_EQ(count_of(o, 0x3BAA90), 1u);
  EXPECT_EQ(count_of(o, kLeaveTest), 0u);  // below state 3 there is no leave test
  // States 1 and 2 with its sub-states 0, 1, 2.
  o = frame(w);
  EXPECT_EQ(count_of(o, 0x39A0C0), 0u);
  EXPECT_EQ(w.state(), 2);
  EXPECT_EQ(run_state(w, 2, 10), 3u);
  EXPECT_EQ(w.g32(kSub), 4u);
  EXPECT_EQ(w.state(), 3);
  // State 3 starts the drawing; state 4 fades in by 8 a frame.
  o = frame(w);
  EXPECT_EQ(w.o16(280), 1);
  EXPECT_EQ(w.state(), 4);
  EXPECT_EQ(count_of(o, kLeaveTest), 1u);
  EXPECT_EQ(run_state(w, 4, 100), 32u);
  EXPECT_EQ(w.g32(kCounter), 256u);
  EXPECT_EQ(w.g32(kSub), 5u);
  EXPECT_EQ(w.state(), 5);
  // State 5: the last page (rows 8 and 9) first, the list above its place.
  frame(w);
  EXPECT_EQ(w.o32(368), 10u);
  EXPECT_EQ(w.o32(364), 8u);
  EXPECT_EQ(static_cast<i16>(w.o16(282)), 153 - 930);
  EXPECT_EQ(w.o16(280), 2);
  // Pages 8, 4, 0: scroll by 12, then shown for 150 frames each.
  const u32 scrolls[3] = {16, 31, 31};
  for (u32 page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(w.state(), 6);
    EXPECT_EQ(run_state(w, 6, 100), scrolls[page]);
    const i32 first = 8 - 4 * static_cast<i32>(page);
    EXPECT_EQ(static_cast<i16>(w.o16(282)), 153 - 93 * first);
    EXPECT_EQ(static_cast<i32>(w.o32(368)), first);
    EXPECT_EQ(w.o16(290), 0);
    o = frame(w);  // the first frame of the page: row 0's fade
    EXPECT_EQ(w.o16(290), 0);
    EXPECT_EQ(run_state(w, 7, 400), 149u);
    EXPECT_EQ(w.o16(290), 64);
    EXPECT_EQ(w.o16(286), 150);
  }
  EXPECT_EQ(w.state(), 8);
  EXPECT_EQ(w.g32(kCounter), 0u);
  EXPECT_EQ(run_state(w, 8, 100), 60u);
  EXPECT_EQ(w.state(), 9);
  // State 9 runs state 10 in its frame.
  frame(w);
  EXPECT_EQ(w.state(), 10);
  EXPECT_EQ(w.g32(kCounter), 248u);
  EXPECT_EQ(w.g32(kLeave), 0u);
  EXPECT_EQ(run_state(w, 10, 100), 31u);
  EXPECT_EQ(w.g32(kLeave), 1u);
  EXPECT_EQ(w.g32(kCounter), 0u);
  // State 15 leaves from its fourth frame on, in every frame.
  for (u32 f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    o = frame(w);
    EXPECT_EQ(w.state(), 15);
    EXPECT_EQ(count_of(o, kLeaveTo), f >= 3 ? 1u : 0u);
    if (f >= 3) {
      const auto at = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& k) { return k.target == kLeaveTo; });
      EXPECT_EQ(at->a[0], 2u);
      EXPECT_EQ((at - 1)->target, 0x3992C8u);
      EXPECT_EQ((at - 1)->a[0], 1u);
      EXPECT_EQ(w.g32(kLeave), 0u);
    } else {
      EXPECT_EQ(w.g32(kLeave), 1u);
    }
    EXPECT_EQ(w.g32(kCounter), f + 1);
  }
}

// ---- the new-record course ----------------------------------------------------------------------------

// The scroll of state 12: steps of (target - position + 15) >> 4, 1 for 0, at most 16.
u32 scroll_frames(i32 pos, i32 target) {
  u32 n = 0;
  for (;;) {
    ++n;
    i32 step = (target - pos + 15) >> 4;
    if (step == 0) step = 1;
    if (step >= 17) step = 16;
    pos = static_cast<i16>(pos + step);
    if (!(pos < target)) return n;
  }
}

TEST_F(Board, ARecordJustSetIsPlacedAndNamed) {
  testsupport::StderrCapture quiet;
  for (const u8 flag : {u8{1}, u8{2}, u8{3}}) {
    SCOPED_TRACE(static_cast<int>(flag));
    World w = fresh();
    w.obj[274] = flag;
    w.obj[275] = 0x91;
    w.obj[276] = 0x92;
    w.obj[277] = 0x83;
    w.obj[278] = 0x04;
    // the descending table's new record: record 7
    w.oset32(4, kObj + 128 + 8 * 7);
    harness::Outcome o = frame(w);
    EXPECT_EQ(w.state(), 1);
    EXPECT_EQ(w.o16(272), flag & 1 ? 0 : 1);
    EXPECT_EQ(w.o16(444), 7);
    EXPECT_EQ(w.o32(452), 64u);
    EXPECT_EQ(w.o32(456), 1u);
    EXPECT_EQ(w.g32(kPitchW), 93u);
    EXPECT_EQ(w.name[16], 0x83);
    EXPECT_EQ(w.name[17], 0x04);
    ASSERT_EQ(count_of(o, 0x3D0308), 1u);
    const auto& start = *std::find_if(o.calls.begin(), o.calls.end(), [](const auto& c) { return c.target == 0x3D0308; });
    EXPECT_EQ(start.a[0], kName);
    EXPECT_EQ(start.a[1], 0x91u);
    EXPECT_EQ(start.a[2], 0x92u);
    EXPECT_EQ(start.a[3], 0x92u);
    EXPECT_EQ(count_of(o, 0x3BAA90), 0u);
    // state 1 sounds, state 2 goes from sub-state 1 straight to state 3
    o = frame(w);
    EXPECT_EQ(count_of(o, 0x39A0C0), 1u);
    EXPECT_EQ(run_state(w, 2, 10), 2u);
    EXPECT_EQ(w.g32(kSub), 4u);
    frame(w);
    EXPECT_EQ(run_state(w, 4, 100), 32u);
    EXPECT_EQ(w.state(), 11);
    // the record's page: k = 7 of 10, four a page
    frame(w);
    EXPECT_EQ(w.state(), 12);
    EXPECT_EQ(w.o32(364), 5u);
    EXPECT_EQ(w.o16(442), 2);
    EXPECT_EQ(w.o16(290), 64);
    EXPECT_EQ(run_state(w, 12, 100), scroll_frames(153 - 930, 153 - 93 * 5));
    EXPECT_EQ(static_cast<i16>(w.o16(282)), 153 - 465);
    EXPECT_EQ(w.o16(286), 3000);
    EXPECT_EQ(w.o16(280), 3);
    // two frames of the name entry, the second finishing it
    w.name[6] = 1;
    w.name[7] = 0;
    o = frame(w);
    EXPECT_EQ(w.state(), 13);
    EXPECT_EQ(w.o16(286), 2999);
    ASSERT_EQ(count_of(o, 0x374CD8), 1u);
    EXPECT_EQ(count_of(o, kLeaveTest), 0u);  // a record is still being set
    o = frame(w, {.name = 1});
    EXPECT_EQ(w.state(), 14);
    EXPECT_EQ(w.obj[274], 0);
    EXPECT_EQ(w.o16(280), 4);
    EXPECT_EQ(count_of(o, 0x361968), 1u);
    EXPECT_EQ(run_state(w, 14, 200), 120u);
    EXPECT_EQ(w.state(), 9);
  }
}

TEST_F(Board, TheNameEntryStepPassesTheTimeOutAndTheSounds) {
  testsupport::StderrCapture quiet;
  for (const u16 timer : {u16{1}, u16{2}, u16{0}}) {
    for (const u8 sounds : {u8{0}, u8{1}, u8{2}, u8{3}}) {
      SCOPED_TRACE(testing::Message() << timer << " " << int{sounds});
      World w = fresh();
      w.set_state(13);
      w.obj[274] = 1;
      w.oset16(286, timer);
      w.name[6] = sounds & 1 ? 0x80 : 0;
      w.name[7] = sounds & 2 ? 1 : 0;
      const harness::Outcome o = frame(w);
      EXPECT_EQ(w.o16(286), static_cast<u16>(timer - 1));
      const std::vector<harness::StubCall> want_sounds = [&] {
        std::vector<harness::StubCall> v;
        for (const auto& k : o.calls)
          if (k.target == 0x374CD8) v.push_back(k);
        return v;
      }();
      ASSERT_EQ(want_sounds.size(), static_cast<u32>((sounds & 1) + (sounds >> 1)));
      if (sounds & 1) {
        EXPECT_EQ(want_sounds[0].a[0], 4u);
      }
      if (sounds & 2) {
        EXPECT_EQ(want_sounds.back().a[0], 3u);
      }
      for (const auto& k : want_sounds) EXPECT_EQ(k.a[1], 0u);
      ASSERT_GE(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, kNameStep);
      EXPECT_EQ(o.calls[0].a[0], kName);
      EXPECT_EQ(o.calls[0].a[1], timer == 1 ? 1u : 0u);
      EXPECT_EQ(o.calls[1].target, 0x3C7208u);
      EXPECT_EQ(o.calls[1].a[0], kObj);
      EXPECT_EQ(o.calls[1].a[1], kName);
      EXPECT_EQ(w.state(), 13);
    }
  }
}

// ---- leaving ----------------------------------------------------------------------------------------------

TEST_F(Board, TheLeaveTestAbortsFromStateThreeOn) {
  testsupport::StderrCapture quiet;
  const struct {
    i16 state;
    u8 flags;
    i16 want;
  } cases[] = {{2, 0, 2}, {3, 0, 16}, {5, 0, 16}, {15, 0, 16}, {5, 1, 5}, {16, 0, 16}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << int{k.flags});
    World w = fresh();
    w.set_state(k.state);
    w.obj[274] = k.flags;
    w.set32(kCounter, 5);
    w.set32(kSub, 7);  // no sub-state block, no list drawn
    w.oset16(292, 10);
    w.oset16(284, 0);
    w.oset16(282, 0);
    const harness::Outcome o = frame(w, {.leave = sx(0x80000000)});
    EXPECT_EQ(count_of(o, kLeaveTest), k.state >= 3 && !k.flags ? 1u : 0u);
    if (k.want == 16 && k.state != 16) {
      EXPECT_EQ(w.state(), 16);
      EXPECT_EQ(w.g32(kLeave), 1u);
      EXPECT_EQ(w.g32(kCounter), 1u);  // cleared, then the abort's first frame
    }
    if (k.state == 16) {
      EXPECT_EQ(w.g32(kCounter), 6u);  // not cleared again
      // Against a zero answer the non-zero one adds only the test of the state (3).
      World z = fresh();
      z.set_state(16);
      z.set32(kCounter, 5);
      z.set32(kSub, 7);
      z.oset16(292, 10);
      z.oset16(284, 0);
      z.oset16(282, 0);
      const u64 zero_answer = frame(z).cycles;
      EXPECT_EQ(z.state(), 16);
      EXPECT_EQ(o.cycles, zero_answer + 3);
    }
  }
  // The abort leaves with 3 from its fourth frame on, after the sound stop.
  World w = fresh();
  w.set_state(16);
  w.set32(kSub, 7);
  w.set32(kLeave, 1);
  for (u32 f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const harness::Outcome o = frame(w);
    if (f < 3) {
      EXPECT_EQ(count_of(o, kLeaveTo), 0u);
      EXPECT_EQ(w.g32(kLeave), 1u);
      continue;
    }
    std::vector<u32> t = call_targets(o);
    const auto at = std::find(t.begin(), t.end(), kLeaveTo);
    ASSERT_NE(at, t.end());
    ASSERT_GE(at - t.begin(), 2);
    EXPECT_EQ(*(at - 2), 0x35D090u);
    EXPECT_EQ(*(at - 1), 0x3992C8u);
    EXPECT_EQ(o.calls[static_cast<std::size_t>(at - t.begin())].a[0], 3u);
    EXPECT_EQ(w.g32(kLeave), 0u);
  }
}

// ---- the edges ----------------------------------------------------------------------------------------

TEST_F(Board, AStateOutsideTheTableRunsOnlyTheDisplayStep) {
  for (const i16 state : {i16{17}, i16{-1}, i16{0x7FFF}}) {
    for (const u16 screen : {u16{7}, u16{6}, u16{5}, u16{8}}) {  // 8: just past the help screens
      SCOPED_TRACE(testing::Message() << state << " " << screen);
      const bool help = screen == 6 || screen == 7;
      World w = fresh();
      w.set_state(state);
      w.set32(kSub, 4);
      w.set16(kScreenNo, screen);
      const World before = w;
      harness::reset_run();
      const harness::Outcome o = frame(w, {.polled = 1});
      EXPECT_EQ(w.obj, before.obj);
      EXPECT_EQ(w.globals, before.globals);
      std::vector<u32> want;
      if (state >= 3) want.push_back(kLeaveTest);
      want.push_back(help ? 0x3B7888 : kPolled);
      EXPECT_EQ(call_targets(o), want);
      const u32 own = harness::own_cycles(kStep, kStep, 0x3C9358,
                                          {.init = from_marked(kSp, kGp, [w](EeContext&) {
                                             write_tables();
                                             w.put();
                                           }),
                                           .writes = kScreenWrites})
                          .own;
      EXPECT_EQ(own, (state >= 3 ? 44u : 37u) - (help ? 0u : 2u));  // the poll's path is two words shorter
    }
  }
}

TEST_F(Board, TheDisplayStepJumpsOnWhenThePollAnswersZero) {
  World w = fresh();
  w.set_state(17);
  w.set32(kSub, 4);
  w.set16(kScreenNo, 2);
  const harness::Outcome o = frame(w, {.polled = 0});
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[1].target, kPolled);
  EXPECT_EQ(o.calls[1].a[0], 0u);
  EXPECT_EQ(o.calls[2].target, kPolled);
  EXPECT_EQ(o.calls[2].a[0], 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
}

TEST_F(Board, ThePhaseTableChoosesTheListDrawing) {
  testsupport::StderrCapture quiet;
  const struct {
    u16 phase, list;
    std::vector<u32> rows;  // the row routine's calls
  } cases[] = {{1, 0, {0x3C75E8}}, {2, 1, {0x3C7AB0}}, {3, 0, {0x3C75E8}}, {4, 1, {0x3C7AB0}},
               {3, 2, {}},        {0, 0, {}},          {5, 0, {}},          {0xFFFF, 1, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.phase << " " << k.list);
    World w = fresh();
    w.set_state(17);
    w.set32(kSub, 5);
    w.oset16(280, k.phase);
    w.oset16(272, k.list);
    w.oset16(292, 1);
    w.oset16(294, 2);
    w.oset16(444, 0);
    const harness::Outcome o = frame(w);
    std::vector<harness::StubCall> rows;
    for (const auto& c : o.calls)
      if (c.target == 0x3C75E8 || c.target == 0x3C7AB0 || c.target == 0x3C7F60) rows.push_back(c);
    ASSERT_EQ(call_targets(rows), k.rows);
    if (!rows.empty()) {
      // the highlighted loops pass the flag, the plain ones 0
      const u64 flag = k.phase >= 3 ? 1 : 0;
      EXPECT_EQ(k.list == 0 ? rows[0].t[1] : rows[0].t[0], flag);
    }
  }
}

// A list number with the sign bit reaches the pair table's set-up
// unsigned: its pair lies 8 * 0x8000 bytes above that routine's frame, not
// below it. Each side is filled with a pattern of its own.
TEST_F(Board, ThePhasesPassTheListNumberUnsigned) {
  testsupport::StderrCapture quiet;
  for (const u16 phase : {u16{1}, u16{3}}) {
    SCOPED_TRACE(phase);
    World w = fresh();
    w.set_state(17);
    w.set32(kSub, 5);
    w.oset16(280, phase);
    w.oset16(272, 0x8000);
    harness::reset_run();
    harness::script(kLeaveTest, {});
    harness::script(kPolled, {.v0 = 1});
    const World start = w;
    const harness::Outcome o = harness::checked_run(
        kStep, {.init = from_marked(kSp, kGp,
                                    [start](EeContext&) {
                                      write_tables();
                                      start.put();
                                      std::memset(ram(0x200000), 0x11, 0x60000);
                                      std::memset(ram(0x180000), 0x22, 0x60000);
                                    }),
                .writes = kScreenWrites});
    const harness::StubCall* sprite = nullptr;
    for (const auto& c : o.calls) {
      EXPECT_NE(c.target, 0x3C75E8u);
      EXPECT_NE(c.target, 0x3C7AB0u);
      if (c.target == 0x3CE258) sprite = &c;
    }
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->a[1], 0x11111111u);
    EXPECT_EQ(sprite->a[2], 0x11111111u);
  }
}

TEST_F(Board, StateZeroChoosesTheListByTheFlagWord) {
  testsupport::StderrCapture quiet;
  const struct {
    u32 flags;
    u16 list_before, list;
    bool built;
    u32 pitch, rows, top;
  } cases[] = {
      {0x94, 2, 0, true, 93, 4, 153},  {0x14, 0, 1, true, 93, 4, 153},   {0x04, 0, 2, true, 75, 5, 135},
      {0x00, 1, 1, true, 93, 4, 153},  {0x00, 3, 3, false, 0, 0, 0},     {0x00, 0xFFFF, 0xFFFF, false, 0, 0, 0},
      {0x7FFFFF6B, 3, 3, false, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.flags << " " << k.list_before);
    World w = fresh();
    w.flags = k.flags;
    w.oset16(272, k.list_before);
    w.set32(kPitchW, 0xA1A1A1A1);
    w.set32(kRows, 0xB2B2B2B2);
    w.set32(kTop, 0xC3C3C3C3);
    w.set32(kSub, 9);
    w.set32(kCleared, 9);
    const harness::Outcome o = frame(w);
    EXPECT_EQ(w.o16(272), k.list);
    EXPECT_EQ(w.g32(kSub), 0u);
    EXPECT_EQ(w.g32(kCleared), 0u);
    EXPECT_EQ(w.o16(444), 0xFFFF);
    EXPECT_EQ(w.o16(286), 0);
    EXPECT_EQ(w.o16(280), 0);
    EXPECT_EQ(w.state(), 1);
    EXPECT_EQ(count_of(o, 0x3BAA90), 1u);
    if (k.built) {
      EXPECT_EQ(w.g32(kPitchW), k.pitch);
      EXPECT_EQ(w.g32(kRows), k.rows);
      EXPECT_EQ(w.g32(kTop), k.top);
    } else {
      EXPECT_EQ(w.g32(kPitchW), 0xA1A1A1A1u);
      EXPECT_EQ(w.g32(kRows), 0xB2B2B2B2u);
      EXPECT_EQ(w.g32(kTop), 0xC3C3C3C3u);
      EXPECT_EQ(o.calls.size(), 2u);  // the tables are not touched: only 0x3BAA90 and the help list
    }
  }
}

TEST_F(Board, ARecordFlagWithNeitherTableShowsTheShareListAndStays) {
  World w = fresh();
  w.obj[274] = 0x84;
  const harness::Outcome o = frame(w);
  EXPECT_EQ(w.obj[274], 0);
  EXPECT_EQ(w.o16(272), 2);
  EXPECT_EQ(w.state(), 0);
  EXPECT_EQ(w.o32(452), 64u);
  EXPECT_EQ(w.o32(456), 1u);
  EXPECT_EQ(count_of(o, 0x3D0308), 0u);
}

TEST_F(Board, StateFiveWithNoRowsPerPageBreaksAndGoesOn) {
  testsupport::StderrCapture cap;
  World w = fresh();
  w.set_state(5);
  w.set32(kSub, 4);
  w.oset16(292, 10);
  w.set32(kRows, 0);
  w.set32(kPitchW, 93);
  w.set32(kTop, 153);
  frame(w);
  bool broke = false;
  for (const std::string& l : cap.lines()) broke = broke || l.find("[ee] break at 0x003C8EFC") == 0;
  EXPECT_TRUE(broke);
  EXPECT_EQ(w.state(), 6);
  EXPECT_EQ(w.o32(368), 10u);
  EXPECT_EQ(w.o32(364), 0u);  // the console's remainder of a division by 0 is the dividend
  EXPECT_EQ(static_cast<i16>(w.o16(282)), 153 - 930);
}

// State 5 divides the unsigned count by a signed number of rows per page
// and places the list by a signed pitch; the pitch's product is the
// frame's last, in LO and HI.
TEST_F(Board, StateFiveDividesTheCountSigned) {
  const struct {
    const char* what;
    u16 n;
    i32 rows, pitch;
    u32 first;  // word 364: the last page's first row
  } cases[] = {
      {"a count with the sign bit", 0x8005, 4, 93, 0x8004},
      {"a negative number of rows per page", 10, -4, 93, 8},  // 10 = -2 * -4 + 2
      {"a negative pitch", 10, 4, -93, 8},
      {"a full last page", 8, 4, 93, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = fresh();
    w.set_state(5);
    w.set32(kSub, 4);
    w.oset16(292, k.n);
    w.set32(kRows, static_cast<u32>(k.rows));
    w.set32(kPitchW, static_cast<u32>(k.pitch));
    w.set32(kTop, 153);
    const harness::Outcome o = frame(w);
    const i64 product = static_cast<i64>(k.pitch) * k.n;
    EXPECT_EQ(w.state(), 6);
    EXPECT_EQ(w.o32(368), k.n);
    EXPECT_EQ(w.o32(364), k.first);
    EXPECT_EQ(w.o16(280), 2u);
    EXPECT_EQ(w.o16(282), static_cast<u16>(153 - product));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(product >> 32)));
  }
}

// State 11 with an unsigned count: near its end only when k is past
// count - 3; the list placed by a signed pitch, the product in LO and HI.
TEST_F(Board, StateElevenReadsTheCountUnsigned) {
  const struct {
    const char* what;
    i16 k;
    u16 n;
    i32 pitch;
    i32 first;
    u16 row;
  } cases[] = {
      {"a count with the sign bit", 5, 0x8005, 75, 3, 2},
      {"a negative pitch", 1, 10, -75, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = fresh();
    w.set_state(11);
    w.set32(kSub, 4);
    w.oset16(444, static_cast<u16>(k.k));
    w.oset16(292, k.n);
    w.set32(kRows, 4);
    w.set32(kPitchW, static_cast<u32>(k.pitch));
    w.set32(kTop, 135);
    const harness::Outcome o = frame(w);
    const i64 product = static_cast<i64>(k.pitch) * k.n;
    EXPECT_EQ(static_cast<i32>(w.o32(364)), k.first);
    EXPECT_EQ(w.o16(442), k.row);
    EXPECT_EQ(w.o16(282), static_cast<u16>(135 - product));
    EXPECT_EQ(w.state(), 12);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(product >> 32)));
  }
}

// State 7 compares the page's frame count with an unsigned display time.
TEST_F(Board, StateSevenReadsTheDisplayTimeUnsigned) {
  const struct {
    const char* what;
    u16 shown, time;
    i16 state;
  } cases[] = {
      {"0x8001 frames of 0x8000: the next page", 0x8000, 0x8000, 6},
      {"0x8001 frames of 0x8002: shown on", 0x8000, 0x8002, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = fresh();
    w.set_state(7);
    w.set32(kSub, 4);
    w.set32(kRows, 4);
    w.oset16(286, k.shown);
    w.oset16(288, k.time);
    w.oset32(364, 8);
    frame(w);
    EXPECT_EQ(w.state(), k.state);
    EXPECT_EQ(w.o16(286), 0x8001u);
    EXPECT_EQ(w.o16(290), 64u);
    EXPECT_EQ(w.o32(364), k.state == 6 ? 4u : 8u);
  }
}

TEST_F(Board, StateTwelveAddsANegativeStepAndArrivesAtOnce) {
  const struct {
    i16 pos;
    i32 first;
    i16 want_pos;
    i16 want_state;
    u16 top = 153;  // gp-25180
  } cases[] = {
      {-100, 5, 153 - 465, 13},  // the target above: a negative step, then the target
      {-312 - 1, 5, -312, 13},   // one below: a step of 1
      {-312 - 16, 5, -312 - 15, 12},  // sixteen below: (16 + 15) >> 4 = 1
      {-312 - 17, 5, -312 - 15, 12},
      {-312 - 400, 5, -312 - 400 + 16, 12},  // capped at 16
      {-100, 0, -100 + 16, 12},  // below a target with the sign bit clear
      {-312 - 20, -2, -312 - 4, 12},  // a first row above the list
      {-32635, 0, -32633, 12, 0x8099},  // a top row with the sign bit: 20 below it, a step of 2
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pos);
    World w = fresh();
    w.set_state(12);
    w.set32(kSub, 4);
    w.set32(kPitchW, 93);
    w.set32(kTop, k.top);
    w.oset16(282, static_cast<u16>(k.pos));
    w.oset32(364, static_cast<u32>(k.first));
    const harness::Outcome o = frame(w);
    EXPECT_EQ(static_cast<i16>(w.o16(282)), k.want_pos);
    EXPECT_EQ(static_cast<i16>(w.o16(284)), static_cast<i16>(static_cast<i16>(k.top) - 93 * k.first));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>((93 * static_cast<i64>(k.first)) >> 32)));  // signed product
    EXPECT_EQ(w.state(), k.want_state);
    if (k.want_state == 13) {
      EXPECT_EQ(w.o16(286), 3000);
    }
  }
}

// State 6 steps the list down 12 a frame to the page's place above a
// first row that may lie above the list; HI keeps the signed product.
TEST_F(Board, StateSixScrollsDownToThePage) {
  const struct {
    i16 pos;
    i32 first;
    i16 want_pos;
    i16 want_state;
  } cases[] = {
      {-400, -2, -388, 6},                     // target 153 + 186: still below
      {-138, 3, 153 - 279, 7},                 // 12 on reaches it exactly
      {-100, 3, 153 - 279, 7},                 // past it: set to it
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pos);
    World w = fresh();
    w.set_state(6);
    w.set32(kSub, 4);
    w.set32(kPitchW, 93);
    w.set32(kTop, 153);
    w.oset16(282, static_cast<u16>(k.pos));
    w.oset32(364, static_cast<u32>(k.first));
    w.oset32(368, 0x5A5A5A5A);
    w.oset16(286, 0x1234);
    w.oset16(290, 0x4321);
    const harness::Outcome o = frame(w);
    EXPECT_EQ(static_cast<i16>(w.o16(282)), k.want_pos);
    EXPECT_EQ(static_cast<i16>(w.o16(284)), 153 - 93 * k.first);
    EXPECT_EQ(w.state(), k.want_state);
    const bool arrived = k.want_state == 7;
    EXPECT_EQ(w.o32(368), arrived ? static_cast<u32>(k.first) : 0x5A5A5A5Au);
    EXPECT_EQ(w.o16(286), arrived ? 0u : 0x1234u);
    EXPECT_EQ(w.o16(290), arrived ? 0u : 0x4321u);
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>((93 * static_cast<i64>(k.first)) >> 32)));
  }
}

TEST_F(Board, StateElevenPlacesTheRecordsPage) {
  const struct {
    i16 k;
    u16 n;
    u32 rows;
    i32 first;
    u16 row;
  } cases[] = {{0, 10, 4, 0, 0},  {1, 10, 4, 0, 1}, {2, 10, 4, 0, 2}, {7, 10, 4, 5, 2},
               {8, 10, 4, 6, 2},  {9, 10, 4, 6, 3}, {-1, 10, 4, 0, 0xFFFF}, {3, 5, 5, 0, 3},
               {5, 2, 4, -2, 7}};  // n - 3 below zero: the last page
  for (const auto& k : cases) {
    SCOPED_TRACE(k.k);
    World w = fresh();
    w.set_state(11);
    w.set32(kSub, 4);
    w.oset16(444, static_cast<u16>(k.k));
    w.oset16(292, k.n);
    w.set32(kRows, k.rows);
    w.set32(kPitchW, 75);
    w.set32(kTop, 135);
    frame(w);
    EXPECT_EQ(static_cast<i32>(w.o32(364)), k.first);
    EXPECT_EQ(w.o16(442), k.row);
    EXPECT_EQ(w.o16(280), 2);
    EXPECT_EQ(w.o16(290), 64);
    EXPECT_EQ(w.o32(368), 0u);
    EXPECT_EQ(static_cast<i16>(w.o16(282)), 135 - 75 * k.n);
    EXPECT_EQ(w.state(), 12);
  }
}

TEST_F(Board, TheMovieSubStatesFollowTheirAnswers) {
  const struct {
    u32 sub;
    u32 counter;
    u64 answer;
    u32 want_sub, want_counter;
    i16 want_state;
    i64 fade;  // the fade level drawn, -1 for none
  } cases[] = {
      {2, 9, 0, 4, 0, 3, -1},   {2, 9, 2, 3, 0, 2, -1},  {2, 9, 1, 2, 0, 2, -1},  {2, 9, sx(0xFFFFFFFF), 2, 0, 2, -1},
      {3, 5, 1, 2, 5, 2, 30},   {3, 16, 2, 3, 17, 2, 96}, {3, 17, 2, 3, 18, 2, 96}, {3, 16, 7, 4, 48, 2, 96},
      {3, 7, 0, 4, 21, 2, 42},  {4, 2, 0, 4, 1, 2, 4},   {4, 1, 0, 4, 0, 3, 2},   {4, 0, 0, 4, 0xFFFFFFFF, 3, 0},
      {3, 0xFFFFFFFE, 7, 4, 0xFFFFFFFA, 2, -12},  // a negative counter: no cap on either
      {3, 0xAAAAAABB, 7, 4, 48, 2, 98},          // three times it wraps to 49: capped
      {5, 9, 0, 5, 9, 2, -1},                    // past the table: nothing
      {0x80000003u, 9, 0, 0x80000003u, 9, 2, -1},  // far past it, not block 3
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sub << " " << k.counter << " " << k.answer);
    World w = fresh();
    w.set_state(2);
    w.set32(kSub, k.sub);
    w.set32(kCounter, k.counter);
    const harness::Outcome o = frame(w, {.movie = k.answer});
    EXPECT_EQ(w.g32(kSub), k.want_sub);
    EXPECT_EQ(w.g32(kCounter), k.want_counter);
    EXPECT_EQ(w.state(), k.want_state);
    std::vector<harness::StubCall> fades;
    for (const auto& c : o.calls)
      if (c.target == 0x3DBCF0) fades.push_back(c);
    if (k.fade == -1) {
      EXPECT_TRUE(fades.empty());
    } else {
      ASSERT_EQ(fades.size(), 1u);
      EXPECT_EQ(fades[0].a[0], 0u);
      EXPECT_EQ(fades[0].a[1], 0u);
      EXPECT_EQ(fades[0].a[2], 640u);
      EXPECT_EQ(fades[0].a[3], 448u);
      EXPECT_EQ(fades[0].t[0], 0xFFFEu);
      EXPECT_EQ(fades[0].t[1], static_cast<u64>(k.fade));
    }
  }
}

// The pause states count a word on each frame and leave at their bound;
// the counts compare signed.
TEST_F(Board, ThePauseStatesLeaveAtTheirBoundOnly) {
  const struct {
    i16 state;
    u32 counter;
    i16 want_state;
    u32 want_counter;
    u32 left;  // the leave call's argument, 0 for none
  } cases[] = {
      {4, 247, 4, 255, 0},          {4, 248, 5, 256, 0},          {4, 0x80000000u, 4, 0x80000008u, 0},
      {8, 58, 8, 59, 0},            {8, 59, 9, 60, 0},            {8, 0xFFFFFFF0u, 8, 0xFFFFFFF1u, 0},
      {14, 118, 14, 119, 0},        {14, 119, 9, 120, 0},         {14, 0xFFFFFFFBu, 14, 0xFFFFFFFCu, 0},
      {15, 2, 15, 3, 0},            {15, 3, 15, 4, 2},            {15, 0xFFFFFFFFu, 15, 0, 0},
      {16, 2, 16, 3, 0},            {16, 3, 16, 4, 3},            {16, 0x80000001u, 16, 0x80000002u, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << std::hex << k.counter);
    World w = fresh();
    w.set_state(k.state);
    w.set32(kSub, 4);
    w.set32(kCounter, k.counter);
    const harness::Outcome o = frame(w);
    EXPECT_EQ(w.state(), k.want_state);
    EXPECT_EQ(w.g32(kCounter), k.want_counter);
    if (k.state == 4) {
      EXPECT_EQ(w.g32(kSub), 5u);
    }
    std::vector<harness::StubCall> leaves;
    for (const auto& c : o.calls)
      if (c.target == 0x3B90C0) leaves.push_back(c);
    if (k.left) {
      ASSERT_EQ(leaves.size(), 1u);
      EXPECT_EQ(leaves[0].a[0], k.left);
      EXPECT_EQ(w.g32(kLeave), 0u);
    } else {
      EXPECT_TRUE(leaves.empty());
    }
  }
}

}  // namespace
