// The first part of the eight-position menu step 0x3B7B98 of unit 0x3B4000
// (with the harness probes). Unit 0x3B8000 is this test's stand-in: at the
// continuation's entries (1, 2, 22, 23, 45, 48) it keeps the registers and
// the frame's slots it is handed and ends the routine as its epilogue does
// (the saved registers restored, the frame popped, back to ra; ra is
// reloaded from the frame except at 0x3B8730, which finds it loaded); its other
// entries answer as the recording stub. The routines of this unit that the
// step calls run real; every other unit is a recording stub whose answers
// the cases script. The action table at 0x51E830, the mode table at
// 0x51E580, the player records' first halfwords, the input words and the
// menu globals are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/halting_run.h"

namespace positions_stand_in {

// What the continuation found on entry.
struct Seen {
  u32 at;
  EeContext ctx;
  u32 a, b, w90, w94;  // sp+0, +4, +0x90, +0x94
};

inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

inline bool is_continuation(u32 at) {
  for (u32 a : {0x3B8000u, 0x3B800Cu, 0x3B838Cu, 0x3B8390u, 0x3B86FCu, 0x3B8730u})
    if (at == a) return true;
  return false;
}

inline void enter(EeContext& c, u32 at, u32 depth) {
  if (!is_continuation(at)) {
    harness::stub_enter(c, at, depth);
    return;
  }
  const u32 s = static_cast<u32>(c.gpr[29].lo);
  seen().push_back({at, c, guest_ram::rd32(s), guest_ram::rd32(s + 4), guest_ram::rd32(s + 0x90),
                    guest_ram::rd32(s + 0x94)});
  for (u32 i = 0; i < 8; ++i) c.gpr[16 + i].lo = guest_ram::rd64(s + 0xA0 + 0x10 * i);
  c.gpr[30].lo = guest_ram::rd64(s + 0x120);
  // The closing step loads ra before the epilogue; the epilogue itself
  // (0x3B8730) restores only s0-s7 and fp, so a jump there brings ra along.
  if (at != 0x3B8730) c.gpr[31].lo = guest_ram::rd64(s + 0x130);
  c.gpr[29].lo = s + 0x140;
  c.pc = static_cast<u32>(c.gpr[31].lo);
}

}  // namespace positions_stand_in

void unit_003b8000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3B8000>;
  positions_stand_in::enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
}
HARNESS_UNIT_STEP(003b8000)

namespace {

using namespace unit_test;
using namespace u3b4000;
using positions_stand_in::Seen;

constexpr u32 kOwner = gp_at(-0x71E8), kCursor = gp_at(-0x6310), kFlags = gp_at(-0x630A);
constexpr u32 kChoice = gp_at(-0x630C), kLatch = gp_at(-0x747C), kPageShown = gp_at(-0x6348);
constexpr u32 kMode = 0x43B7F8, kModeTable = 0x51E580, kActions = 0x51E830, kP0 = 0x879640, kP1 = 0x884EE0;
constexpr u32 kInput = 0x415728, kSecond = 0x415738, kFrame = kSp - 0x140;
constexpr u32 kSlot = 2;  // the input slot 0x3AFFB8 answers

// The action entry points, in address order; the fixture table maps the
// cursor c to kActionAt[(3 c + 1) mod 8], so that a cursor is not its own
// action's rank.
constexpr u32 kActionAt[8] = {0x3B7E34, 0x3B7E4C, 0x3B7E6C, 0x3B7E8C, 0x3B7EB4, 0x3B7EC0, 0x3B7EE4, 0x3B7F0C};
u32 action_of(u32 cursor) { return kActionAt[(3 * cursor + 1) % 8]; }
u32 cursor_for(u32 action) {
  for (u32 c = 0; c < 8; ++c)
    if (action_of(c) == action) return c;
  return 99;
}

struct Menu {
  u32 owner = 3;  // bit 0 set: player 0's menu (k = 0)
  u32 input = 0, second = 0xA0B0C0D0;
  u16 flags = 0, choice = 0x5A5A;
  u32 cursor = 0;
  u8 mode = 5;
  u64 busy = 0, shown = 0;  // 0x39C738, 0x3BB938
  u64 sixth = 0;            // 0x3BFEF8
  u64 allowed = 1;          // 0x361B28, behind 0x3B7B18
};

void clear_frame_words() {
  harness::script(0x40FA60, {.writes = {{ram(kFrame), std::vector<u8>(8, 0)}}});
}

harness::Setup menu_setup(const Menu& m) {
  harness::reset_run();
  positions_stand_in::seen().clear();
  clear_frame_words();
  harness::script(0x39C738, {.v0 = m.busy});
  harness::script(0x3BB938, {.v0 = m.shown});
  harness::script(0x3AFFB8, {.v0 = kSlot});
  harness::script(0x3BFEF8, {.v0 = m.sixth});
  harness::script(0x361B28, {.v0 = m.allowed});
  return {.init = from_marked(kSp, kGp,
                              [m](EeContext&) {
                                wr32(kOwner, m.owner);
                                wr16(kFlags, m.flags);
                                wr16(kChoice, m.choice);
                                wr16(kLatch, 0x7777);
                                wr16(kPageShown, 0x6666);
                                wr32(kCursor, m.cursor);
                                ram(kMode)[0] = m.mode;
                                ram(kMode + 2)[0] = 0x99;
                                for (u32 i = 0; i < 11; ++i) wr32(kModeTable + 4 * i, i == 5 ? 0x3B5318 : 0x3B5320);
                                for (u32 c = 0; c < 8; ++c) wr32(kActions + 4 * c, action_of(c));
                                wr16(kP0, 0xFFFE);
                                wr16(kP1, 0x0005);
                                for (u32 i = 0; i < 4; ++i) {
                                  wr32(kInput + 4 * i, 0x0BAD0000 + i);
                                  wr32(kSecond + 4 * i, 0x0BEE0000 + i);
                                }
                                wr32(kInput + 4 * kSlot, m.input);
                                wr32(kSecond + 4 * kSlot, m.second);
                                std::memset(ram(kFrame), 0xCC, 8);  // words A and B before 0x40FA60
                                wr32(kFrame + 0x94, 0xCCCCCCCC);
                              }),
          .writes = {{kOwner, 4}, {kCursor, 4}, {kFlags, 4}, {kLatch, 2}, {kPageShown, 2}, {kMode + 2, 1},
                     {gp_at(-0x7210), 8}, {kChoice, 2}}};
}

// The run, checked in the three modes; the continuation the plain run reached.
struct Ran {
  harness::Outcome o;
  Seen at;
};
Ran run_menu(const Menu& m) {
  const harness::Outcome o = harness::checked_run(0x3B7B98, menu_setup(m));
  const std::vector<Seen>& s = positions_stand_in::seen();
  EXPECT_EQ(s.size(), 4u) << "one continuation a run";
  return {o, s.empty() ? Seen{} : s.back()};
}

// What each continuation is handed: the frame, the side in s2, 0x880000 in
// s3, the input word in s7 and the slot's second word at sp+0x90.
void expect_hand_over(const Ran& r, u32 side, u32 s7_word) {
  const EeContext& c = r.at.ctx;
  EXPECT_EQ(c.gpr[sp].lo, kFrame);
  EXPECT_EQ(c.gpr[s2].lo, side);
  EXPECT_EQ(c.gpr[s3].lo, 0x880000u);
  EXPECT_EQ(c.gpr[s7].lo, sx(s7_word));
  EXPECT_EQ(r.at.w90, 0xA0B0C0D0u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd64(kFrame + 0xA0 + 0x10 * i), harness::register_mark(s0 + i)) << "s" << i;
  EXPECT_EQ(rd64(kFrame + 0x120), harness::register_mark(fp));
  EXPECT_EQ(rd64(kFrame + 0x130), 0x1000u);
  EXPECT_TRUE(harness::registers_kept(r.o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
}

// ---- the early exits ----------------------------------------------------------------------------------------

TEST(Positions, TheEarlyExitsLeaveForTheEpilogueOrTheClosingStep) {
  use_every_unit();
  struct Case {
    const char* what;
    Menu m;
    u32 at;
    std::vector<u32> calls;
    u64 cycles;
  };
  // Charges: the frame to the first call (16), each later call or branch 2,
  // the owner's load and its test 3.
  const Case cases[] = {
      {"0x39C738 busy", {.busy = 0xFFFFFFFF00000000}, 0x3B8730, {0x40FA60, 0x39C738}, 20},
      {"0x3BB938 shown", {.shown = 1}, 0x3B8730, {0x40FA60, 0x39C738, 0x3BB938}, 24},
      {"no owner", {.owner = 0}, 0x3B86FC, {0x40FA60, 0x39C738, 0x3BB938}, 27},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Ran r = run_menu(k.m);
    EXPECT_EQ(r.at.at, k.at);
    EXPECT_EQ(call_targets(r.o), k.calls);
    EXPECT_EQ(r.o.calls[0].a[0], kFrame);
    EXPECT_EQ(r.o.calls[0].a[1], 0u);
    EXPECT_EQ(r.o.calls[0].a[2], 8u);
    EXPECT_EQ(r.at.ctx.gpr[sp].lo, kFrame);
    if (k.at == 0x3B8730) {
      EXPECT_EQ(r.at.ctx.gpr[ra].lo, 0x1000u) << "ra back from the frame";
    }
    EXPECT_EQ(r.at.a, 0u);
    EXPECT_EQ(r.at.b, 0u);
    EXPECT_EQ(r.at.w94, 0u);
    EXPECT_EQ(rd32(kCursor), 0u);
    EXPECT_EQ(rd16(kFlags), 0u);
    EXPECT_EQ(r.o.cycles, k.cycles);
  }
}

// ---- the cursor ---------------------------------------------------------------------------------------------

TEST(Positions, TheCursorMovesWrapsAndSkipsItsPositions) {
  use_every_unit();
  struct Case {
    const char* what;
    Menu m;
    u32 cursor;
    bool moved;  // word A
    std::vector<u32> calls;  // after 0x40FA60, 0x39C738, 0x3BB938, 0x3AFFB8 twice
  };
  const std::vector<u32> last = {0x3BFEF8};  // the continuation's test
  const Case cases[] = {
      {"no input stays", {.cursor = 6}, 6, false, last},
      {"bit 14 moves down", {.input = 0x4000, .cursor = 1}, 2, true, last},
      {"bit 12 moves up", {.input = 0x1000, .cursor = 1}, 0, true, last},
      {"both bits cancel", {.input = 0x5000, .cursor = 1}, 1, false, last},
      {"up from 0 wraps to 7", {.input = 0x1000, .cursor = 0}, 7, true, last},
      {"down from 7 wraps to 0", {.input = 0x4000, .cursor = 7}, 0, true, last},
      {"mode 8: down from 1 lands on 4", {.input = 0x4000, .cursor = 1, .mode = 8}, 4, true, last},
      {"mode 8: up from 4 lands on 1", {.input = 0x1000, .cursor = 4, .mode = 8}, 1, true, last},
      {"mode 8: 5 and 6 are no skips", {.input = 0x4000, .cursor = 4, .mode = 8}, 5, true, last},
      {"mode 5: down from 3 lands on 6", {.input = 0x4000, .cursor = 3}, 6, true, last},
      {"mode 5: up from 6 stays at 3 when both allow it",
       {.input = 0x1000, .cursor = 6, .sixth = 1},
       3,
       true,
       {0x3BFEF8, 0x361B28, 0x3BFEF8}},
      {"mode 5: up from 6 passes 3 when 0x3B7B18 refuses",
       {.input = 0x1000, .cursor = 6, .sixth = 1, .allowed = 0},
       2,
       true,
       {0x3BFEF8, 0x361B28, 0x3BFEF8}},
      {"mode 5: down from 2 passes 3 and the skips when 0x3BFEF8 refuses", {.input = 0x4000, .cursor = 2}, 6, true,
       {0x3BFEF8, 0x3BFEF8}},
      {"mode 5: at 3 without input, 0x3B7B18 refusing moves on to 6",
       {.cursor = 3, .allowed = 0},
       6,
       true,
       {0x361B28, 0x3BFEF8, 0x3BFEF8}},
      {"mode 5: at 3 without input, 0x3B7B18 allowing and 0x3BFEF8 refusing stays",
       {.cursor = 3},
       3,
       false,
       {0x361B28, 0x3BFEF8, 0x3BFEF8}},
      {"mode 5: at 3 with flag 8, 0x3B7B18 refusing, stays unmoved",
       {.flags = 0x08, .cursor = 3, .allowed = 0},
       3,
       false,
       {0x361B28, 0x3BFEF8}},
      {"a flag holds the cursor", {.input = 0x4000, .flags = 0x8000, .cursor = 6}, 6, false, {}},
      {"mode 0x88 is no mode 8", {.input = 0x4000, .cursor = 1, .mode = 0x88}, 2, true, last},
      {"a cursor below 0 wraps to 7 without input", {.cursor = 0xFFFFFFF0}, 7, false, last},
      {"a cursor past 7 wraps to 0", {.input = 0x1000, .cursor = 0x80000000}, 0, true, last},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Ran r = run_menu(k.m);
    std::vector<u32> want = {0x40FA60, 0x39C738, 0x3BB938, 0x3AFFB8, 0x3AFFB8};
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    EXPECT_EQ(call_targets(r.o), want);
    EXPECT_EQ(rd32(kCursor), k.cursor);
    EXPECT_EQ(r.at.a, k.moved ? 1u : 0u);
    EXPECT_EQ(r.at.b, 0u);
    EXPECT_EQ(rd16(kFlags), k.m.flags);
    expect_hand_over(r, 0, k.m.input);
    if (k.m.flags == 0 && k.m.sixth == 0) {
      EXPECT_EQ(r.at.at, 0x3B8000u);
      EXPECT_EQ(r.at.ctx.gpr[a0].lo, 0x440000u);
      EXPECT_EQ(r.at.ctx.gpr[v1].lo, 130u);
      EXPECT_EQ(r.at.ctx.gpr[a3].lo, 150u);
    }
    if (k.m.flags == 0 && k.m.sixth != 0) {
      EXPECT_EQ(r.at.at, 0x3B800Cu);
      EXPECT_EQ(r.at.ctx.gpr[a3].lo, 150u);
    }
    if (k.m.flags != 0) {
      EXPECT_EQ(r.at.at, 0x3B8390u);
    }
  }
}

TEST(Positions, TheSideComesFromTheOwnersBitAndTheSlotFromItsRecord) {
  use_every_unit();
  for (u32 owner : {1u, 2u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(owner);
    const Ran r = run_menu({.owner = owner, .input = 0x8000});
    const u32 side = (owner & 1) ^ 1;
    ASSERT_EQ(r.o.calls.size(), 6u);
    for (u32 i = 3; i < 5; ++i) {
      EXPECT_EQ(r.o.calls[i].a[0], side);
      EXPECT_EQ(r.o.calls[i].a[1], side == 0 ? 0xFFFFFFFFFFFFFFFEull : 5u);
    }
    expect_hand_over(r, side, 0x8000);
    EXPECT_EQ(r.o.ctx.lo.lo, side * 0xB8A0u) << "the record's MULT";
  }
}

TEST(Positions, TheOwnChargesOfTheStillFrame) {
  use_every_unit();
  // 27 to the owner test, 11 and 8 to the two slot calls, 13 + 2 the input
  // and direction, 9 the mode, 4 + 3 the skip and position-3 tests, 2 + 3
  // the wrap, 2 + 2 + 2 the dispatch tests and their B, 3 + 3 + 2 + 3 the
  // flag tests, 4 the call of 0x3BFEF8, 3 + 1 on into 0x3B8000.
  const Ran r = run_menu({});
  EXPECT_EQ(r.at.at, 0x3B8000u);
  EXPECT_EQ(r.o.cycles, 107u);
  const Ran r2 = run_menu({.sixth = 1});
  EXPECT_EQ(r2.at.at, 0x3B800Cu);
  EXPECT_EQ(r2.at.ctx.gpr[a3].lo, 150u);
  EXPECT_EQ(r2.o.cycles, 106u);
}

// ---- the actions ----------------------------------------------------------------------------------------------

TEST(Positions, EveryActionRunsThroughTheTableWordWithItsFlagsAndWords) {
  use_every_unit();
  constexpr u32 kIn = 0xFFFF0F84;  // bit 2 pressed, bit 7 too, the bits 8-11 and above set
  constexpr u32 kMasked = kIn & 0xFFFFFF03;
  struct Case {
    u32 action;
    u16 flags_after;  // the flags as the continuation leaves them
    u32 a, b, w94;
    u32 s7;
    u16 choice;
    std::vector<u32> calls;  // after 0x3AFFB8 twice
    u32 at;
  };
  // 0x3B7E34 runs the reset sequence (flags 0, owner 0); the continuation
  // then finds flags 0 and asks 0x3BFEF8 (0: entry 1). The flag 8 and the
  // flags 0x20 and 0x40 go to entry 23; 2 and 4 to entry 22: 2 keeps its
  // flag (word B is set), 4 is released at once by bit 0x800, which the
  // mask leaves in s7, and sets word A.
  const Case cases[] = {
      {0x3B7E34, 0, 1, 0, 0, kIn, 0x5A5A, {0x36C490, 0x36C490, 0x3B1488, 0x3BFEF8}, 0x3B8000},
      {0x3B7E4C, 8, 1, 0, 0, kMasked, 0, {}, 0x3B8390},
      {0x3B7E6C, 2, 0, 1, 0, kIn, 0x5A5A, {0x3DC908, 0x3DD098}, 0x3B838C},
      {0x3B7E8C, 8, 0, 1, 0, kMasked, 0, {}, 0x3B8390},
      {0x3B7EB4, 0x20, 0, 1, 0, kMasked, 0x5A5A, {}, 0x3B8390},
      {0x3B7EC0, 0x40, 0, 1, 0, kMasked, 0x5A5A, {}, 0x3B8390},
      {0x3B7EE4, 0, 1, 1, 0, kMasked, 0x5A5A, {}, 0x3B838C},
      {0x3B7F0C, 0x10, 0, 1, 1, kMasked, 0x5A5A, {0x3B2D78}, 0x3B8390},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.action);
    // a still cursor on a skipped position never ends (see below): 4 and 5
    // run in mode 8, the others in mode 5, where 3 first asks its two tests
    const u32 cursor = cursor_for(k.action);
    const u8 mode = cursor == 4 || cursor == 5 ? 8 : 5;
    const Ran r = run_menu({.input = kIn, .cursor = cursor, .mode = mode});
    std::vector<u32> want = {0x40FA60, 0x39C738, 0x3BB938, 0x3AFFB8, 0x3AFFB8};
    if (cursor == 3) {
      want.push_back(0x361B28);
      want.push_back(0x3BFEF8);
    }
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    EXPECT_EQ(call_targets(r.o), want);
    EXPECT_EQ(r.at.at, k.at);
    EXPECT_EQ(rd16(kFlags), k.flags_after);
    EXPECT_EQ(r.at.a, k.a);
    EXPECT_EQ(r.at.b, k.b);
    EXPECT_EQ(r.at.w94, k.w94);
    EXPECT_EQ(rd16(kChoice), k.choice);
    EXPECT_EQ(rd32(kCursor), cursor);
    EXPECT_EQ(rd16(kPageShown), k.action == 0x3B7EE4 ? 0 : 0x6666);
    expect_hand_over(r, 0, k.s7);
    if (k.at == 0x3B838C) {
      EXPECT_EQ(r.at.ctx.gpr[a2].lo, k.flags_after);
    }
    if (k.at == 0x3B8390) {
      EXPECT_EQ(r.at.ctx.gpr[a2].lo, k.flags_after);
      EXPECT_EQ(r.at.ctx.gpr[v0].lo, k.flags_after & 0xFFF9u);
    }
    if (k.action == 0x3B7E34) {
      EXPECT_EQ(rd32(kOwner), 0u);
      EXPECT_EQ(ram(kMode + 2)[0], mode == 5 ? 1 : 0) << "only mode 5 is set in the fixture table";
    }
  }
}

// An action's call that leaves bit 15 in the flags: the action reads them
// again as a halfword with no sign, and the continuation gets them so.
TEST(Positions, AnActionsCallThatLeavesBitFifteenHandsTheFlagsOnUnsigned) {
  use_every_unit();
  constexpr u32 kIn = 0xFFFF0F84;
  struct Case {
    u32 action, callee;
    u16 left;         // what the callee writes to the flags
    u16 flags_after;  // as the continuation finds them in a2 and memory
    u32 at;
  };
  const Case cases[] = {
      {0x3B7E34, 0x3B1488, 0x8000, 0x8000, 0x3B8390},  // after the reset sequence's last call
      {0x3B7E6C, 0x3DC908, 0x8000, 0x8000, 0x3B8390},  // bit 1 dropped by the call
      {0x3B7F0C, 0x3B2D78, 0x8000, 0x8010, 0x3B8390},  // the action then ORs in 0x10
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.action);
    const u32 cursor = cursor_for(k.action);
    const u8 mode = cursor == 4 || cursor == 5 ? 8 : 5;
    harness::Setup s = menu_setup({.input = kIn, .cursor = cursor, .mode = mode});
    harness::script(k.callee, {.writes = {{ram(kFlags), {static_cast<u8>(k.left), static_cast<u8>(k.left >> 8)}}}});
    const harness::Outcome o = harness::checked_run(0x3B7B98, s);
    const std::vector<Seen>& seen = positions_stand_in::seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back().at, k.at);
    EXPECT_EQ(rd16(kFlags), k.flags_after);
    EXPECT_EQ(seen.back().ctx.gpr[a2].lo, k.flags_after);
    EXPECT_EQ(seen.back().ctx.gpr[v0].lo, k.flags_after & 0xFFF9u);
    EXPECT_TRUE(o.faults.empty());
  }
}

TEST(Positions, TheDispatchNeedsAStillCursorAPressAndNoFlag) {
  use_every_unit();
  struct Case {
    const char* what;
    Menu m;
  };
  const Case cases[] = {
      {"bits outside 2-7 only", {.input = 0xFFFFFF03, .cursor = cursor_for(0x3B7E4C)}},
      {"a move with the press", {.input = 0x4004, .cursor = cursor_for(0x3B7E4C) - 1}},
      {"a flag set", {.input = 0x04, .flags = 0x8000, .cursor = cursor_for(0x3B7E4C)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Ran r = run_menu(k.m);
    EXPECT_EQ(rd16(kChoice), 0x5A5A) << "0x3B7E4C did not run";
    EXPECT_EQ(rd16(kFlags), k.m.flags);
    EXPECT_EQ(r.at.b, 0u);
  }
}

TEST(Positions, ATableWordThatNamesNoActionLeavesThroughTheDispatcher) {
  use_every_unit();
  Menu m{.input = 0x04, .cursor = 1};
  harness::Setup s = menu_setup(m);
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    wr32(kActions + 4, 0x00100000);
  };
  const harness::Outcome o = halting_run::run(0x3B7B98, s, halting_run::missing_code(0x00100000, 0x3B7C50));
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0xFFFFFFFFFFFFFF03ull) << "the mask of the JR's slot";
  EXPECT_EQ(rd16(kChoice), 0x5A5A);
}

// ---- the continuation by the flags ------------------------------------------------------------------------------

TEST(Positions, TheFlagsChooseTheContinuationAndItsRegisters) {
  use_every_unit();
  struct Case {
    const char* what;
    Menu m;
    u32 at;
    u16 flags_after;
    u32 cursor, a;
    std::vector<u32> calls;  // after 0x3AFFB8 twice
  };
  const Case cases[] = {
      {"bit 0: 0x3B7998 clears it, bit 3 cleared", {.flags = 0x0F, .cursor = 6}, 0x3B838C, 0x06, 6, 0, {}},
      {"bit 0 with bits 4 and 15", {.flags = 0x8019, .cursor = 6}, 0x3B838C, 0x8010, 6, 0, {}},
      {"bit 1 with a press of 0x8FC: the cursor to 2",
       {.input = 0x800, .flags = 0x02, .cursor = 7},
       0x3B838C,
       0,
       2,
       1,
       {0x3DD098}},
      {"bit 1 without a press", {.input = 0x703, .flags = 0x06, .cursor = 7}, 0x3B838C, 0x06, 7, 0, {0x3DD098}},
      {"bit 2 with bit 0x800", {.input = 0x800, .flags = 0x04, .cursor = 7}, 0x3B838C, 0, 7, 1, {}},
      {"bit 2 without", {.input = 0x7FF, .flags = 0x0C, .cursor = 7}, 0x3B838C, 0x0C, 7, 0, {}},
      {"bit 3 alone", {.flags = 0x08, .cursor = 1}, 0x3B8390, 0x08, 1, 0, {}},
      {"bit 15 alone", {.flags = 0x8000, .cursor = 1}, 0x3B8390, 0x8000, 1, 0, {}},
      {"none: 0x3BFEF8 answering 0", {.cursor = 1}, 0x3B8000, 0, 1, 0, {0x3BFEF8}},
      {"none: 0x3BFEF8 answering above bit 31", {.cursor = 1, .sixth = 0x100000000}, 0x3B800C, 0, 1, 0, {0x3BFEF8}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Ran r = run_menu(k.m);
    std::vector<u32> want = {0x40FA60, 0x39C738, 0x3BB938, 0x3AFFB8, 0x3AFFB8};
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    EXPECT_EQ(call_targets(r.o), want);
    EXPECT_EQ(r.at.at, k.at);
    EXPECT_EQ(rd16(kFlags), k.flags_after);
    EXPECT_EQ(rd32(kCursor), k.cursor);
    EXPECT_EQ(r.at.a, k.a);
    EXPECT_EQ(rd16(kLatch), k.m.flags & 1 ? 1 : 0x7777);
    expect_hand_over(r, 0, k.m.input);
    const EeContext& c = r.at.ctx;
    if (k.at == 0x3B838C) {
      EXPECT_EQ(c.gpr[a2].lo, k.flags_after);
    }
    if (k.at == 0x3B8390) {
      EXPECT_EQ(c.gpr[a2].lo, k.flags_after);
      EXPECT_EQ(c.gpr[v0].lo, k.flags_after & 0xFFF9u);
    }
    if (k.at == 0x3B800C) {
      EXPECT_EQ(c.gpr[a3].lo, 150u);
    }
    if (k.at == 0x3B8000) {
      EXPECT_EQ(c.gpr[a0].lo, 0x440000u);
      EXPECT_EQ(c.gpr[v1].lo, 130u);
      EXPECT_EQ(c.gpr[a3].lo, 150u);
    }
  }
}

// Bit 2's two ways out, charged apart: released by 0x800, or left set.
TEST(Positions, BitTwoChargesByWhetherThePressReleasesIt) {
  use_every_unit();
  const struct {
    const char* what;
    Menu m;
    u64 cycles;
  } cases[] = {
      {"bit 2 with bit 0x800", {.input = 0x800, .flags = 0x04, .cursor = 7}, 101},
      {"bit 2 without", {.input = 0x7FF, .flags = 0x0C, .cursor = 7}, 98},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(run_menu(k.m).o.cycles, k.cycles);
  }
}

TEST(Positions, BitOnesCaseReadsTheFlagsAgainAfterItsCall) {
  use_every_unit();
  // 0x3DD098 leaves the flags at 0x0083: the test and the hand-over take
  // those, not the ones the branch saw.
  // 0x8083 too: the flags read again are a halfword with no sign.
  for (const auto& [press, left] : {std::pair{0x800u, 0x0083u}, std::pair{0x703u, 0x0083u},
                                     std::pair{0x800u, 0x8083u}, std::pair{0x703u, 0x8083u}}) {
    SCOPED_TRACE(testing::Message() << std::hex << press << " " << left);
    harness::Setup setup = menu_setup({.input = press, .flags = 0x02, .cursor = 7});
    harness::script(0x3DD098, {.writes = {{ram(kFlags), {static_cast<u8>(left), static_cast<u8>(left >> 8)}}}});
    const harness::Outcome o = harness::checked_run(0x3B7B98, setup);
    const std::vector<Seen>& seen = positions_stand_in::seen();
    ASSERT_EQ(seen.size(), 4u);
    const u16 want = press & 0x8FC ? left & 0xFFFD : left;
    EXPECT_EQ(seen.back().at, 0x3B838Cu);
    EXPECT_EQ(seen.back().ctx.gpr[a2].lo, want);
    EXPECT_EQ(rd16(kFlags), want);
    EXPECT_EQ(rd32(kCursor), press & 0x8FC ? 2u : 7u);
    EXPECT_EQ(seen.back().a, press & 0x8FC ? 1u : 0u);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x40FA60, 0x39C738, 0x3BB938, 0x3AFFB8, 0x3AFFB8, 0x3DD098}));
  }
}

TEST(Positions, TheContinuationsEntriesAreThoseOfTheNextUnit) {
  using N = kit::UnitInfo<0x3B8000>;
  const std::pair<u32, u32> entries[] = {{1, 0x3B8000}, {2, 0x3B800C}, {22, 0x3B838C},
                                         {23, 0x3B8390}, {45, 0x3B86FC}, {48, 0x3B8730}};
  for (const auto& [e, a] : entries) EXPECT_EQ(N::addr[e], a) << e;
}

// ---- the skip loop with no direction -----------------------------------------------------------------------------

TEST(Positions, AStillCursorOnASkippedPositionKeepsLoopingThroughItsBudgetCheck) {
  use_every_unit();
  testsupport::StderrCapture quiet;
  for (const auto& [mode, cursor, head] : {std::tuple{8u, 2u, 0x3B7CB8u}, std::tuple{5u, 5u, 0x3B7CF0u}}) {
    SCOPED_TRACE(mode);
    harness::Setup s = menu_setup({.cursor = cursor, .mode = static_cast<u8>(mode)});
    s.max_dispatches = 50;
    const harness::Outcome o = harness::run(0x3B7B98, harness::Mode::forced_leave, s);
    EXPECT_FALSE(o.finished);
    EXPECT_EQ(o.ctx.pc, head | 1u) << "left at the loop head";
    EXPECT_EQ(rd32(kCursor), cursor);
    EXPECT_TRUE(o.faults.empty());
  }
}

// ---- every entry -------------------------------------------------------------------------------------------------

TEST(Positions, TheEntrySweepEndsFromEveryEntry) {
  use_every_unit();
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B7B98, 0x3B8000}});
  EXPECT_EQ(entries.size() - 1, 27u);
  harness::Setup s = menu_setup({.cursor = 1});
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    // the frame the inner entries find: the saved registers and ra
    for (u32 off = 0; off < 0x140; off += 8) wr64(kSp + off, 0x1000);
    c.gpr[s4].lo = 1;
    c.gpr[s5].lo = 1;
    c.gpr[s1].lo = 0x410000;
    c.gpr[s0].lo = kP0;
    c.gpr[v0].lo = 0;
    c.gpr[a2].lo = 0;
  };
  s.frame = 0x140;
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
