// The six-item menu of unit 0x3B0000 (with the harness probes): the timer
// clear with its four calls, the fixed call sequence, the menu frame (cursor,
// quads, labels, indicator, confirm and cancel) and the title with its leave
// test. Unit 0x3B8000 is a stand-in that keeps the quads; every other unit
// (0x3B4000 with it) is a recording stub. The quad templates, the per-item
// words, the settings byte and the callees' results are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/quad_capture.h"

QUAD_CAPTURE_UNIT()

namespace {

using namespace unit_test;
using namespace u3b0000;
using quad_capture::Quad;

constexpr u32 kCursor = gp_at(-0x6364), kPhase = gp_at(-0x74CE), kTimers = gp_at(-0x6350);
constexpr u32 kRows = gp_at(-0x6358), kCollected = 0x8D7E98;
constexpr u32 kFlag0 = kFlags, kFlag1 = kFlags + 1, kFlag2 = kFlags + 2;
constexpr u32 kMarkTemplate = 0x440100, kItemTemplate = 0x4402B0, kItemWords = 0x439CC8;
constexpr u32 kFrame = kSp - 0x100;  // the menu frame's sp

constexpr u32 kMoveUp = 0x1000, kMoveDown = 0x4000, kCancel = 0x100;

// Both templates with their y halfwords near the 16-bit wrap and with the
// sign bit set, and marked words after each (a copy of more than 72 bytes
// would take them).
void templates() {
  for (u32 k = 0; k < 80; ++k) {
    ram(kMarkTemplate)[k] = static_cast<u8>(0x31 * k + 7);
    ram(kItemTemplate)[k] = static_cast<u8>(0x53 * k + 0x91);
  }
  const u16 y_mark[] = {0xFF80, 0x0010, 0x8000, 0x7FF0}, y_item[] = {0xF900, 0x7FFF, 0x0000, 0xFFFF};
  for (u32 n = 0; n < 4; ++n) {
    wr16(kMarkTemplate + 10 + 16 * n, y_mark[n]);
    wr16(kItemTemplate + 10 + 16 * n, y_item[n]);
  }
}

u32 item_word(u32 i) { return 0x80000000u | (0x01020304u * (i + 1)); }

// The gp halfwords around the menu's, none of them 0, and the fixtures.
void menu_state(u16 cursor) {
  for (u32 a = gp_at(-0x74D0); a < gp_at(-0x6340); a += 2) wr16(a, static_cast<u16>(0x8001 + a));
  for (u32 a = kCollected - 4; a < kCollected + 20; a += 4) wr32(a, 0x80000000u | a);
  std::memset(ram(kFlags), 0, 3);
  wr16(kCursor, cursor);
  templates();
  for (u32 i = 0; i < 7; ++i) wr32(kItemWords + 4 * i, item_word(i));
  ram(kRecord + 54)[0] = 0;  // no indicator
  std::memset(ram(kFrame), 0xEE, 0x100);
  quad_capture::quads().clear();
}

// What the three modes compare: the gp window, the collected words and the
// frame's quad.
std::vector<harness::Region> compared() {
  return {{ram(gp_at(-0x74D0)), 0x74D0 - 0x6340}, {ram(kCollected), 16}, {ram(kFrame), 0x58}};
}

// The halfwords a frame may write: cursor, flags, the confirm's four
// halfwords; with item 1 the timers, rows and collected words.
const harness::Spans kMenuWrites = {{kCursor, 2},           {kFlags, 3},   {gp_at(-0x6344), 2}, {gp_at(-0x6362), 4},
                                    {kPhase, 2},            {kTimers, 8},  {kRows, 8},          {kCollected, 16}};

struct Frame {
  u16 cursor = 0;      // gp-0x6364 before
  u32 moves = 0;       // a0
  u32 actions = 0;     // a1
  u64 text_off = 0;    // 0x39C778's answer
  u8 indicator = 0;    // the settings byte +54
};

harness::Outcome run_frame(const Frame& f) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [f](EeContext& c) {
                                               menu_state(f.cursor);
                                               ram(kRecord + 54)[0] = f.indicator;
                                               harness::script(0x39C778, {.v0 = f.text_off});
                                               c.gpr[a0].lo = f.moves;
                                               c.gpr[a1].lo = f.actions;
                                             }),
                         .memory = compared(),
                         .writes = kMenuWrites};
  return harness::checked_run(0x3B19C0, s);
}

// The stub calls of a frame's drawing part, in order, for the cursor c.
std::vector<u32> drawing_calls(u32 c, bool text, bool indicator) {
  std::vector<u32> t = {0x39C778};
  if (text) t.push_back(0x3C6C60);
  for (u32 i = 0; i < 6; ++i) {
    if (i == c) t.insert(t.end(), {0x3BB680, 0x3BB680});
    t.insert(t.end(), {0x3BB680, 0x39C778});
    if (text) t.push_back(0x3C6C60);
  }
  if (indicator) t.insert(t.end(), {0x3DEB80, 0x3DBCF0, 0x3E5268});
  return t;
}

// The quads the described drawing makes, from the fixture templates.
Quad shifted(u32 tmpl, u16 add) {
  Quad q;
  std::memcpy(q.data(), ram(tmpl), q.size());
  for (u32 off : {10u, 26u, 42u, 58u}) {
    u16 h;
    std::memcpy(&h, &q[off], 2);
    h = static_cast<u16>(h + add);
    std::memcpy(&q[off], &h, 2);
  }
  return q;
}
std::vector<Quad> expected_quads(u32 c) {
  std::vector<Quad> w;
  for (u32 i = 0; i < 6; ++i) {
    const u32 y = 90 + 30 * i;
    if (i == c) {
      w.push_back(shifted(kMarkTemplate, static_cast<u16>(16 * (y - 4))));
      Quad q = shifted(kMarkTemplate, static_cast<u16>(16 * (y - 4)));
      q[24] = 0x00, q[25] = 0x6C, q[56] = 0x00, q[57] = 0x6C;
      w.push_back(q);
    }
    w.push_back(shifted(kItemTemplate, static_cast<u16>(16 * (y + 12))));
  }
  return w;
}

// The placed charges of one frame (the stubs charge nothing): 14 to the
// first call, the title 10 (2 when skipped), the move block 11 with 2 or 3
// for the wrap test, 5, 7 more with the flag-2 call, 8 to the item loop; an
// item 76 with 13 for its label, the cursor item 101 more; 7 after the loop
// with 16 for the indicator; the confirm test 2 (21 with the confirm, and 102
// for item 1, 4 for item 4, 2 for the others, less the test's own 2); the cancel test 3 (10 more);
// the epilogue 12.
u64 frame_cycles(bool text, bool wrap3, bool moved, bool indicator, int confirmed_item, bool cancel) {
  u64 n = 14 + (text ? 10 : 2) + 11 + (wrap3 ? 3 : 2) + 5 + (moved ? 7 : 0) + 8;
  n += 6 * (76 + (text ? 13 : 0)) + 101 + 7 + (indicator ? 16 : 0) + 2;
  if (confirmed_item >= 0) n += 19 + (confirmed_item == 1 ? 102 : confirmed_item == 4 ? 4 : 2);
  return n + 3 + (cancel ? 10 : 0) + 12;
}

class Menu : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    quad_capture::quads().clear();
  }
};

// ---- the cursor -------------------------------------------------------------------------------------

TEST_F(Menu, TheCursorMovesWrapsAndRaisesRequestFlagTwoOnlyWhenItMoves) {
  struct Case {
    u16 before;
    u32 moves;
    u16 after;
    bool moved, wrap3;
  };
  // wrap3: the store of 5 below 0, or of 0 above 5 (one more word either way).
  const Case cases[] = {
      {0, kMoveUp, 5, true, true},            // 0 up: 5
      {5, kMoveDown, 0, true, true},          // 5 down: 0
      {2, kMoveDown, 3, true, false},         //
      {2, kMoveUp, 1, true, false},           //
      {4, kMoveDown, 5, true, false},         // 5 is still in range
      {1, kMoveUp, 0, true, false},           // so is 0
      {3, kMoveUp | kMoveDown, 3, false, false},  // both bits: no move, no flag
      {3, 0xFFFFAFFFu, 3, false, false},      // every other bit: none
      {0x8000, 0, 5, false, true},            // a stored negative halfword: 5
      {6, 0, 0, false, true},                 // above 5: 0
      {0xFFFF, kMoveDown, 0, true, false},    // the add wraps in the 16-bit store
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << k.before << " moves 0x" << std::hex << k.moves);
    const harness::Outcome o = run_frame({.cursor = k.before, .moves = k.moves});
    EXPECT_EQ(rd16(kCursor), k.after);
    EXPECT_EQ(ram(kFlag2)[0], k.moved ? 1 : 0);
    EXPECT_EQ(ram(kFlag0)[0], 0);
    EXPECT_EQ(ram(kFlag1)[0], 0);
    EXPECT_EQ(rd16(kPhase), static_cast<u16>(0x8001 + kPhase));
    // The highlighted item follows the new cursor: its label in colour 11.
    std::vector<u32> colours;
    for (const harness::StubCall& call : o.calls)
      if (call.target == 0x3C6C60 && call.a[0] == 0x51E0E0) colours.push_back(static_cast<u32>(call.t[1]));
    ASSERT_EQ(colours.size(), 6u);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(colours[i], i == k.after ? 11u : 5u) << i;
    EXPECT_EQ(call_targets(o), drawing_calls(k.after, true, false));
    EXPECT_EQ(o.cycles, frame_cycles(true, k.wrap3, k.moved, false, -1, false));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

// ---- the drawing ------------------------------------------------------------------------------------

TEST_F(Menu, EveryItemIsDrawnFromTheTemplatesWithItsLabelAndTheCursorItemWithTwoMoreQuads) {
  const harness::Outcome o = run_frame({.cursor = 2, .indicator = 0x80});
  ASSERT_EQ(call_targets(o), drawing_calls(2, true, true));
  const std::vector<Quad> want = expected_quads(2);
  ASSERT_EQ(quad_capture::quads().size(), want.size());
  for (std::size_t q = 0; q < want.size(); ++q) EXPECT_EQ(quad_capture::quads()[q], want[q]) << "quad " << q;
  // The last quad is still in the frame; the bytes after its 72 are not.
  EXPECT_EQ(0, std::memcmp(ram(kFrame), want.back().data(), 72));
  for (u32 k = 72; k < 80; ++k) EXPECT_EQ(ram(kFrame)[k], 0xEE) << k;
  EXPECT_EQ(rd32(kFrame + 80), 0u) << "the cancel word";
  // The saves at their stated places: s0-s7 from +96 by 16, fp +224, ra +240.
  const std::pair<u32, u32> saves[] = {{s0, 0x60}, {s1, 0x70}, {s2, 0x80}, {s3, 0x90}, {s4, 0xA0},
                                       {s5, 0xB0}, {s6, 0xC0}, {s7, 0xD0}, {fp, 0xE0}};
  for (const auto& [r, off] : saves) EXPECT_EQ(rd64(kFrame + off), harness::register_mark(r)) << off;
  EXPECT_EQ(rd64(kFrame + 0xF0), 0x1000u);
  std::size_t texts = 0, quads = 0;
  for (const harness::StubCall& call : o.calls) {
    if (call.target == 0x3BB680) {
      EXPECT_EQ(call.a[0], kFrame) << "quad " << quads;
      EXPECT_EQ(call.a[1], 0xFF0u);
      EXPECT_EQ(call.a[2], 0u);
      ++quads;
    }
    if (call.target != 0x3C6C60) continue;
    if (texts == 0) {
      EXPECT_EQ(call.a[0], 0x51E0C8u);
      EXPECT_EQ(call.a[1], 193u);
      EXPECT_EQ(call.a[2], 40u);
      EXPECT_EQ(call.a[3], 10u);
      EXPECT_EQ(call.t[0], 5u);
      EXPECT_EQ(call.t[1], 19u);
    } else {
      const u32 i = static_cast<u32>(texts - 1);
      EXPECT_EQ(call.a[0], 0x51E0E0u) << i;
      EXPECT_EQ(call.a[1], 40u) << i;
      EXPECT_EQ(call.a[2], 90u + 30 * i) << i;
      EXPECT_EQ(call.a[3], 10u) << i;
      EXPECT_EQ(call.t[0], 4u) << i;
      EXPECT_EQ(call.t[1], i == 2 ? 11u : 5u) << i;
      EXPECT_EQ(call.t[2], sx(item_word(i))) << i;
    }
    ++texts;
  }
  EXPECT_EQ(texts, 7u);
  // The indicator: 0x3DEB80 (0), the box, the cursor marker.
  const std::size_t n = o.calls.size();
  EXPECT_EQ(o.calls[n - 3].a[0], 0u);
  const harness::StubCall& box = o.calls[n - 2];
  EXPECT_EQ(box.a[0], 0u);
  EXPECT_EQ(box.a[1], 389u);
  EXPECT_EQ(box.a[2], 640u);
  EXPECT_EQ(box.a[3], 48u);
  EXPECT_EQ(box.t[0], 0xFFFEu);
  EXPECT_EQ(box.t[1], 0x18181860u);
  const harness::StubCall& marker = o.calls[n - 1];
  EXPECT_EQ(marker.a[0], 30u);
  EXPECT_EQ(marker.a[1], 390u);
  EXPECT_EQ(marker.a[2], 2u);
  EXPECT_EQ(marker.a[3], 0x60606080u);
  EXPECT_EQ(o.cycles, frame_cycles(true, false, false, true, -1, false));
}

TEST_F(Menu, WithTheTextRoutineOffTheQuadsAreStillDrawnButNoTextIs) {
  // 0x39C778 answers non-zero: no title, no labels; the settings byte 0: no indicator.
  const harness::Outcome o = run_frame({.cursor = 5, .text_off = 0xFFFFFFFF80000000ull});
  EXPECT_EQ(call_targets(o), drawing_calls(5, false, false));
  const std::vector<Quad> want = expected_quads(5);
  ASSERT_EQ(quad_capture::quads().size(), want.size());
  for (std::size_t q = 0; q < want.size(); ++q) EXPECT_EQ(quad_capture::quads()[q], want[q]) << "quad " << q;
  EXPECT_EQ(o.cycles, frame_cycles(false, false, false, false, -1, false));
}

TEST_F(Menu, TheIndicatorMarksASignedCursor) {
  // The marker's a2 is the cursor as a signed halfword; after the wrap it is in 0..5.
  const harness::Outcome o = run_frame({.cursor = 0, .moves = kMoveUp, .indicator = 1});
  ASSERT_EQ(call_targets(o).back(), 0x3E5268u);
  EXPECT_EQ(o.calls.back().a[2], 5u);
  EXPECT_EQ(o.cycles, frame_cycles(true, true, true, true, -1, false));
}

TEST_F(Menu, TheIndicatorReadsTheCursorBackSignedAfterTheCallBeforeIt) {
  // A call just before that leaves 0x8005 there: a2 is its sign extension.
  harness::script(0x3DBCF0, {.writes = {{ram(kCursor), {0x05, 0x80}}}});
  const harness::Outcome o = run_frame({.cursor = 2, .indicator = 1});
  harness::unscript(0x3DBCF0);
  ASSERT_EQ(call_targets(o).back(), 0x3E5268u);
  EXPECT_EQ(o.calls.back().a[2], sx(0xFFFF8005));
  EXPECT_EQ(rd16(kCursor), 0x8005u);
}

// ---- confirm and cancel -----------------------------------------------------------------------------

void expect_confirmed(u32 c) {
  EXPECT_EQ(ram(kFlag0)[0], 1);
  EXPECT_EQ(rd16(gp_at(-0x6344)), 0xFFFFu);
  EXPECT_EQ(rd16(gp_at(-0x6362)), 0u);
  EXPECT_EQ(rd16(gp_at(-0x6360)), 0u);
  EXPECT_EQ(rd16(gp_at(-0x6364)), c);
  // The neighbours of the four halfwords keep their marks.
  for (i32 off : {-0x6346, -0x6342, -0x635E})
    EXPECT_EQ(rd16(gp_at(off)), static_cast<u16>(0x8001 + gp_at(off))) << off;
}

// The calls after the drawing part of the confirm on item c.
std::vector<u32> confirm_calls(u32 c) {
  std::vector<u32> t = {0x3B4930};
  if (c == 1) t.insert(t.end(), {0x3B6218, 0x3BA818, 0x3BA818, 0x3BA818, 0x3BA818});
  if (c == 4) t.push_back(0x361678);
  return t;
}

TEST_F(Menu, AConfirmBitSetsThePhaseToTheCursorPlusTwoAndActsOnItemsOneAndFour) {
  const u32 confirm_bits[] = {0x004, 0x008, 0x010, 0x020, 0x040, 0x080, 0x800};
  for (u32 c = 0; c < 6; ++c) {
    const u32 bits = confirm_bits[c] | 0xFFFF0000u;  // the upper bits are none of the tests'
    SCOPED_TRACE(testing::Message() << "item " << c << " bits 0x" << std::hex << bits);
    const harness::Outcome o = run_frame({.cursor = static_cast<u16>(c), .actions = bits, .text_off = 1});
    expect_confirmed(c);
    EXPECT_EQ(rd16(kPhase), c + 2);
    EXPECT_EQ(ram(kFlag1)[0], 0);
    EXPECT_EQ(ram(kFlag2)[0], 0);
    std::vector<u32> want = drawing_calls(c, false, false);
    const std::vector<u32> tail = confirm_calls(c);
    want.insert(want.end(), tail.begin(), tail.end());
    ASSERT_EQ(call_targets(o), want);
    const std::size_t first = want.size() - tail.size();
    if (c == 1) {
      // 0x3B1920 with 1: 0x3BA818 (i, 1) for each slot, then 0x3B2D78.
      for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(o.calls[first + 2 + i].a[0], i);
        EXPECT_EQ(o.calls[first + 2 + i].a[1], 1u);
      }
      for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(rd16(kTimers + 2 * i), 0u) << i;
        EXPECT_EQ(rd16(kRows + 2 * i), 0u) << i;
        EXPECT_EQ(rd32(kCollected + 4 * i), 0u) << i;
      }
    } else {
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(kTimers + 2 * i), static_cast<u16>(0x8001 + kTimers + 2 * i));
      EXPECT_EQ(rd32(kCollected), 0x80000000u | kCollected);
    }
    EXPECT_EQ(o.cycles, frame_cycles(false, false, false, false, static_cast<int>(c), false));
  }
  // The seventh confirm bit on item 0 as well, with the data stores in their
  // order: the cursor, request flag 0, then gp-0x6344, -0x6362, the phase and
  // -0x6360.
  const harness::Outcome o = run_frame({.cursor = 0, .actions = confirm_bits[6], .text_off = 1});
  EXPECT_EQ(rd16(kPhase), 2u);
  std::vector<harness::Span> stored;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kSp || st.addr < kSp - harness::kStackWindow) stored.push_back(st);
  const std::pair<u32, u32> want[] = {{kCursor, 2}, {kFlag0, 1}, {gp_at(-0x6344), 2},
                                      {gp_at(-0x6362), 2}, {kPhase, 2}, {gp_at(-0x6360), 2}};
  ASSERT_EQ(stored.size(), std::size(want));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].addr, want[i].first) << i;
    EXPECT_EQ(stored[i].size, want[i].second) << i;
  }
}

TEST_F(Menu, BitsOutsideConfirmAndCancelDoNothing) {
  for (u32 bits : {0x001u, 0x002u, 0x200u, 0x400u, 0x1000u, 0x4000u, 0x8000u, 0xFFFF0000u | 0x7603u}) {
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    const harness::Outcome o = run_frame({.cursor = 1, .actions = bits, .text_off = 1});
    EXPECT_EQ(rd16(kPhase), static_cast<u16>(0x8001 + kPhase));
    EXPECT_EQ(rd16(gp_at(-0x6344)), static_cast<u16>(0x8001 + gp_at(-0x6344)));
    EXPECT_EQ(rd16(kCursor), 1u) << "action bits do not move the cursor";
    for (u32 f = 0; f < 3; ++f) EXPECT_EQ(ram(kFlags + f)[0], 0) << f;
    EXPECT_EQ(call_targets(o), drawing_calls(1, false, false));
    EXPECT_EQ(o.cycles, frame_cycles(false, false, false, false, -1, false));
  }
}

TEST_F(Menu, CancelSetsThePhaseToSevenWithRequestFlagOne) {
  const harness::Outcome o = run_frame({.cursor = 3, .actions = kCancel, .text_off = 1});
  EXPECT_EQ(rd16(kPhase), 7u);
  EXPECT_EQ(ram(kFlag0)[0], 0);
  EXPECT_EQ(ram(kFlag1)[0], 1);
  EXPECT_EQ(ram(kFlag2)[0], 0);
  EXPECT_EQ(rd16(gp_at(-0x6344)), static_cast<u16>(0x8001 + gp_at(-0x6344))) << "no confirm";
  std::vector<u32> want = drawing_calls(3, false, false);
  want.push_back(0x361968);
  EXPECT_EQ(call_targets(o), want);
  EXPECT_EQ(o.cycles, frame_cycles(false, false, false, false, -1, true));
}

TEST_F(Menu, ConfirmAndCancelInOneFrameRunTheConfirmFirstAndLeaveThePhaseAtSeven) {
  for (u32 c : {1u, 4u, 0u}) {
    SCOPED_TRACE(c);
    const harness::Outcome o =
        run_frame({.cursor = static_cast<u16>(c), .moves = kMoveUp | kMoveDown, .actions = kCancel | 0x800, .text_off = 1});
    expect_confirmed(c);
    EXPECT_EQ(ram(kFlag1)[0], 1);
    EXPECT_EQ(ram(kFlag2)[0], 0) << "both movement bits: no flag 2";
    EXPECT_EQ(rd16(kPhase), 7u);
    std::vector<u32> want = drawing_calls(c, false, false);
    for (u32 t : confirm_calls(c)) want.push_back(t);
    want.push_back(0x361968);
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(o.cycles, frame_cycles(false, false, false, false, static_cast<int>(c), true));
  }
}

// ---- 0x3B1920, 0x3B1980, 0x3B1E78 -------------------------------------------------------------------

TEST_F(Menu, TheTimerClearCallsPerSlotAndClearsTheFourTimersOnly) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               menu_state(0);
                                               c.gpr[a0].lo = 0xFFFFFFFF80000001ull;
                                             }),
                         .memory = compared(),
                         .writes = {{kTimers, 8}}};
  const harness::Outcome o = harness::checked_run(0x3B1920, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3BA818, 0x3BA818, 0x3BA818, 0x3BA818}));
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(o.calls[i].a[0], i);
    EXPECT_EQ(o.calls[i].a[1], 0xFFFFFFFF80000001ull);
    EXPECT_EQ(rd16(kTimers + 2 * i), 0u) << i;
  }
  EXPECT_EQ(rd16(kTimers - 2), static_cast<u16>(0x8001 + kTimers - 2));
  EXPECT_EQ(rd16(kTimers + 8), static_cast<u16>(0x8001 + kTimers + 8));
  std::vector<u32> stored;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kSp || st.addr < kSp - harness::kStackWindow) stored.push_back(st.addr);
  EXPECT_EQ(stored, (std::vector<u32>{kTimers, kTimers + 2, kTimers + 4, kTimers + 6}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
  // s0-s2 and ra saved at +0, +16, +32, +48 of the 64-byte frame.
  for (u32 r : {s0, s1, s2}) EXPECT_EQ(rd64(kSp - 0x40 + 16 * (r - s0)), harness::register_mark(r)) << r;
  EXPECT_EQ(rd64(kSp - 0x40 + 48), 0x1000u);
  // 8 to the loop head, four passes of 3 and 7, the epilogue 6.
  EXPECT_EQ(o.cycles, 8u + 4 * (3 + 7) + 6);
}

TEST_F(Menu, TheCallSequencePassesTheResultOf3639E0AndEndsAt3638F0) {
  const harness::Outcome o = run(0x3B1980, [](EeContext&) {
    harness::script(0x3639E0, {.v0 = 0xFFFFFFFF80001234ull});
    harness::script(0x3637D0, {.v0 = 0x77});
  });
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3CF608, 0x3637D0, 0x3639E0, 0x3CF160, 0x3638F0}));
  EXPECT_EQ(o.calls[0].a[0], 5u);
  EXPECT_EQ(o.calls[3].a[0], 8u);
  EXPECT_EQ(o.calls[3].a[1], 0xFFFFFFFF80001234ull);
  EXPECT_EQ(o.calls[3].a[2], 0x249F0u);
  EXPECT_EQ(o.calls[4].depth + 1, o.calls[0].depth) << "a jump, not a call";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.cycles, 4u + 2 + 2 + 5 + 3);
}

TEST_F(Menu, TheTitleScreenTestsA1WithMask8ECAndBit100) {
  struct Case {
    u32 bits;
    bool leaves;
  };
  // 0x8EC | 0x100: bits 2, 3, 5, 6, 7, 8 and 11; bits 0, 1, 4, 9, 10 and 12 up leave nothing.
  const Case cases[] = {{0, false},      {0x004, true},  {0x008, true},  {0x010, false}, {0x020, true},
                        {0x040, true},   {0x080, true},  {0x100, true},  {0x200, false}, {0x400, false},
                        {0x800, true},   {0x001, false}, {0x002, false}, {0xFFFFF613u, false}, {0xFFFFFFFFu, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.bits);
    const harness::Outcome o = run(
        0x3B1E78,
        [k](EeContext& c) {
          menu_state(0);
          c.gpr[a0].lo = 0x5A5A;
          c.gpr[a1].lo = k.bits;
        },
        {{kPhase, 2}, {kFlags, 3}});
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3B4938, 0x3C6C60}));
    EXPECT_EQ(o.calls[0].a[0], 0x5A5Au) << "the argument registers as they stand";
    EXPECT_EQ(o.calls[0].a[1], k.bits);
    EXPECT_EQ(o.calls[1].a[0], 0x51E0F0u);
    EXPECT_EQ(o.calls[1].a[1], 178u);
    EXPECT_EQ(o.calls[1].a[2], 40u);
    EXPECT_EQ(o.calls[1].a[3], 10u);
    EXPECT_EQ(o.calls[1].t[0], 5u);
    EXPECT_EQ(o.calls[1].t[1], 19u);
    EXPECT_EQ(rd16(kPhase), k.leaves ? 1u : static_cast<u16>(0x8001 + kPhase));
    EXPECT_EQ(ram(kFlag1)[0], k.leaves ? 1 : 0);
    EXPECT_EQ(ram(kFlag0)[0], 0);
    EXPECT_EQ(ram(kFlag2)[0], 0);
    if (!k.leaves) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, gp, ra}));
    // 5, 8 and 6 of its own; 0x3B18F8 4 and 2 to stay, 4, 3 and 0x3B18E0's 5 to leave.
    EXPECT_EQ(o.cycles, 19u + (k.leaves ? 12 : 6));
  }
}

// ---- the entries -------------------------------------------------------------------------------------

TEST_F(Menu, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B1920, 0x3B1EC8}});
  EXPECT_EQ(entries.size() - 1, 38u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         menu_state(0);
                                         // Each frame's ra is 0x1000; the cancel word at +80 is 0.
                                         for (u32 off = 0; off < 0x100; off += 8) wr64(kSp + off, 0x1000);
                                         wr64(kSp + 80, 0);
                                         c.gpr[v1].lo = kMarkTemplate;  // a copy loop's source, end, destination
                                         c.gpr[a1].lo = kMarkTemplate + 0x40;
                                         c.gpr[v0].lo = kSp;
                                         c.gpr[a2].lo = kSp + 10;  // the add loop's halfwords
                                         c.gpr[a3].lo = kSp + 74;
                                         c.gpr[t0].lo = 0x10;
                                         c.gpr[s0].lo = 0;  // i of 0x3B1920 and its timers
                                         c.gpr[s2].lo = kTimers;
                                         c.gpr[s1].lo = 90;
                                         c.gpr[fp].lo = 0;
                                       }),
                   .writes = kMenuWrites,
                   .frame = 0x100};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Menu, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
