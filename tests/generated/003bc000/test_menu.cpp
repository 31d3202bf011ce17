// The menu routine 0x3BD2E0 of unit 0x3BC000 over many frames with scripted
// input words: the repeat counter, the wrap over the count and the
// unavailable targets, the scroll offset's decay, the idle timer, state 4's
// actions by kind and the drawing of the five rows. A frame is mostly
// entered at the return point of the call of the entry list 0x3BD130 with a
// list of the test's own on the stack, and runs through the slot scan
// 0x3BCFB8 and the overlay sequence 0x3BCBC8 of this unit; the checks of the
// timeline record run real over the fields a frame's world writes, and a run
// is read where it reaches them; a frame runs through the closing 0x3BFF40
// to its return, and some runs start at a call's return point with v0 as its
// answer.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/003bc000/menu_frames.h"
#include "tests/generated/common/store_order.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace menu_frames;
using L = kit::UnitInfo<0x3BC000>;

class Menu_ : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (const u32 t : {kShown, 0x3B0348u, 0x3B00F0u, kSound, kIdle}) harness::script(t, {});
  }
};

// The stores a run made to the scroll offset.
std::size_t scroll_stores(const harness::Outcome& o) {
  return store_order::addresses(o, gp_at(-0x6B18), gp_at(-0x6B18) + 2).size();
}

// A state-1 frame through the slot scan, which finds no pressing slot, up to
// the call of 0x3BFF40, the menu not drawn; `w` and `m` carry over.
harness::Outcome frame(World& w, Menu& m) {
  const harness::Outcome o = undrawn(kAfterList, setup(w, m));
  m = get();
  return o;
}

// ---- the cursor ------------------------------------------------------------

TEST_F(Menu_, AFrameWithoutInputChargesItsPathAndMovesNothing) {
  World w = plain_world(5);
  Menu m;
  m.cursor = 2;
  m.counter = 0;
  const harness::Outcome o = frame(w, m);
  EXPECT_EQ(m.cursor, 2);
  EXPECT_EQ(m.scroll, 0);
  EXPECT_EQ(m.counter, 1) << "the repeat counter counts up";
  EXPECT_EQ(m.timer, 1);
  EXPECT_EQ(m.flag14, 0u) << "kind 0 reaches the flag's default case";
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3B0348, 0x374548, 0x3B0298, 0x3B0298, 0x3B01D0, 0x3B01D0,
                                               0x3B01D0, 0x3B01D0, kShown}));
  expect_scan_without_slot(o);
  EXPECT_EQ(m.state, 1) << "no slot: no confirmation";
  EXPECT_EQ(o.cycles, 140u + kScanNone + kUnshownEnd);
  EXPECT_EQ(o.ctx.gpr[s3].lo, sx(0)) << "s3 lives in its register";
  EXPECT_EQ(scroll_stores(o), 1u) << "the move's 26 d = 0; the scroll step stores nothing for v = 0";
}

TEST_F(Menu_, TheCounterStopsAtNineteen) {
  World w = plain_world(5);
  for (const i32 start : {18, 19, -5}) {
    SCOPED_TRACE(start);
    Menu m;
    m.counter = start;
    const harness::Outcome o = frame(w, m);
    const i32 c = start < 19 ? start + 1 : 19;
    EXPECT_EQ(m.counter, c);
    // the add when below 19; the new bits read only while the counter is at most 17
    EXPECT_EQ(o.cycles, 140u - (start < 19 ? 0 : 1) - (c > 17 ? 7 : 0) + kScanNone + kUnshownEnd);
  }
}

// Bit 14 held for `frames` frames from a counter of 19 and new in the
// first only, the scroll offset carried over or held at 0 between frames:
// the cursor and the counter after each frame. The first eighteen frames
// are the same either way: one move that clears the counter, then 1..17
// without a move.
struct Held {
  std::vector<u8> cursors;
  std::vector<i32> counters;
};
Held hold_down(int frames, bool scroll_at_zero) {
  World w = plain_world(12);
  Menu m;
  m.counter = 19;
  Held h;
  for (int f = 0; f < frames; ++f) {
    w.held = 0x4000;
    w.fresh = f == 0 ? 0x4000 : 0;
    if (scroll_at_zero) m.scroll = 0;
    frame(w, m);
    h.cursors.push_back(m.cursor);
    h.counters.push_back(m.counter);
  }
  EXPECT_EQ(h.cursors[0], 1);
  EXPECT_EQ(h.counters[0], 0) << "a new bit with the counter past 17 clears it";
  for (int f = 1; f <= 17; ++f) {
    EXPECT_EQ(h.cursors[f], 1) << f;
    EXPECT_EQ(h.counters[f], f);
  }
  return h;
}

// Then a move every frame at 19; the scroll offset held at 0 between frames
// so that only the counter decides.
TEST_F(Menu_, TheHeldBitRepeatsOnceTheCounterPassesSeventeen) {
  const Held h = hold_down(24, true);
  EXPECT_EQ(h.cursors[18], 2) << "the counter at 18 lets the held bit move";
  EXPECT_EQ(h.counters[18], 18);
  for (int f = 19; f < 24; ++f) {
    EXPECT_EQ(h.cursors[f], (f - 16) % 12) << f;
    EXPECT_EQ(h.counters[f], 19);
  }
}

// With the scroll offset carried over: a move sets it to 26, and while it is
// not 0 the direction is not read, so past 17 the held bit moves once in
// seven frames (26 down to 0 by 4 takes the move's own frame and six more)
// while the counter stays at 19.
TEST_F(Menu_, TheHeldBitRepeatsAsTheScrollAllows) {
  const Held h = hold_down(40, false);
  // moves at frames 18, 25, 32, 39
  for (int f = 18; f < 40; ++f) {
    EXPECT_EQ(h.cursors[f], 2 + (f - 18) / 7) << f;
    EXPECT_EQ(h.counters[f], f == 18 ? 18 : 19) << f;
  }
}

TEST_F(Menu_, ANewBitAtCounterSeventeenOrLessClearsIt) {
  World w = plain_world(5);
  w.fresh = 0x1000;  // up
  Menu m;
  m.counter = 10;
  frame(w, m);
  EXPECT_EQ(m.counter, 0);
  EXPECT_EQ(m.cursor, 4);
}

// With the scroll carried over, a move waits for the offset to come back to 0.
TEST_F(Menu_, TheScrollDecaysByFourAndASignChangeGivesZero) {
  for (const i32 dir : {1, -1}) {
    SCOPED_TRACE(dir);
    World w = plain_world(5);
    w.fresh = dir > 0 ? 0x4000 : 0x1000;
    Menu m;
    m.cursor = 2;
    m.c62B0 = 0x1234;
    m.c62AE = 0x5678;
    const harness::Outcome first = frame(w, m);
    EXPECT_EQ(m.cursor, dir > 0 ? 3 : 1);
    EXPECT_EQ(m.scroll, dir * 22) << "26 d, then one step";
    EXPECT_EQ(stub_calls_to(first, kSound).size(), 1u) << "the move's sound";
    EXPECT_EQ(first.ctx.lo.lo, sx(static_cast<u32>(dir * 26))) << "the MULT's LO";
    EXPECT_EQ(scroll_stores(first), 2u) << "26 d, then the step";
    w.fresh = 0;
    std::vector<i16> seen;
    for (int f = 0; f < 6; ++f) {
      const harness::Outcome o = frame(w, m);
      seen.push_back(m.scroll);
      EXPECT_EQ(scroll_stores(o), f < 5 ? 1u : 2u) << "the step, and 0 once it crosses";
      EXPECT_EQ(m.c62B0, 0) << "the drawing's counters restart while scrolling";
      EXPECT_EQ(m.c62AE, 0);
      EXPECT_EQ(o.cycles, (dir > 0 ? 74u : 77u) + kScanNone + kUnshownEnd);
    }
    const std::vector<i16> want = {static_cast<i16>(dir * 18), static_cast<i16>(dir * 14), static_cast<i16>(dir * 10),
                                   static_cast<i16>(dir * 6),  static_cast<i16>(dir * 2),  0};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(m.cursor, dir > 0 ? 3 : 1) << "no move while scrolling";
  }
}

TEST_F(Menu_, UpFromTheTopWrapsToTheLastEntry) {
  World w = plain_world(5);
  w.held = w.fresh = 0x1000;
  Menu m;
  const harness::Outcome o = frame(w, m);
  EXPECT_EQ(m.cursor, 4);
  EXPECT_EQ(m.scroll, -22);
  ASSERT_EQ(stub_calls_to(o, kSound).size(), 1u);
  EXPECT_EQ(stub_calls_to(o, kSound)[0].a[0], 3u);
  EXPECT_EQ(stub_calls_to(o, kSound)[0].a[1], 0u);
  EXPECT_EQ(o.cycles, 156u + kScanNone + kUnshownEnd);
}

TEST_F(Menu_, DownFromTheLastWrapsToTheFirst) {
  World w = plain_world(5);
  w.fresh = 0x4000;
  Menu m;
  m.cursor = 4;
  const harness::Outcome o = frame(w, m);
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(m.scroll, 22);
  // p >= count: 36 to step 6, the move subtracting: 14, v > 0: 14.
  EXPECT_EQ(o.cycles, 16u + 5 + 3 + 3 + 6 + 5 + 10 + 5 + 4 + 36 + 14 + 14 + 5 + 18 + 3 + 8 + kScanNone + kUnshownEnd);
}

// An unavailable target doubles the step: kind 1 or 6 while 0x397828 answers
// below 2; the doubled step still wraps.
TEST_F(Menu_, AnUnavailableTargetIsSkipped) {
  const struct {
    u8 kind;
    u64 players;
    u8 cursor;
  } cases[] = {{1, 1, 3}, {6, 0, 3}, {1, 2, 4}, {6, sx(0x80000000), 3}, {6, 2, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.kind) << " " << k.players);
    World w = plain_world(5);
    w.table[4].kind = k.kind;
    w.answers[kPlayers] = {k.players, 0};
    w.fresh = 0x1000;
    Menu m;
    const harness::Outcome o = frame(w, m);
    EXPECT_EQ(m.cursor, k.cursor);
    EXPECT_EQ(m.scroll, k.cursor == 3 ? -48 : -22);
    // and again for the flag when the cursor lands on the entry
    EXPECT_EQ(stub_calls_to(o, kPlayers).size(), k.cursor == 4 ? 2u : 1u);
  }
}

// Kind 10's check (0x3BFEE8): the frame asks it, and goes on from its
// return point with its answer.
TEST_F(Menu_, KindTenAsksItsCheck) {
  World w = plain_world(5);
  w.table[1].kind = 10;
  w.fresh = 0x4000;
  Menu m;
  reaching(kAfterList, setup(w, m), kCheck10, 0x3BD768);
  struct Case1 {
         u64 v0;
         i32 d;
         u8 cursor;
         u32 cycles;
       };
  // from 0x3BD768 (2, 5 or 6) to the scan: the move (10 in range, 12 wrapped
  // up), the scroll step (14 up, 17 down), 5, the flag (15 for kind 10, 21
  // for kind 0) and 8; then the scan and the way to 0x3BFF40
  const Case1 cases1[] = {{1, 1, 1, 2 + 10 + 14 + 5 + 15 + 8},
                          {0, 1, 2, 5 + 10 + 14 + 5 + 21 + 8},
                          {0, 0, 4, 6 + 12 + 17 + 5 + 21 + 8},
                          {0, -1, 3, 5 + 12 + 17 + 5 + 21 + 8},
                          {sx(0x80000000), 1, 1, 2 + 10 + 14 + 5 + 15 + 8}};
  for (const Case1& k : cases1) {
    SCOPED_TRACE(testing::Message() << k.v0 << " " << k.d);
    Menu n;
    n.cursor = 0;
    const harness::Outcome o = undrawn(0x3BD768, setup(w, n, [&k](EeContext& c) {
                                              c.gpr[v0].lo = k.v0;
                                              c.gpr[s2].lo = sx(static_cast<u32>(k.d));
                                            }));
    EXPECT_EQ(get().cursor, k.cursor);
    EXPECT_EQ(o.cycles, k.cycles + kScanNone + kUnshownEnd);
  }
}

TEST_F(Menu_, ACountOfZeroLeavesTheMovedPosition) {
  World w = plain_world(0);
  w.table[0].kind = 0;
  w.fresh = 0x4000;
  Menu m;
  m.cursor = 0;
  frame(w, m);
  EXPECT_EQ(m.cursor, 1);
}

// ---- the idle timer ----------------------------------------------------------

TEST_F(Menu_, TheIdleTimerCallsItsSoundOnceAt481AndChangesTheStateAt482) {
  harness::script(kShown, {.v0 = 1});  // no drawing
  World w = plain_world(5);
  for (const u32 held : {0u, 0x4000u}) {
    SCOPED_TRACE(held);
    w.held = held;
    Menu m;
    m.timer = 480;
    const harness::Outcome o481 = until(kAfterList, setup(w, m));
    Menu a = get();
    EXPECT_EQ(a.timer, 481);
    EXPECT_EQ(a.state, 1);
    ASSERT_EQ(stub_calls_to(o481, kIdle).size(), 1u);
    EXPECT_EQ(stub_calls_to(o481, kIdle)[0].a[0], 1u);
    EXPECT_EQ(o481.cycles, 40u);
    const harness::Outcome o482 = until(kAfterList, setup(w, a));
    Menu b = get();
    EXPECT_EQ(b.timer, 482);
    EXPECT_EQ(b.state, 2) << "whatever s1 holds";
    EXPECT_TRUE(stub_calls_to(o482, kIdle).empty());
    EXPECT_EQ(o482.cycles, 40u);
  }
}

TEST_F(Menu_, InputClearsTheIdleTimerBelow481) {
  World w = plain_world(5);
  struct Case2 {
         u32 held;
         i32 timer;
       };
  const Case2 cases2[] = {{0x10000, 7}, {0x8001, 0}, {0, 7}, {0xFFFF0000, 7}};
  // a timer that wraps to negative is below 481 (a signed compare)
  {
    w.held = 0;
    Menu m;
    m.timer = 0x7FFFFFFF;
    frame(w, m);
    EXPECT_EQ(m.timer, static_cast<i32>(0x80000000u));
    EXPECT_EQ(m.state, 1);
  }
  for (const Case2& k : cases2) {
    w.held = k.held;
    Menu m;
    m.timer = 6;
    frame(w, m);
    EXPECT_EQ(m.timer, k.timer) << std::hex << k.held;
  }
}

// ---- states other than 1 ---------------------------------------------------

TEST_F(Menu_, AStateAboveFourRunsOnlyTheCommonEnd) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  struct Case3 {
         i16 state;
         i32 counter;
         u32 cycles;
         bool shown;
       };
  const Case3 cases3[] = {{5, 0, 14 + 7, true}, {5, 19, 13 + 7, true}, {-1, 0, 17, false}, {0x7FFF, 19, 13 + 7, true}};
  for (const Case3& k : cases3) {
    SCOPED_TRACE(k.state);
    Menu m;
    m.state = k.state;
    m.counter = k.counter;
    const harness::Outcome o = until(kAfterList, setup(w, m));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(stub_calls_to(o, kShown).size(), k.shown ? 1u : 0u);
    EXPECT_EQ(get().state, k.state);
  }
}

TEST_F(Menu_, StatesTwoAndThree) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  Menu m;
  m.state = 2;
  const harness::Outcome two = until(kAfterList, setup(w, m));
  EXPECT_EQ(call_targets(two), (std::vector<u32>{0x3B90C0, 0x3B8900, kShown}));
  EXPECT_EQ(two.calls[0].a[0], 2u);
  m.state = 3;
  const harness::Outcome three = until(kAfterList, setup(w, m));
  EXPECT_EQ(get().state, 4);
  EXPECT_EQ(three.cycles, 16u + 8 + 7);
}

TEST_F(Menu_, TheStateTableIsReadAtRunTime) {
  World w = plain_world(5);
  w.states[1] = 0x00500000;  // outside the unit: the dispatcher's miss
  Menu m;
  testsupport::StderrCapture quiet;
  const harness::Outcome o = halting_run::run(kAfterList, setup(w, m));
  EXPECT_EQ(o.ctx.pc & ~1u, 0x00500000u);
}

// State 0: the set-up calls, then the three checks.
TEST_F(Menu_, StateZeroSetsUpAndAsksTheFirstCheck) {
  World w = plain_world(5);
  Menu m;
  m.state = 0;
  m.timer = 99;
  m.scroll = 26;
  m.marks = {1, 2, 3};
  const Reached r = reaching(kAfterList, setup(w, m), 0x3BFEB0, 0x3BD3A8);
  EXPECT_EQ(call_targets(r.calls), (std::vector<u32>{0x39A140, 0x3BAA90, 0x374520, 0x3B88B8, kIdle}));
  ASSERT_EQ(r.calls.size(), 5u);
  EXPECT_EQ(r.calls[4].a[0], 0u);
  const Menu& a = r.menu;
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.timer, 0);
  EXPECT_EQ(a.scroll, 0);
  EXPECT_EQ(a.marks, (std::array<u8, 3>{0, 0, 0}));
  EXPECT_EQ(r.cycles, 16u + 2 + 5 + 2 + 2 + 2 + 5);
}

// Past a check that answered nonzero and 0x3BFEA0 that answered 0: the mark
// is set and the cursor goes to the first entry of the kind.
TEST_F(Menu_, StateZeroPutsTheCursorOnTheMarkedKind) {
  const struct {
    u32 start, next, ret;
    int mark;
    u8 kind;
  } checks[] = {{0x3BD3B8, 0x3BFED8, 0x3BD45C, 0, 8}, {0x3BD46C, 0x3BFEE8, 0x3BD50C, 1, 9}};
  for (const auto& k : checks) {
    for (const int at : {0, 3, -1}) {
      SCOPED_TRACE(testing::Message() << int(k.kind) << " at " << at);
      World w = plain_world(5);
      if (at >= 0) w.table[at].kind = k.kind;
      w.table[4].kind = k.kind == 8 ? 9 : 8;  // a neighbouring kind is no match
      Menu m;
      m.cursor = 0x55;
      const Menu a = reaching(k.start, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; }), k.next, k.ret).menu;
      EXPECT_EQ(a.marks[k.mark], 1);
      EXPECT_EQ(a.cursor, at >= 0 ? at : 0x55);
    }
  }
  // 0x3BFEA0 answered nonzero: no mark.
  World w = plain_world(5);
  Menu m;
  EXPECT_EQ(reaching(0x3BD3B8, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 1; }), 0x3BFED8, 0x3BD45C).menu.marks[0],
            0);
}

TEST_F(Menu_, StateZeroRunsOnIntoStateOne) {
  World w = plain_world(5);
  w.table[2].kind = 10;
  Menu m;
  m.state = 1;
  m.timer = 0;
  m.cursor = 4;
  // 0x3BFEA0 answered 0 for kind 10: the mark, the cursor, then state 1
  // with the timer from 0 to 1, up to the target's own check of kind 10.
  const Menu a = reaching(0x3BD51C, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; }), kCheck10, 0x3BD768).menu;
  EXPECT_EQ(a.marks[2], 1);
  EXPECT_EQ(a.cursor, 2);
  EXPECT_EQ(a.timer, 1);
}

// State 0 through the real checks and 0x3BFEA0, over the timeline record's
// fields: a mark is set where the check answers nonzero and the bits at +0x24
// hold none of its mask (4, 2, 1); the cursor goes to the last marked kind's
// first position. The frame then runs on through state 1 (no input, so the
// cursor stays) to the call of 0x3BFF40.
TEST_F(Menu_, StateZeroMarksByTheTimelineRecord) {
  const struct {
    u8 stage;
    u64 mask;
    u8 flag, bits;
    std::array<u8, 3> marks;
    u8 cursor;
  } cases[] = {
      {0, 0, 0, 0, {0, 0, 0}, 0},
      {2, u64{1} << 40, 1, 0, {1, 1, 1}, 3},             // the mask's high word alone
      {0x80, 0, 0, 0, {1, 0, 0}, 1},                     // any stage but 0
      {1, 0x8000000000000000ull, 0x80, 4 | 1, {0, 1, 0}, 2},
      {0, 1, 1, 2, {0, 0, 1}, 3},
      {3, 0, 1, 0xF8, {1, 0, 1}, 3},                     // bits outside the masks
      {0xFF, ~u64{0}, 0xFF, 7, {0, 0, 0}, 0},             // every mask bit set
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << int(k.stage) << std::hex << " mask 0x" << k.mask << " flag 0x"
                                    << int(k.flag) << " bits 0x" << int(k.bits));
    World w = plain_world(5);
    w.table[1].kind = 8;
    w.table[2].kind = 9;
    w.table[3].kind = 10;
    w.stage = k.stage;
    w.mask = k.mask;
    w.flag = k.flag;
    w.bits = k.bits;
    Menu m;
    m.state = 0;
    m.cursor = 0;
    undrawn(kAfterList, setup(w, m));
    const Menu a = get();
    EXPECT_EQ(a.marks, k.marks);
    EXPECT_EQ(a.cursor, k.cursor);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.timer, 1);
    EXPECT_EQ(ram(kTimelineBits)[0], k.bits) << "only read";
  }
}

// ---- confirmation and state 4 ------------------------------------------------

TEST_F(Menu_, AFoundSlotConfirmsTheEntry) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  w.table[3].kind = 7;
  Menu m;
  m.cursor = 3;
  m.scroll = 9;
  for (const u64 sides : {u64{2}, u64{0x10001}, u64{0x10000}}) {
    SCOPED_TRACE(sides);
    const harness::Outcome o =
        until(kAfterScan, setup(w, m,
                                [sides](EeContext& c) {
                                  c.gpr[v0].lo = sides;
                                  c.gpr[s0].lo = kMenuTable;  // as the routine has it here
                                }));
    const Menu a = get();
    EXPECT_EQ(a.sides, static_cast<u16>(sides));
    if ((sides & 0xFFFF) == 0) {
      EXPECT_EQ(a.state, 1);
      EXPECT_EQ(a.scroll, 9);
      EXPECT_EQ(o.cycles, 3u + 6 + 7);
    } else {
      EXPECT_EQ(a.state, 3);
      EXPECT_EQ(a.scroll, 0);
      EXPECT_EQ(a.kind, 7);
      EXPECT_EQ(a.c62B0, 0x80);
      EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3A6BD0, kShown}));
      EXPECT_EQ(o.cycles, 15u + 9 + 7);
    }
  }
}

// The same through the real scan: the first slot word with any of bits
// 0x8FC goes to a side as 0x397828, 0x3977B8 and 0x3977C0 answer, the side's
// halfword at gp-0x7440 is set, and the menu confirms with 1 << side.
TEST_F(Menu_, APressingSlotConfirmsTheEntryThroughTheScan) {
  constexpr u32 kModeWord = 0x3977B8;
  const struct {
    const char* what;
    std::array<u32, 4> slots;
    u64 slot, count, mode;
    std::vector<u64> records;  // 0x3977C0's answers in turn (a count of 2)
    u64 side;
    u64 scan;  // the scan from the return of 0x397828 to the first 0x3B00A8
  } cases[] = {
      {"slot 2, mode word set", {0xFFFFF703u, 0x703, 0x4, 0x8FC}, 2, 1, 1, {}, 1, 4 + 9},
      {"slot 2, mode word 0", {0, 0x80000000u, 0x80000800u, 0}, 2, 3, 0, {}, 0, 4 + 8},
      {"slot 0, mode word with the sign bit", {0x10, 0, 0, 0}, 0, 0, sx(0x80000000), {}, 0, 4 + 9},
      {"slot 3, a count of 2, a record at 1", {0, 0, 0, 0x40}, 3, 2, 0, {sx(0xFFFFFFFF), 0}, 1, 9 + 8 + 8},
      {"slot 1, a count of 2, a record at 1", {0, 0x20, 0, 0}, 1, 2, 0, {sx(0x80000000), 7}, 0, 9 + 8 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = plain_world(5);
    w.table[2].kind = 7;
    w.slots = k.slots;
    w.answers[kPlayers] = {k.count};
    w.answers[kModeWord] = {k.mode};
    w.answers[kSlotFree] = k.records;
    Menu m;
    m.cursor = 2;
    m.scroll = 0;
    const harness::Outcome o = undrawn(kAfterList, setup(w, m));
    const Menu a = get();
    EXPECT_EQ(a.sides, 1u << k.side);
    EXPECT_EQ(a.state, 3);
    EXPECT_EQ(a.kind, 7);
    EXPECT_EQ(a.c62B0, 0x80);
    EXPECT_EQ(rd16(gp_at(-0x7440) + 2 * k.side), 1u) << "the side's halfword";
    EXPECT_EQ(rd16(gp_at(-0x7440) + 2 * (1 - k.side)), 0u);
    EXPECT_EQ(call_targets(direct_calls::direct(o)), (std::vector<u32>{0x3B0348, 0x374548, 0x3A6BD0, kShown}));
    std::vector<direct_calls::Call> want = no_slot_scan_calls();
    want.push_back({kPlayers, {0, 0x415728}});
    if (k.count != 2) want.push_back({kModeWord});
    for (u64 r = 0; r < k.records.size(); ++r) want.push_back({kSlotFree, {r}});
    want.push_back({0x3B00A8, {0, k.slot, k.side}});
    want.push_back({0x3B00A8, {1, k.slot, k.side}});
    want.push_back({0x3B00D8, {k.slot, 1}});
    want.push_back({0x3AFFE0, {1, k.slot}});
    expect_calls_below(o, want);
    // 140 to the scan; in it the resets (51), 8 a slot passed, 7, the side's
    // way and 25 to its return; 15 to 0x3A6BD0, 9 to 0x39C778, 7 on
    EXPECT_EQ(o.cycles, 140u + 51 + 8 * k.slot + 7 + k.scan + 25 + 15 + 9 + 7);
  }
}

struct Action {
  u16 kind;
  u16 sides;
  std::vector<u32> calls;
  i16 state;
};

TEST_F(Menu_, StateFourActsByTheKind) {
  harness::script(kShown, {.v0 = 1});
  harness::script(0x3B0348, {});
  const Action cases[] = {
      // a kind above 11 (unsigned): the default, the state unchanged
      {12, 1, {kSound, 0x3B8900, kShown}, 4},
      {0x8000, 2, {kSound, 0x3B8900, kShown}, 4},
      // both side bits: no slot, the action at once (kinds 0 and 6 in 0x3BD974)
      {0, 3, {kPlayers, 0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
      {6, 3, {kPlayers, 0x3B0378, 0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
      {2, 1, {0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
      {3, 1, {0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
      // the side bits go to 0x3BA168 as a signed halfword
      {3, 0x8001, {0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
      // kind 1 ORs its bit into the timeline record first, which is new, so 0x361968 runs
      {1, 0x8002, {0x361968, 0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
      {2, 0x8001, {0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}, 4},
  };
  for (const Action& k : cases) {
    SCOPED_TRACE(k.kind);
    World w = plain_world(5);
    w.answers[kPlayers] = {3};
    Menu m;
    m.state = 4;
    m.kind = k.kind;
    m.sides = k.sides;
    m.b50 = 0xFFFE;
    const harness::Outcome o = until(kAfterList, setup(w, m));
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(get().state, k.state);
    EXPECT_EQ(get().sides, k.sides) << "no slot assigned";
    const auto sound = stub_calls_to(o, kSound);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].a[0], 5u);
    EXPECT_EQ(sound[0].a[1], 0u);
    const auto picks = stub_calls_to(o, 0x3BA168);
    if (!picks.empty()) {
      EXPECT_EQ(picks[0].a[0], sx(static_cast<i16>(k.kind)));
      EXPECT_EQ(picks[0].a[1], sx(static_cast<i16>(k.sides)));
    }
    if (k.kind == 0) {
      EXPECT_EQ(stub_calls_to(o, 0x3B0378)[0].a[0], sx(0xFFFFFFFE)) << "the signed copy";
    }
    if (k.kind == 2) {
      EXPECT_EQ(stub_calls_to(o, 0x3B0378)[0].a[0], 0u);
    }
    if (k.kind == 3) {
      EXPECT_EQ(stub_calls_to(o, 0x3B0378)[0].a[0], 1u);
    }
  }
  // the default's charge: 16 + 13, 2, 6, then 7 after the shown test
  World w = plain_world(5);
  Menu m;
  m.state = 4;
  m.kind = 12;
  m.sides = 1;
  EXPECT_EQ(until(kAfterList, setup(w, m)).cycles, 16u + 13 + 2 + 6 + 7);
  m.sides = 0;
  EXPECT_EQ(until(kAfterList, setup(w, m)).cycles, 16u + 8 + 7) << "no side: the common end";
}

// One side: the first free slot that 0x3B00F0 accepts is given to it.
TEST_F(Menu_, StateFourGivesTheSideAFreeSlot) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  w.answers[kPlayers] = {2, 0};
  w.answers[kSlotFree] = {sx(0xFFFFFFFF), 0, 5};
  Menu m;
  m.state = 4;
  m.kind = 0;
  m.sides = 2;
  harness::script(0x3B00F0, {});
  const harness::Outcome o = until(kAfterList, setup(w, m));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kPlayers, kSlotFree, kSlotFree, 0x3B00F0, 0x3B00A8, 0x3B00D8,
                                               0x3AFFE0, 0x3B0380, kPlayers, 0x3B0378, 0x3BA168, kIdle, kSound,
                                               0x3B8900, kShown}));
  EXPECT_EQ(o.calls[2].a[0], 1u);
  EXPECT_EQ(o.calls[3].a[0], 1u);
  EXPECT_EQ(o.calls[4].a[0], 1u);
  EXPECT_EQ(o.calls[4].a[1], 1u);
  EXPECT_EQ(o.calls[4].a[2], 0u) << "s3 = bit 0 of the sides";
  EXPECT_EQ(o.calls[7].a[0], 0u);
  EXPECT_EQ(o.calls[10].a[1], 3u) << "both sides now";
  EXPECT_EQ(get().sides, 3);
  // 16 and 15 to the table's jump, 7, 9 into the loop, 2 back and 5, 4 to
  // 0x3B00F0, 8, 3, 3, 2 and 4 to (c), 5 and 5 (at most 2 players), 4, 2, then
  // step 4's 5 and 2, 6 and 7 to the end
  EXPECT_EQ(o.cycles, 16u + 15 + 7 + 9 + 2 + 5 + 4 + 8 + 3 + 3 + 2 + 4 + 5 + 5 + 4 + 2 + 5 + 2 + 6 + 7);
}

TEST_F(Menu_, StateFourWithNoFreeSlotGoesBackToTheMenu) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  w.answers[kPlayers] = {0};
  w.answers[kSlotFree] = {sx(0x80000000)};
  Menu m;
  m.state = 4;
  m.sides = 1;
  const harness::Outcome o = until(kAfterList, setup(w, m));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kPlayers, kSlotFree, kSlotFree, kSlotFree, kSlotFree, kShown}));
  EXPECT_EQ(get().state, 1);
  // 16, 15, 7, 9 into the loop, three passes of 2 + 5, 2 back, 9 from the
  // head with s1 = 4 to step 4, 7 to 0x39C778 (s4 set), 7 to the end
  EXPECT_EQ(o.cycles, 16u + 15 + 7 + 9 + 3 * (2 + 5) + 2 + 9 + 7 + 7);
}

TEST_F(Menu_, StateFourWithMoreThanTwoPlayersFlipsThePair) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  w.answers[kPlayers] = {3};
  w.answers[kSlotFree] = {sx(0xFFFFFFFF), 0, sx(0xFFFFFFFF)};
  Menu m;
  m.state = 4;
  m.sides = 1;  // s3 = 1: slots 2 and 3 first
  const harness::Outcome o = until(kAfterList, setup(w, m));
  const auto free = stub_calls_to(o, kSlotFree);
  ASSERT_EQ(free.size(), 3u);
  EXPECT_EQ(free[0].a[0], 2u);
  EXPECT_EQ(free[1].a[0], 3u);
  EXPECT_EQ(free[2].a[0], 3u);
  EXPECT_EQ(stub_calls_to(o, 0x3B00A8)[0].a[1], 2u);
  // 16, 15, 7, 7 to the first 0x3977C0, 5, 5, 7 to 0x3B00A8, 3, 3, 2, 4 to
  // (c), 5 and 6 (more than two players), 4, 2, then 5, 2, 6 and 7
  EXPECT_EQ(o.cycles, 16u + 15 + 7 + 7 + 5 + 5 + 7 + 3 + 3 + 2 + 4 + 5 + 6 + 4 + 2 + 5 + 2 + 6 + 7);
}

// The confirmed entry's kind is its table byte zero-extended into the
// halfword gp-0x62AA.
TEST_F(Menu_, TheConfirmedKindIsAnUnsignedByte) {
  harness::script(kShown, {.v0 = 1});
  for (const u8 kind : {u8{7}, u8{0x8C}, u8{0xFF}}) {
    SCOPED_TRACE(int(kind));
    World w = plain_world(5);
    w.table[3].kind = kind;
    Menu m;
    m.cursor = 3;
    m.scroll = 9;
    m.kind = 0x5A5A;
    const harness::Outcome o = until(kAfterScan, setup(w, m, [](EeContext& c) {
                                       c.gpr[v0].lo = 1;
                                       c.gpr[s0].lo = kMenuTable;
                                     }));
    const Menu a = get();
    EXPECT_EQ(a.kind, kind);
    EXPECT_EQ(a.state, 3);
    EXPECT_EQ(a.sides, 1);
    EXPECT_EQ(o.cycles, 15u + 9 + 7);
  }
}

// State 4 reads the player count as a signed word at both of its tests: a
// negative count is below 3, so the side's own slot is searched from 0 and
// the second call of 0x3B0378 gets 0, not gp-0x6B50; a count of 3 there
// passes gp-0x6B50 and charges one more.
TEST_F(Menu_, StateFourComparesThePlayerCountSigned) {
  harness::script(kShown, {.v0 = 1});
  harness::script(0x3B00F0, {});
  const struct {
    u64 first, second;
    u64 to_pass;  // 0x3B0378's a0
    u64 extra;
  } cases[] = {
      {2, 0, 0, 0},
      {sx(0x80000000), sx(0xFFFFFFFF), 0, 0},
      {sx(0xFFFFFFFF), sx(0x80000000), 0, 0},
      {2, 3, sx(0xFFFF8123), 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.first << " " << k.second);
    World w = plain_world(5);
    w.answers[kPlayers] = {k.first, k.second};
    w.answers[kSlotFree] = {sx(0xFFFFFFFF), 0, 5};
    Menu m;
    m.state = 4;
    m.kind = 0;
    m.sides = 2;
    m.b50 = 0x8123;
    const harness::Outcome o = until(kAfterList, setup(w, m));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kPlayers, kSlotFree, kSlotFree, 0x3B00F0, 0x3B00A8, 0x3B00D8,
                                                 0x3AFFE0, 0x3B0380, kPlayers, 0x3B0378, 0x3BA168, kIdle, kSound,
                                                 0x3B8900, kShown}));
    EXPECT_EQ(o.calls[1].a[0], 0u) << "the search starts at slot 0";
    EXPECT_EQ(o.calls[2].a[0], 1u);
    EXPECT_EQ(o.calls[4].a[1], 1u);
    EXPECT_EQ(o.calls[9].a[0], k.to_pass);
    EXPECT_EQ(o.calls[10].a[0], 0u);
    EXPECT_EQ(o.calls[10].a[1], 3u) << "both sides now";
    EXPECT_EQ(get().sides, 3);
    EXPECT_EQ(o.cycles, 16u + 15 + 7 + 9 + 2 + 5 + 4 + 8 + 3 + 3 + 2 + 4 + 5 + 5 + 4 + 2 + 5 + 2 + 6 + 7 + k.extra);
  }
}

// More than two players: each answer of 0x3977C0 flips a bit of the slot by
// its sign alone (bit 0, bit 1, bit 0), whatever its other bits.
TEST_F(Menu_, TheFlippedPairTakesTheAnswersSignBitsOnly) {
  harness::script(kShown, {.v0 = 1});
  const struct {
    std::array<u64, 3> answers;
    std::array<u64, 3> asked;
    u64 slot;
  } cases[] = {
      {{sx(0xFFFFFFFF), 0, sx(0xFFFFFFFF)}, {2, 3, 3}, 2},
      {{0, sx(0x80000000), 0}, {2, 2, 0}, 0},
      {{0x7FFFFFFF, sx(0xFFFFFFFE), 0x40000000}, {2, 2, 0}, 0},
      {{sx(0x80000001), sx(0x80000000), sx(0xC0000000)}, {2, 3, 1}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.slot);
    World w = plain_world(5);
    w.answers[kPlayers] = {3};
    w.answers[kSlotFree] = {k.answers[0], k.answers[1], k.answers[2]};
    Menu m;
    m.state = 4;
    m.sides = 1;  // s3 = 1: slots 2 and 3 first
    const harness::Outcome o = until(kAfterList, setup(w, m));
    const auto free = stub_calls_to(o, kSlotFree);
    ASSERT_EQ(free.size(), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(free[i].a[0], k.asked[i]) << i;
    const auto given = stub_calls_to(o, 0x3B00A8);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].a[0], 1u);
    EXPECT_EQ(given[0].a[1], k.slot);
    EXPECT_EQ(given[0].a[2], 1u);
    EXPECT_EQ(stub_calls_to(o, 0x3B00D8)[0].a[0], k.slot);
    EXPECT_EQ(stub_calls_to(o, 0x3AFFE0)[0].a[1], k.slot);
    EXPECT_EQ(o.cycles, 16u + 15 + 7 + 7 + 5 + 5 + 7 + 3 + 3 + 2 + 4 + 5 + 6 + 4 + 2 + 5 + 2 + 6 + 7);
  }
}

// ---- the drawing -----------------------------------------------------------

struct Row {
  u32 index;
  u32 width;
};

// The rows drawn from state 3's common end (state 4, no marks) with the
// printer's widths in turn.
harness::Outcome drawn(World& w, Menu m, const std::vector<u32>& widths) {
  harness::script(kShown, {});
  for (const u32 v : widths) {
    w.answers[kPrinter].push_back(sx(v));
    w.answers[kPrinter].push_back(0);
  }
  return until(kAfterList, setup(w, m));
}

TEST_F(Menu_, TheRowsCentreOnTheCursor) {
  const struct {
    u32 count;
    u8 cursor;
    std::vector<u32> rows;
  } cases[] = {{5, 0, {3, 4, 0, 1, 2}}, {3, 0, {1, 2, 0, 1, 2}}, {5, 4, {2, 3, 4, 0, 1}}, {12, 6, {4, 5, 6, 7, 8}}};
  const std::vector<u32> widths = {641, 0x141, 7, 0xFFFFFFF9, 0x280};
  const std::vector<u32> x = {0, 0x9F, 316, 323, 0};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " " << int(k.cursor));
    World w = plain_world(k.count);
    for (u32 i = 0; i < k.count; ++i) w.list[i] = static_cast<i16>(11 - i);  // list order differs from the table's
    Menu m;
    m.state = 3;
    m.cursor = k.cursor;
    m.scroll = -6;
    m.c62B0 = 0x1234;
    const harness::Outcome o = drawn(w, m, widths);
    const auto print = stub_calls_to(o, kPrinter);
    ASSERT_EQ(print.size(), 10u);
    for (u32 r = 0; r < 5; ++r) {
      SCOPED_TRACE(r);
      const Entry& e = w.table[11 - k.rows[r]];
      EXPECT_EQ(print[2 * r].a[0], 0x51F0B0u);
      EXPECT_EQ(print[2 * r].a[1], 10u);
      EXPECT_EQ(print[2 * r].a[2], 5u);
      EXPECT_EQ(print[2 * r].a[3], sx(e.text));
      EXPECT_EQ(print[2 * r + 1].a[0], 0x51F0C0u);
      EXPECT_EQ(print[2 * r + 1].a[1], x[r]) << "(0x280 - width) / 2 toward zero";
      EXPECT_EQ(print[2 * r + 1].a[2], sx(0x143 - 6 + 0x1A * r));
      EXPECT_EQ(print[2 * r + 1].a[3], 10u);
      EXPECT_EQ(print[2 * r + 1].t[0], 5u);
      EXPECT_EQ(print[2 * r + 1].t[1], e.attr);
      EXPECT_EQ(print[2 * r + 1].t[2], sx(e.text));
    }
    EXPECT_EQ(get().c62B0, 0x123C);
    EXPECT_EQ(get().c62AE, 1);
    const auto quads = stub_calls_to(o, 0x3BB4E8);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].a[0], 0x43FEC0u);
    EXPECT_EQ(quads[1].a[0], 0x43FF08u);
    EXPECT_EQ(quads[0].a[1], gp_at(-0x62B0));
    const auto boxes = stub_calls_to(o, 0x3BB680);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].a[0], 0x43FE30u);
    EXPECT_EQ(boxes[1].a[0], 0x43FE78u);
    EXPECT_EQ(boxes[1].a[1], 0xFFFF0u);
    const auto scissor = stub_calls_to(o, 0x3DBAA8);
    ASSERT_EQ(scissor.size(), 2u);
    EXPECT_EQ(scissor[0].a[0], 0u);
    EXPECT_EQ(scissor[0].a[1], 0x27Fu);
    EXPECT_EQ(scissor[1].a[0], 0u);
    EXPECT_EQ(scissor[1].a[1], 0x27Fu);
    EXPECT_EQ(quads[0].a[2], 0u);
    EXPECT_EQ(quads[1].a[1], gp_at(-0x62B0));
    EXPECT_EQ(quads[1].a[2], 0u);
    EXPECT_EQ(boxes[0].a[1], 0xFFFF0u);
    EXPECT_EQ(boxes[0].a[2], 0u);
    EXPECT_EQ(boxes[1].a[2], 0u);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 0u);
    EXPECT_EQ(scissor[0].a[2], 0x13Bu);
    EXPECT_EQ(scissor[0].a[3], 0x1A1u);
    EXPECT_EQ(scissor[1].a[2], 0u);
    EXPECT_EQ(scissor[1].a[3], 0x1BFu);
    EXPECT_EQ(call_targets(o).front(), kShown);
    EXPECT_EQ(o.calls[1].target, 0x3CD868u);
  }
}

// A row's draw attribute goes to the printer as its byte zero-extended.
TEST_F(Menu_, ARowsAttributeIsAnUnsignedByte) {
  World w = plain_world(5);
  const u8 attrs[] = {0x80, 0x91, 0xA2, 0xFF, 0xC4};
  for (u32 i = 0; i < 5; ++i) w.table[i].attr = attrs[i];
  Menu m;
  m.state = 3;
  const harness::Outcome o = drawn(w, m, {0x40, 0x40, 0x40, 0x40, 0x40});
  const auto print = stub_calls_to(o, kPrinter);
  ASSERT_EQ(print.size(), 10u);
  const u32 rows[] = {3, 4, 0, 1, 2};
  for (u32 r = 0; r < 5; ++r) {
    EXPECT_EQ(print[2 * r + 1].t[1], attrs[rows[r]]) << r;
    EXPECT_EQ(print[2 * r + 1].t[2], sx(w.table[rows[r]].text)) << r;
  }
}

// Rows wider than the screen start left of it: (0x280 - w) / 2 rounded
// toward zero, negative.
TEST_F(Menu_, AWideRowIsCentredLeftOfTheScreen) {
  World w = plain_world(5);
  Menu m;
  m.state = 3;
  const harness::Outcome o = drawn(w, m, {700, 643, 0x480, 1, 0});
  const auto print = stub_calls_to(o, kPrinter);
  ASSERT_EQ(print.size(), 10u);
  const i32 x[] = {-30, -1, -256, 319, 320};
  for (u32 r = 0; r < 5; ++r) EXPECT_EQ(print[2 * r + 1].a[1], sx(static_cast<u32>(x[r]))) << r;
}

// The drawing's charges: from the list's return point in state 3, 24 to
// 0x39C778 and 5, 7, 4, 8, 10 to the rows; a row is 25, 28 or 30 to its
// marks (r in range, r < 0, r >= count), 7 to the printer, 13 and 6 (12
// after the last); then 5, 12 + 5 and 6 to 0x3BFF40.
TEST_F(Menu_, TheDrawingChargesItsRows) {
  const struct {
    u32 count;
    u8 cursor;
    std::array<u32, 5> rows;
  } cases[] = {{5, 0, {28, 28, 25, 25, 25}}, {3, 0, {28, 28, 25, 25, 25}}, {12, 6, {25, 25, 25, 25, 25}},
               {5, 4, {25, 25, 25, 30, 30}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " " << int(k.cursor));
    World w = plain_world(k.count);
    Menu m;
    m.state = 3;
    m.cursor = k.cursor;
    const harness::Outcome o = drawn(w, m, {0x40, 0x40, 0x40, 0x40, 0x40});
    u64 want = 24 + 5 + 7 + 4 + 8 + 10 + 5 + 17 + 6;
    for (u32 r = 0; r < 5; ++r) want += k.rows[r] + 7 + 13 + (r < 4 ? 6 : 12);
    EXPECT_EQ(o.cycles, want);
  }
}

// Colour 0x16 for an unavailable entry; 9 for a marked one in state 1 with
// bit 2 of gp-0x74D8 and the timer below 472.
TEST_F(Menu_, TheRowsColourUnavailableAndMarkedEntries) {
  World w = plain_world(5);
  w.table[0].kind = 8;
  w.table[1].kind = 9;
  w.table[2].kind = 1;
  w.table[3].kind = 6;
  w.table[4].kind = 8;
  w.answers[kPlayers] = {1, 2};
  struct Case4 {
         u16 flags;
         i32 timer;
         std::array<u8, 3> marks;
         std::array<u32, 5> attrs;  // rows 3, 4, 0, 1, 2
       };
  const Case4 cases4[] = {{4, 0, {1, 1, 0}, {0x16, 9, 9, 9, 0x16}},
              {4, 471, {0, 1, 1}, {0x16, 0x34, 0x30, 9, 0x16}},
              {4, 472, {1, 1, 1}, {0x16, 0x34, 0x30, 0x31, 0x16}},
              {0xFFFB, 0, {1, 1, 1}, {0x16, 0x34, 0x30, 0x31, 0x16}}};
  for (const Case4& k : cases4) {
    SCOPED_TRACE(testing::Message() << k.flags << " " << k.timer);
    World v = w;
    for (int i = 0; i < 5; ++i) {
      v.answers[kPrinter].push_back(0x100);
      v.answers[kPrinter].push_back(0);
    }
    // the players answer 1 (row 3, kind 6) and 2 (row 2, kind 1)
    v.answers[kPlayers] = {1, 1};
    Menu m;
    m.state = 1;
    m.timer = k.timer;
    m.flags = k.flags;
    m.marks = k.marks;
    const harness::Outcome o = until(kAfterScan, setup(v, m, [](EeContext& c) { c.gpr[v0].lo = 0; }));
    const auto print = stub_calls_to(o, kPrinter);
    ASSERT_EQ(print.size(), 10u);
    for (u32 r = 0; r < 5; ++r) EXPECT_EQ(print[2 * r + 1].t[1], k.attrs[r]) << r;
  }
}

// The prompt 0x3CCF40 in frames 24-47, 72-95, ... of gp-0x62AE, only with
// gp-0x62B0 at least 0x80 after the drawing's + 8 and s5 set.
TEST_F(Menu_, ThePromptBlinksByTheFrameCounter) {
  struct Case5 {
         u16 count;
         u16 c62B0;
         i32 timer;
         bool prompt;
         u32 own;
       };
  const Case5 cases5[] = {{23, 0x78, 0, false, 17},
              {24, 0x78, 0, true, 26},
              {47, 0x78, 0, true, 26},
              {48, 0x78, 0, false, 17},
              {72, 0x78, 0, true, 26},
              {24, 0x77, 0, false, 19},
              {24, 0x78, 471, true, 26},
              {24, 0x78, 472, false, 22},
              {24, 0x78, -5, true, 26},
              {0xFFEF, 0xFFF0, 0, true, 26},
              {0xFFFF, 0xFFF0, 0, false, 17}};
  World w = plain_world(5);
  Menu r;
  r.state = 1;
  r.c62B0 = 0x78;
  const u64 base = until(kAfterScan, setup(w, r, [](EeContext& c) { c.gpr[v0].lo = 0; })).cycles;
  for (const Case5& k : cases5) {
    SCOPED_TRACE(testing::Message() << k.count << " " << k.c62B0 << " " << k.timer);
    Menu m;
    m.state = 1;
    m.timer = k.timer;
    m.c62AE = k.count;
    m.c62B0 = k.c62B0;
    const auto s = setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; });
    const harness::Outcome o = until(kAfterScan, s);
    EXPECT_EQ(get().c62AE, static_cast<u16>(k.count + 1));
    const auto p = stub_calls_to(o, kPrompt);
    ASSERT_EQ(p.size(), k.prompt ? 1u : 0u);
    if (k.prompt) {
      EXPECT_EQ(p[0].a[0], 0xB7u);
      EXPECT_EQ(p[0].a[1], 0x1BDu);
      EXPECT_EQ(p[0].a[2], 0x166u);
      EXPECT_EQ(p[0].a[3], 3u);
    }
    EXPECT_EQ(o.ctx.lo.lo, static_cast<u64>(k.count / 24)) << "the quotient in LO";
    EXPECT_EQ(o.ctx.hi.lo, static_cast<u64>(k.count % 24)) << "the remainder in HI";
    // the paths differ only from 0x3BDDF4 to the last scissor call: 12 + 5
    // (q even), 19 (below 0x80), 17 + 5 (s5 = 0), 21 + 5 (the prompt)
    EXPECT_EQ(o.cycles - base, u64{k.own - 17});
  }
  // A frame of the prompt from the list's return, through the real scan:
  // the same drawing, 140 and the scan's charges before it.
  Menu m;
  m.state = 1;
  m.c62AE = 24;
  m.c62B0 = 0x78;
  const harness::Outcome past = until(kAfterScan, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; }));
  const harness::Outcome through = until(kAfterList, setup(w, m));
  expect_scan_without_slot(through);
  EXPECT_EQ(stub_calls_to(through, kPrompt).size(), 1u);
  EXPECT_EQ(stub_calls_to(through, kPrinter).size(), 10u);
  EXPECT_EQ(through.cycles, 140 + kScanNone + past.cycles);
}

// In mode 3 the common end runs the overlay sequence 0x3BCBC8 with step 5:
// its table word 5 (a fixture; the others lead out of the unit, so a wrong
// index shows) picks the step, which with the state above 0 ends in
// 0x3C4A28 with the level code of 0x3BCBA0 and returns to the menu's call
// of 0x3BFF40; with the state at most 0 it returns at once.
TEST_F(Menu_, TheOverlaySequenceRunsInModeThree) {
  harness::script(kShown, {.v0 = 1});
  constexpr u32 kOverlayTable = 0x51EF90, kLevelDraw = 0x3C4A28, kDrawAgain = 0x3C4868;
  const struct {
    i16 state;
    u32 step;  // table word 5
    u16 b50;
    u32 flag14;
    std::vector<u32> calls;
    u64 level;
    u64 cycles;
  } cases[] = {
      // 14 to 0x39C778, 7 to the overlay, 11 to its table's jump, 9 to
      // 0x3BCBA0 (5 or 9 in it), 4 to 0x3C4A28, 2 to 0x3BFF40
      {5, 0x3BCC44, 0, 0x11, {kShown, kLevelDraw}, 0, 14 + 7 + 11 + 9 + 5 + 4 + 2},
      {5, 0x3BCC44, 0x8000, 0, {kShown, kLevelDraw}, 1, 14 + 7 + 11 + 9 + 9 + 4 + 2},
      {0x7FFF, 0x3BCC44, 1, 0x80000000, {kShown, kLevelDraw}, 2, 14 + 7 + 11 + 9 + 9 + 4 + 2},
      // the step before: 0x3C4868 first (2)
      {5, 0x3BCC3C, 1, 1, {kShown, kDrawAgain, kLevelDraw}, 2, 14 + 7 + 11 + 2 + 9 + 9 + 4 + 2},
      // a state of -1: no 0x39C778 (17 to the overlay), 11, 7 to the
      // return's block and 3 there, 2 to 0x3BFF40
      {-1, 0x3BCC44, 1, 1, {}, 0, 17 + 11 + 7 + 3 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << std::hex << k.step << " " << k.b50 << " " << k.flag14);
    World w = plain_world(5);
    Menu m;
    m.state = k.state;
    m.mode = 3;
    m.b50 = k.b50;
    m.flag14 = k.flag14;
    const harness::Outcome o = until(kAfterList, setup(w, m, [&k](EeContext&) {
                                       for (u32 i = 0; i < 8; ++i) wr32(kOverlayTable + 4 * i, 0x00500000 + 4 * i);
                                       wr32(kOverlayTable + 4 * 5, k.step);
                                     }));
    EXPECT_EQ(call_targets(o), k.calls);
    const auto level = stub_calls_to(o, kLevelDraw);
    if (!level.empty()) {
      EXPECT_EQ(level[0].a[0], k.level) << "the level code in a0";
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the overlay's frame released";
    EXPECT_EQ(get().state, k.state);
  }
}

// ---- the common end's last block ---------------------------------------------

TEST_F(Menu_, TheEndRestoresTheFrameAndMayClearTheTimer) {
  for (const u64 answer : {u64{0}, u64{1}, sx(0x80000000)}) {
    SCOPED_TRACE(answer);
    World w = plain_world(5);
    Menu m;
    m.timer = 77;
    const harness::Outcome o =
        harness::checked_run(kAfterEnd, setup(w, m, [answer](EeContext& c) { c.gpr[v0].lo = answer; }));
    EXPECT_EQ(get().timer, answer ? 0 : 77);
    EXPECT_EQ(o.cycles, 14u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0xD0);
    const u32 regs[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(o.ctx.gpr[regs[i]].lo, saved(i)) << i;
  }
}

// ---- the unit's entries ------------------------------------------------------

TEST_F(Menu_, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BD2E0, 0x3BDEB8}});
  EXPECT_EQ(mine.size() - 1, 94u);
  World w = plain_world(5);
  Menu m;
  harness::Setup s = setup(w, m, [](EeContext& c) {
    // an entry inside a loop or a row finds its registers in range
    c.gpr[s1].lo = 0;
    c.gpr[s2].lo = 0;
    c.gpr[a1].lo = 0;
    c.gpr[t0].lo = 5;
    c.gpr[t1].lo = 0x51EFE4;
    c.gpr[s0].lo = kMenuTable;
    c.gpr[s4].lo = 10;
    c.gpr[s6].lo = c.gpr[s7].lo = 0x520000;
    wr16(0x440818, 0xFFFF);  // an empty timeline for the replay 0x3BFBB0
  });
  s.writes = s.writes + harness::Spans{{0x439C83, 1}, {0x439C97, 1}};  // the flags the replay clears
  s.max_dispatches = 2000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
