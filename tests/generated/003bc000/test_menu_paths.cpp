// The menu routine 0x3BD2E0's paths one by one: its entry and frame through
// the entry list 0x3BD130, the three searches of state 0 with their
// charges, the input bits 0xA000, the flag of the entry under the cursor
// through the game's table and on through the slot scan 0x3BCFB8, state 4's
// actions through the real timeline calls (and entered at their return
// points with v0 as their answer) and a row whose kind-10 check answers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/generated/003bc000/menu_frames.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace menu_frames;

class MenuPaths : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (const u32 t : {kShown, 0x3B0348u, 0x3B00F0u, kSound, kIdle}) harness::script(t, {});
  }
};

// From the entry through the real entry list (entries 1 and 4 flagged with
// no check: not listed) into state 3 and the common end, the menu not drawn.
TEST_F(MenuPaths, TheEntryBuildsTheFrameAndReadsTheInputWordsOnce) {
  World w = plain_world(5);
  w.table[1].flag = 0x80;
  w.table[4].flag = 1;
  w.held = 0x80001000;
  w.fresh = 0x00004000;
  Menu m;
  m.state = 3;
  const harness::Outcome o = undrawn(kMenu, entry_setup(w, m, [](EeContext& c) {
                                       c.gpr[s1].lo = 0x1111;  // the caller's, saved; the words come from gp
                                       c.gpr[s3].lo = 0x3333;
                                     }));
  // 16 to the list, 22 + 12 passes of 16 + 11 in it, 16 to state 3's
  // case, 8 to 0x39C778, 7 to 0x3BFF40
  EXPECT_EQ(o.cycles, 16u + 22 + 12 * 16 + 11 + 16 + 8 + 7);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kShown}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s1].lo, sx(0x80001000)) << "the word as LW leaves it, kept over the list";
  EXPECT_EQ(o.ctx.gpr[s3].lo, sx(0x00004000));
  EXPECT_EQ(get().state, 4);
  // the list at sp, its count at sp + 0x20: a0 and a1 of the list's call
  const std::vector<u16> listed = {0, 2, 3, 5, 6, 7, 8, 9, 10, 11};
  for (u32 i = 0; i < listed.size(); ++i) EXPECT_EQ(rd16(kSp + 2 * i), listed[i]) << i;
  for (u32 b = 2 * listed.size(); b < 0x20; ++b) EXPECT_EQ(ram(kSp + b)[0], 0xEE) << "untouched at sp + " << b;
  EXPECT_EQ(rd16(kSp + 0x20), listed.size());
  const u32 regs[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
  // the caller's registers as the set-up left them (s1, s3 and fp set, the rest marked)
  for (u32 i = 0; i < 9; ++i) {
    const u64 want = regs[i] == s1   ? 0x1111
                     : regs[i] == s3 ? 0x3333
                     : regs[i] == fp ? 0x520000
                                     : harness::register_mark(regs[i]);
    EXPECT_EQ(rd64(kSp + 0x30 + 0x10 * i), want) << i;
  }
  EXPECT_EQ(rd64(kSp + 0xC0), 0x1000u) << "ra";
}

// From the entry in state 1: the cursor wraps over the count the real list
// made (entries 0 and 3 flagged with no check left out), on through the
// scan; a flagged entry of kind 9 asks its check from
// inside the list, the entries before it listed.
TEST_F(MenuPaths, TheCursorWrapsOverTheListTheEntryMakes) {
  World w = plain_world(5);  // the stack's five entries, written over
  w.table[0].flag = 1;
  w.table[3].kind = 7;
  w.table[3].flag = 0x80;
  w.held = w.fresh = 0x1000;  // up
  Menu m;
  const harness::Outcome o = undrawn(kMenu, entry_setup(w, m));
  EXPECT_EQ(rd16(kSp + 0x20), 10u);
  EXPECT_EQ(rd16(kSp + 2 * 9), 11u);
  EXPECT_EQ(get().cursor, 9) << "-1 wrapped by the list's count";
  EXPECT_EQ(get().scroll, -22);
  expect_scan_without_slot(o);
  // the entry and the list as above, 156 from the list's return to the scan
  EXPECT_EQ(o.cycles, 16u + 22 + 12 * 16 + 11 + 156 + kScanNone + kUnshownEnd);

  w.table[6].kind = 9;
  w.table[6].flag = 2;
  std::array<u16, 5> so_far{};  // the list's first four and its count, at the check
  const Reached asked = reaching(kMenu, entry_setup(w, m), 0x3BFED8, 0x3BD1C4, [&so_far] {
    for (u32 i = 0; i < 4; ++i) so_far[i] = rd16(kSp + 2 * i);
    so_far[4] = rd16(kSp + 0x20);
  });
  EXPECT_EQ(asked.cycles, 16u + 22 + 6 * 16 + 11);
  EXPECT_EQ(so_far[4], 4u) << "the count so far, at sp + 0x20";
  EXPECT_EQ(asked.ctx.gpr[s3].lo, kSp + 0x20);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(so_far[i], (std::array<u16, 4>{1, 2, 4, 5})[i]) << i;
}

// Past the entry the words live in s1 and s3: the globals are not read again.
TEST_F(MenuPaths, TheInputWordsLiveInTheirRegisters) {
  World w = plain_world(5);
  Menu m;
  const harness::Outcome o = undrawn(kAfterList, setup(w, m, [](EeContext& c) {
                                       c.gpr[s3].lo = 0x4000;
                                       c.gpr[s1].lo = 0x4000;
                                       wr32(gp_at(-0x7414), 0x1000);
                                       wr32(gp_at(-0x7418), 0x1000);
                                     }));
  EXPECT_EQ(get().cursor, 1) << "down, as the registers say";
  EXPECT_EQ(o.ctx.gpr[s3].lo, 0x4000u);
}

// Bits 13 and 15 of the new word: the sound and 0x3B0358; 0x3B0348's result
// is kept at gp-0x6B50 on every path.
TEST_F(MenuPaths, TheToggleBitsCallTheirPair) {
  for (const u32 fresh : {0u, 0x2000u, 0x8000u, 0xA000u, 0x5FFFu}) {
    SCOPED_TRACE(fresh);
    harness::script(0x3B0348, {.v0 = sx(0xFFFF8001)});
    World w = plain_world(5);
    w.fresh = fresh;
    Menu m;
    m.counter = 0;
    const harness::Outcome o = undrawn(kAfterList, setup(w, m));
    const bool toggle = (fresh & 0xA000) != 0;
    const auto pair = stub_calls_to(o, 0x3B0358);
    EXPECT_EQ(pair.size(), toggle ? 1u : 0u);
    EXPECT_EQ(get().b50, 0x8001);
    if (fresh == 0 || fresh == 0x2000 || fresh == 0x8000 || fresh == 0xA000) {
      EXPECT_EQ(o.cycles, 140u + (toggle ? 4 : 0) + kScanNone + kUnshownEnd);
    }
    if (toggle) {
      const auto sound = stub_calls_to(o, kSound);
      ASSERT_EQ(sound.size(), 1u);
      EXPECT_EQ(sound[0].a[0], 3u);
    }
  }
}

// The flag at gp-0x6B14 by the kind under the cursor, through 0x51F0F0.
TEST_F(MenuPaths, TheKindUnderTheCursorSetsTheFlag) {
  const struct {
    u8 kind;
    u64 players;
    u32 flag;
    u32 cycles;  // from 0x3BD83C to the scan
  } cases[] = {{2, 0, 1, 18 + 5 + 8},     {1, 3, 1, 18 + 2 + 8 + 8}, {1, 2, 0, 18 + 2 + 5 + 8},
               {6, sx(0x80000003), 0, 18 + 2 + 5 + 8}, {9, 0, 0, 12 + 3 + 8},  {0xFF, 0, 0, 12 + 3 + 8},
               {0, 0, 0, 18 + 3 + 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int(k.kind));
    World w = plain_world(5);
    w.table[2].kind = k.kind;
    w.answers[kPlayers] = {k.players};
    Menu m;
    m.cursor = 2;
    m.flag14 = 0x5A5A5A5A;
    const harness::Outcome o = undrawn(0x3BD83C, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0x1234; }));
    EXPECT_EQ(get().flag14, k.flag);
    EXPECT_EQ(get().b50, 0x1234);
    EXPECT_EQ(o.cycles, k.cycles + kScanNone + kUnshownEnd);
    expect_scan_without_slot(o);
  }
  // the table is read at run time: a word outside the unit leaves through the dispatcher
  World w = plain_world(5);
  w.flag_kinds[0] = 0x00480000;
  Menu m;
  testsupport::StderrCapture quiet;
  const harness::Outcome o = halting_run::run(0x3BD83C, setup(w, m));
  EXPECT_EQ(o.ctx.pc & ~1u, 0x00480000u);
}

// The searches of state 0 and their charges from past 0x3BFEA0's answer 0.
TEST_F(MenuPaths, TheSearchesChargeByPosition) {
  const struct {
    u32 start, next, ret;
    u8 kind;
    u32 empty, first, fourth, none;
  } searches[] = {{0x3BD3B8, 0x3BFED8, 0x3BD45C, 8, 10, 23, 18 + 2 * 16 + 19, 18 + 4 * 16 + 9},
                  {0x3BD46C, 0x3BFEE8, 0x3BD50C, 9, 9, 22, 17 + 2 * 16 + 19, 17 + 4 * 16 + 9}};
  for (const auto& k : searches) {
    SCOPED_TRACE(int(k.kind));
    const auto cycles = [&k](u32 n, int at) {
      World w = plain_world(n);
      if (at >= 0) w.table[at].kind = k.kind;
      Menu m;
      return reaching(k.start, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; }), k.next, k.ret).cycles;
    };
    EXPECT_EQ(cycles(0, -1), k.empty);
    EXPECT_EQ(cycles(5, 0), k.first);
    EXPECT_EQ(cycles(5, 3), k.fourth);
    EXPECT_EQ(cycles(5, -1), k.none);
    EXPECT_EQ(cycles(4, 4), k.none - 16) << "an entry past the count is not searched";
  }
}

// The third search runs on into state 1: compared with state 1 entered with
// the same cursor, it adds its own charges (13 with an empty list, 25 for
// position 0, 19 + 16 a pass + 22 for a later one, each up to the timer's
// test, which is 5 from state 1's own entry).
TEST_F(MenuPaths, TheThirdSearchRunsIntoStateOne) {
  const struct {
    u32 count;
    int at;  // the position of kind 10, or none
    u32 own;
  } cases[] = {{0, -1, 13}, {5, 0, 25}, {5, 3, 19 + 2 * 16 + 22}, {5, -1, 19 + 4 * 16 + 11}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " " << k.at);
    World w = plain_world(k.count);
    if (k.at >= 0) w.table[k.at].kind = 10;
    Menu m;
    m.cursor = 1;
    // up to the target's check of kind 10, else through the scan
    const auto run = [&k](u32 start, const harness::Setup& s) -> std::pair<u64, Menu> {
      if (k.at >= 0) {
        const Reached r = reaching(start, s, kCheck10, 0x3BD768);
        return {r.cycles, r.menu};
      }
      const harness::Outcome o = undrawn(start, s);
      return {o.cycles, get()};
    };
    const auto [cycles, a] = run(0x3BD51C, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; }));
    EXPECT_EQ(a.marks[2], 1);
    EXPECT_EQ(a.timer, 1) << "the timer read on the way out";
    Menu b = m;
    b.cursor = a.cursor;
    b.marks = a.marks;
    const u64 ref_cycles = run(0x3BD5C0, setup(w, b)).first;
    EXPECT_EQ(cycles - ref_cycles, u64{k.own - 5});
    EXPECT_EQ(a.cursor, k.at >= 0 ? k.at : 1) << "the first kind 10, else the cursor stays";
  }
}

// State 4's kinds 1 and 5 through the real 0x3BFE78: its bit (4, or 2) is
// ORed into the byte at +0x24 and the routine goes on into 0x361968 when
// none of it was set; when it was, nothing is stored or called, and the
// action goes on alike.
TEST_F(MenuPaths, StateFourOrsItsBitIntoTheTimelineRecord) {
  harness::script(kShown, {.v0 = 1});
  const struct {
    u16 kind;
    u32 start;
    u64 bit;
    u8 before, after;
  } cases[] = {
      {1, kAfterList, 4, 0x00, 0x04}, {1, kAfterList, 4, 0xFB, 0xFF}, {1, kAfterList, 4, 0x04, 0x04},
      {1, kAfterList, 4, 0x87, 0x87}, {5, 0x3BDB44, 2, 0x81, 0x83},   {5, 0x3BDB44, 2, 0x02, 0x02},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << std::hex << " bits 0x" << int(k.before));
    World w = plain_world(5);
    w.bits = k.before;
    Menu m;
    m.state = 4;
    m.sides = 1;
    m.b50 = 0x8002;
    m.kind = k.kind;
    const Reached r = reaching(k.start, setup(w, m, [&k](EeContext& c) {
                                 c.gpr[s2].lo = k.kind;
                                 c.gpr[s4].lo = 0;
                               }),
                               0x3BFE78, k.kind == 1 ? 0x3BDAC0 : 0x3BDB54);
    EXPECT_EQ(r.ctx.gpr[a0].lo, k.bit);
    EXPECT_EQ(ram(kTimelineBits)[0], k.after);
    const bool goes_on = (k.before & k.bit) == 0;
    std::vector<u32> after;
    for (size_t i = r.calls.size(); i < r.o.calls.size(); ++i) after.push_back(r.o.calls[i].target);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front() == 0x361968, goes_on) << "0x3BFE78 goes on into 0x361968 only when it stored";
    if (goes_on) {  // at the depth of the menu's own next call: a jump from 0x3BFE78, not a call
      ASSERT_GE(after.size(), 2u);
      EXPECT_EQ(r.o.calls[r.calls.size()].depth, r.o.calls[r.calls.size() + 1].depth);
    }
    const std::vector<u32> rest(after.begin() + (goes_on ? 1 : 0), after.end());
    EXPECT_EQ(rest, k.kind == 1 ? (std::vector<u32>{0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown})
                                : (std::vector<u32>{kSound, 0x3B8900, kShown}));
    EXPECT_EQ(get().mode, k.kind == 5 ? 12 : 0);
  }
}

// State 4's kinds behind 0x3BFBB0 and 0x3BFE78: entered at their return
// points, with s2 = the kind and s4 = 0 as the routine has them.
TEST_F(MenuPaths, StateFourActionsBehindTheTimelineCalls) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  Menu m;
  m.state = 4;
  m.sides = 1;
  m.b50 = 0x8002;
  const auto at = [&w](u32, Menu n, u32 kind) {
    return setup(w, n, [kind](EeContext& c) {
      c.gpr[s2].lo = kind;
      c.gpr[s4].lo = 0;
    });
  };
  // The first call of each, from the dispatch, and on to the end call:
  // 0x3BFBB0 runs real over an empty timeline (its two calls out of the
  // unit, then 0x3BFB18 to the end marker), 0x3BFE78 ORs the kind's bit in.
  // The whole frame charges what reaches the callee, the callee's own, and
  // what the run from its return point charges.
  constexpr u64 kEmptyReplay = (6 + 3 + 3 + 3 + 2 + 7 + 5 + 5) + (2 + 5) + (5 + 3 + 5 + 3 + 5);
  constexpr u64 kOrBits = 6 + 2;
  struct First {
    u16 kind;
    u32 callee, ret;
    u64 callee_cycles;
    u32 replay_ra;  // the ra the call of 0x3BFBB0 leaves, 0 for none
    u64 or_a0;      // the bit 0x3BFE78 is given, 0 for no call
  };
  const First firsts[] = {{4, 0x3BFBB0, 0x3BDB1C, kEmptyReplay, 0x3BDB1C, 0},
                          {5, 0x3BFE78, 0x3BDB54, kOrBits, 0x3BDB44, 2},
                          {7, 0x3BFBB0, 0x3BDB68, kEmptyReplay, 0x3BDB68, 0},
                          {1, 0x3BFE78, 0x3BDAC0, kOrBits, 0, 4}};
  for (const First& k : firsts) {
    SCOPED_TRACE(k.kind);
    Menu n = m;
    n.kind = k.kind;
    harness::Setup s = setup(w, n, [](EeContext&) { wr16(0x440818, 0xFFFF); });
    s.writes = s.writes + Spans{{0x439C83, 1}, {0x439C97, 1}};
    const Reached r = reaching(kAfterList, s, k.callee, k.ret);
    return_addresses::clear();
    harness::Outcome o;
    {
      const return_addresses::Watch watch({0x3BFBB0, 0x3BFE78});
      o = until(kAfterList, s);
    }
    std::vector<return_addresses::Call> replays, ors;
    for (const return_addresses::Call& c : return_addresses::log()) {
      if (c.target == 0x3BFBB0) replays.push_back(c);
      if (c.target == 0x3BFE78) ors.push_back(c);
    }
    if (k.replay_ra) {
      ASSERT_FALSE(replays.empty());
      EXPECT_EQ(replays.front().ra, k.replay_ra) << "the replay's return point";
    } else {
      EXPECT_TRUE(replays.empty());
    }
    if (k.or_a0) {
      ASSERT_FALSE(ors.empty());
      EXPECT_EQ(ors.front().ra, k.ret) << "0x3BFE78's return point";
      EXPECT_EQ(ors.front().a0, k.or_a0) << "the kind's bit";
      EXPECT_EQ(ram(kTimelineBits)[0], k.or_a0) << "ORed into the empty flag bits";
    } else {
      EXPECT_TRUE(ors.empty());
      EXPECT_EQ(ram(kTimelineBits)[0], 0u);
    }
    const std::vector<u32> targets = call_targets(o);
    const bool replayed = std::find(targets.begin(), targets.end(), 0x3AD9A8u) != targets.end();
    EXPECT_EQ(replayed, k.kind != 1) << "the replay's copy 0x3AD9A8";
    EXPECT_EQ(std::find(targets.begin(), targets.end(), 0x361968u) != targets.end(), k.or_a0 != 0)
        << "0x3BFE78 goes on into 0x361968, having stored";
    const u64 rest = until(k.ret, at(k.ret, n, k.kind)).cycles;
    EXPECT_EQ(o.cycles, r.cycles + k.callee_cycles + rest);
  }
  {  // kind 4 (0x3BDB14): state 0, mode 9
    Menu n = m;
    n.kind = 4;
    const harness::Outcome o = until(0x3BDB1C, at(0x3BDB1C, n, 4));
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3B4B18, kIdle, kSound, 0x3B8900}));
    EXPECT_EQ(get().state, 0);
    EXPECT_EQ(get().mode, 9);
    EXPECT_EQ(o.cycles, 4u + 2 + 2 + 5 + 2 + 9) << "state 0: no drawing";
  }
  {  // kind 5 (0x3BDB3C): 0x3992C8, then 0x3BFE78 with 2, then mode 12
    Menu n = m;
    n.kind = 5;
    const Reached o = reaching(0x3BDB44, at(0x3BDB44, n, 5), 0x3BFE78, 0x3BDB54);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
    const harness::Outcome p = until(0x3BDB54, at(0x3BDB54, n, 5));
    EXPECT_EQ(call_targets(p), (std::vector<u32>{kSound, 0x3B8900, kShown}));
    EXPECT_EQ(get().mode, 12);
    EXPECT_EQ(get().state, 4);
    EXPECT_EQ(p.cycles, 3u + 5 + 2 + 6 + 7);
  }
  {  // kind 7 (0x3BDB60): state 0, mode 16, 0x3B4B18 and 0x3E5910
    Menu n = m;
    n.kind = 7;
    const harness::Outcome o = until(0x3BDB68, at(0x3BDB68, n, 7));
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kIdle, 0x3B4B18, 0x3E5910, kSound, 0x3B8900}));
    EXPECT_EQ(get().state, 0);
    EXPECT_EQ(get().mode, 16);
  }
  {  // kind 1 (0x3BDAB8) past 0x3BFE78
    Menu n = m;
    n.kind = 1;
    const harness::Outcome o = until(0x3BDAC0, at(0x3BDAC0, n, 1));
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3B0378, 0x3BA168, kIdle, kSound, 0x3B8900, kShown}));
    EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF8002));
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 1u);
    EXPECT_EQ(o.cycles, 2u + 3 + 4 + 2 + 5 + 2 + 6 + 7);
  }
}

TEST_F(MenuPaths, TheActionTableIsReadAtRunTime) {
  World w = plain_world(5);
  w.actions[3] = 0x00470000;
  Menu m;
  m.state = 4;
  m.kind = 3;
  m.sides = 2;
  testsupport::StderrCapture quiet;
  const harness::Outcome o = halting_run::run(kAfterList, setup(w, m));
  EXPECT_EQ(o.ctx.pc & ~1u, 0x00470000u);
  EXPECT_EQ(o.cycles, 16u + 15);
}

// A row of the drawing entered inside it, with the registers the rows keep:
// s0 the row's table entry, s1 its attribute, s2 the row, s3 its y, s4 = 10,
// s5 the marks' switch, s6, s7 and fp 0x520000; a2 as the code before left
// it and v0 the answer of the call before. The printer answers a width of
// 0x40 for each of `rows` rows.
struct RowAt {
  u32 index;
  u64 attr, row, y, s5, a2, v0;
};
harness::Setup row_setup(World& w, const Menu& m, const RowAt& r, int rows) {
  for (int i = 0; i < rows; ++i) {
    w.answers[kPrinter].push_back(0x40);
    w.answers[kPrinter].push_back(0);
  }
  return setup(w, m, [r](EeContext& c) {
    c.gpr[v0].lo = r.v0;
    c.gpr[s0].lo = kMenuTable + 8 * r.index;
    c.gpr[s1].lo = r.attr;
    c.gpr[s2].lo = r.row;
    c.gpr[s3].lo = r.y;
    c.gpr[s4].lo = 10;
    c.gpr[s5].lo = r.s5;
    c.gpr[s6].lo = c.gpr[s7].lo = c.gpr[fp].lo = 0x520000;
    c.gpr[a2].lo = r.a2;
  });
}

// A row of kind 10 asks 0x3BFEE8: entered at its return point, 0 colours
// the row 0x16, anything else leaves its attribute.
TEST_F(MenuPaths, ARowOfKindTenTakesItsChecksAnswer) {
  for (const u64 answer : {u64{0}, u64{1}, sx(0x80000000)}) {
    SCOPED_TRACE(answer);
    World w = plain_world(5);
    w.table[3].kind = 10;
    Menu m;
    m.state = 4;
    // the first row (s2 = 0) shows position 3 for cursor 0 of five
    const harness::Outcome o =
        until(0x3BDCFC, row_setup(w, m, {3, 0x33, 0, 0x143, 0, 0x77, answer}, 5));
    const auto print = stub_calls_to(o, kPrinter);
    ASSERT_EQ(print.size(), 10u);
    EXPECT_EQ(print[0].a[2], 5u) << "a2 set in the slots on both ways";
    EXPECT_EQ(print[1].t[1], answer == 0 ? 0x16u : 0x33u);
    EXPECT_EQ(print[1].a[1], (0x280u - 0x40) / 2);
  }
}

// The colour of a row by the marks, and the charges from the start of that
// test to the first printer call: 7 with bit 2 of gp-0x74D8 clear, 10 with
// s5 = 0, kind 8 16 (mark set) or 20, kind 9 18 or 19, kind 10 21 or 19,
// any other kind 16. The last row (s2 = 4, list position 2) runs from the
// rows' head, 25 to the test with its index in range (kind 10 from the
// return point of its check, 2), then 13, 12, 5, 12 (q even), 5 and 6 to
// 0x3BFF40.
TEST_F(MenuPaths, TheMarksColourARowAndChargeByKind) {
  const struct {
    u16 flags;
    u32 s5;
    u8 kind;
    std::array<u8, 3> marks;
    u32 charge;
    bool marked;
  } cases[] = {
      {0xFFFB, 1, 8, {0x80, 0x80, 0x80}, 7, false}, {4, 0, 8, {0x80, 0x80, 0x80}, 10, false},
      {4, 1, 8, {0x80, 0, 0}, 16, true},            {4, 1, 8, {0, 0x80, 0x80}, 20, false},
      {4, 1, 9, {0, 0x80, 0}, 18, true},            {4, 1, 9, {0x80, 0, 0x80}, 19, false},
      {4, 1, 10, {0, 0, 0x80}, 21, true},           {4, 1, 10, {0x80, 0x80, 0}, 19, false},
      {4, 1, 0, {0x80, 0x80, 0x80}, 16, false},     {4, 1, 11, {0x80, 0x80, 0x80}, 16, false},
      {0xFFFF, 0xFFFFFFFF, 7, {0x80, 0x80, 0x80}, 16, false}, {0xFFFB, 1, 10, {1, 1, 1}, 7, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.flags << " " << k.s5 << " " << int(k.kind) << " " << k.charge);
    World w = plain_world(5);
    w.table[2].kind = k.kind;
    Menu m;
    m.state = 4;
    m.flags = k.flags;
    m.marks = k.marks;
    const bool ten = k.kind == 10;
    const harness::Outcome o = until(ten ? 0x3BDCFC : 0x3BDC58, row_setup(w, m, {2, 0x32, 4, 0x1AB, sx(k.s5), 5, 1}, 2));
    const auto print = stub_calls_to(o, kPrinter);
    ASSERT_EQ(print.size(), 2u);
    EXPECT_EQ(print[0].a[0], 0x51F0B0u);
    EXPECT_EQ(print[0].a[1], 10u);
    EXPECT_EQ(print[0].a[2], 5u);
    EXPECT_EQ(print[0].a[3], sx(w.table[2].text));
    EXPECT_EQ(print[1].t[1], k.marked ? 9u : 0x32u);
    EXPECT_EQ(print[1].a[2], 0x1ABu);
    EXPECT_EQ(o.cycles, (ten ? 2u : 25u) + k.charge + 13 + 12 + 5 + 12 + 5 + 6);
  }
}

// An unavailable row (kind 1 or 6 with fewer than two players, kind 10 whose
// check answers 0) takes colour 0x16: 8 and 9 from the return points to the
// first printer call, with a2 = 5 for it on either way.
TEST_F(MenuPaths, AnUnavailableRowChargesItsWayToThePrinter) {
  const struct {
    u32 start;
    u8 kind;
    u64 answer;
    u32 charge;
    u32 attr;
  } cases[] = {{0x3BDCDC, 1, 1, 8, 0x16},         {0x3BDCDC, 6, sx(0x80000000), 8, 0x16},
               {0x3BDCDC, 1, 2, 6 + 7, 0x32},     {0x3BDCFC, 10, 0, 9, 0x16},
               {0x3BDCFC, 10, sx(0x80000000), 2 + 7, 0x32}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.kind) << " " << k.answer);
    World w = plain_world(5);
    w.table[2].kind = k.kind;
    Menu m;
    m.state = 4;  // bit 2 clear below: no marks
    const harness::Outcome o =
        until(k.start, row_setup(w, m, {2, 0x32, 4, 0x1AB, 1, 0x77, k.answer}, 2));
    const auto print = stub_calls_to(o, kPrinter);
    ASSERT_EQ(print.size(), 2u);
    EXPECT_EQ(print[0].a[0], 0x51F0B0u);
    EXPECT_EQ(print[0].a[1], 10u);
    EXPECT_EQ(print[0].a[2], 5u);
    EXPECT_EQ(print[1].t[1], k.attr);
    EXPECT_EQ(o.cycles, k.charge + 13 + 12 + 5 + 12 + 5 + 6);
  }
}

// State 0's three checks: a nonzero answer asks 0x3BFEA0 with the check's
// mask, 0 goes on to the next check (4 either way); past 0x3BFEA0's nonzero
// answer no mark is set and the next check follows (4), the third going on
// into state 1 (6 to the timer's test, 5 of them from state 1's own entry).
TEST_F(MenuPaths, EachCheckAsksWithItsMask) {
  const struct {
    u32 start, ret_mask, after_mask, next, ret_next;
    u64 mask;
    int mark;
  } checks[] = {{0x3BD3A8, 0x3BD3B8, 0x3BD3B8, 0x3BFED8, 0x3BD45C, 4, 0},
                {0x3BD45C, 0x3BD46C, 0x3BD46C, 0x3BFEE8, 0x3BD50C, 2, 1}};
  for (const auto& k : checks) {
    SCOPED_TRACE(k.mask);
    World w = plain_world(5);
    Menu m;
    const Reached asked =
        reaching(k.start, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = sx(0x80000000); }), 0x3BFEA0, k.ret_mask);
    EXPECT_EQ(asked.ctx.gpr[a0].lo, k.mask);
    EXPECT_EQ(asked.cycles, 4u);
    const Reached skipped = reaching(k.start, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 0; }), k.next, k.ret_next);
    EXPECT_EQ(skipped.cycles, 4u);
    const Reached refused =
        reaching(k.after_mask, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 1; }), k.next, k.ret_next);
    EXPECT_EQ(refused.cycles, 4u);
    EXPECT_EQ(refused.menu.marks[k.mark], 0);
  }
  // the third: its mask 1, and past a nonzero answer on into state 1
  World w = plain_world(5);
  Menu m;
  m.timer = 0;
  const Reached asked =
      reaching(0x3BD50C, setup(w, m, [](EeContext& c) { c.gpr[v0].lo = 1; }), 0x3BFEA0, 0x3BD51C);
  EXPECT_EQ(asked.ctx.gpr[a0].lo, 1u);
  EXPECT_EQ(asked.cycles, 4u);
  for (const u32 start : {0x3BD50Cu, 0x3BD51Cu}) {
    SCOPED_TRACE(start);
    const u64 answer = start == 0x3BD50C ? 0 : 1;
    const harness::Outcome on = undrawn(start, setup(w, m, [answer](EeContext& c) { c.gpr[v0].lo = answer; }));
    const harness::Outcome ref = undrawn(0x3BD5C0, setup(w, m));
    EXPECT_EQ(on.cycles - ref.cycles, 6u - 5);
    EXPECT_EQ(get().marks[2], 0);
    EXPECT_EQ(get().timer, 1);
  }
}

// The cursor is a signed byte: 0xFF is position -1, so with no move the
// target wraps to the last entry; that entry unavailable, the step of -1
// lands on position 3 and the byte is stored back in range.
TEST_F(MenuPaths, TheCursorIsASignedByte) {
  World w = plain_world(5);
  w.table[4].kind = 1;
  w.answers[kPlayers] = {1, 0};
  Menu m;
  m.cursor = 0xFF;
  const harness::Outcome o = undrawn(kAfterList, setup(w, m));
  EXPECT_EQ(get().cursor, 3);
  EXPECT_EQ(get().scroll, -22);
  EXPECT_EQ(stub_calls_to(o, kPlayers).size(), 1u) << "position 4 asked, position 3 is kind 0";
}

// While the list scrolls the cursor is not moved, and the entry under it is
// list[cursor] with the cursor a signed byte: a negative one reads the
// halfwords below the list. The test plants an index there, and another
// where an unsigned reading of the byte would look above the frame.
TEST_F(MenuPaths, TheEntryUnderANegativeCursorLiesBelowTheList) {
  const struct {
    u8 cursor;
    u32 below, above;  // list[cursor] signed, and unsigned
  } cases[] = {{0xFE, kSp - 4, kSp + 0x1FC}, {0x80, kSp - 0x100, kSp + 0x100}, {0xFF, kSp - 2, kSp + 0x1FE}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int(k.cursor));
    World w = plain_world(5);
    w.table[3].kind = 2;  // flag 1
    w.table[4].kind = 0;  // flag 0
    Menu m;
    m.cursor = k.cursor;
    m.flag14 = 0x5A5A5A5A;
    const harness::Outcome o = undrawn(0x3BD83C, setup(w, m, [&k](EeContext& c) {
                                         c.gpr[v0].lo = 0x1234;
                                         wr16(k.below, 3);
                                         wr16(k.above, 4);
                                       }));
    EXPECT_EQ(get().flag14, 1u) << "the kind of entry 3";
    EXPECT_EQ(get().cursor, k.cursor);
    EXPECT_EQ(o.cycles, 18u + 5 + 8 + kScanNone + kUnshownEnd);
    expect_scan_without_slot(o);
  }
}

// The same for the entry confirmed: its kind is that of list[cursor] with
// the cursor a signed byte.
TEST_F(MenuPaths, TheEntryConfirmedUnderANegativeCursorLiesBelowTheList) {
  harness::script(kShown, {.v0 = 1});
  World w = plain_world(5);
  w.table[3].kind = 0x47;
  w.table[4].kind = 0x11;
  Menu m;
  m.cursor = 0xFE;
  m.scroll = 9;
  const harness::Outcome o = until(kAfterScan, setup(w, m, [](EeContext& c) {
                                     c.gpr[v0].lo = 2;
                                     c.gpr[s0].lo = kMenuTable;
                                     wr16(kSp - 4, 3);
                                     wr16(kSp + 0x1FC, 4);
                                   }));
  const Menu a = get();
  EXPECT_EQ(a.kind, 0x47);
  EXPECT_EQ(a.state, 3);
  EXPECT_EQ(a.scroll, 0);
  EXPECT_EQ(a.sides, 2);
  EXPECT_EQ(a.cursor, 0xFE);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3A6BD0, kShown}));
  EXPECT_EQ(o.cycles, 15u + 9 + 7);
}

}  // namespace
