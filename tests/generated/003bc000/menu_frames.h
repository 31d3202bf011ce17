#pragma once
// The menu routine 0x3BD2E0 frame by frame: its globals, the entry table
// 0x51EFE0 and the slot words 0x415728 (written by menu_fixtures.h) and the
// three jump tables as fixtures (game data the tests write), the frame it builds on the stack with the
// list of available entries, the timeline record's fields its checks read,
// runs through the call of 0x3BFF40 to the frame's return, and runs read
// where they reach a routine of this unit. Units 0x394000 (0x397828, 0x3977B8, 0x3977C0) and 0x3C4000
// (the text printer, the overlay's drawing) are stand-ins that answer call
// by call; every other unit records.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00394000/e_00394000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "tests/generated/003bc000/menu_fixtures.h"
#include "tests/generated/003bc000/timeline_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/direct_calls.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(00394000)
ANSWERS_IN_TURN_UNIT(003c4000)

namespace menu_frames {

using namespace unit_test;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;  // kSp: sp after the frame was built
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// The routine's entry points and callees.
constexpr u32 kMenu = 0x3BD2E0, kAfterList = 0x3BD320, kMenuEnd = 0x3BDEB8;
constexpr u32 kScan = 0x3BCFB8, kAfterScan = 0x3BD8D0, kEndCall = 0x3BFF40, kAfterEnd = 0x3BDE7C;
constexpr u32 kPlayers = 0x397828, kSlotFree = 0x3977C0, kPrinter = 0x3C6C60, kShown = 0x39C778;
constexpr u32 kSound = 0x374CD8, kIdle = 0x3992C8, kCheck10 = 0x3BFEE8, kPrompt = 0x3CCF40;

// The entry table 0x51EFE0 as the shared fixture writes it.
using Entry = menu_fixtures::MenuEntry;
using menu_fixtures::kMenuTable;
constexpr u32 kStates = 0x51F0D0, kFlagKinds = 0x51F0F0, kActions = 0x51F120;

// The fields of the timeline state record its checks read
// (timeline_fixtures.h): the mask doubleword, the stage byte, the flag byte
// and the flag bits (0x3BFE78 ORs into these).
constexpr u32 kTimelineBits = timeline_fixtures::kBits;

// The menu's globals.
struct Menu {
  i16 state = 1, mode = 0;
  u16 flags = 0;
  i32 timer = 0;
  u8 cursor = 0;
  i16 scroll = 0;
  i32 counter = 0;
  u16 c62B0 = 0, c62AE = 0, sides = 0, kind = 0;
  std::array<u8, 3> marks = {};
  u16 b50 = 0;
  u32 flag14 = 0;
};

inline void put(const Menu& m) {
  wr16(gp_at(-0x74CE), static_cast<u16>(m.state));
  wr16(gp_at(-0x74D0), static_cast<u16>(m.mode));
  wr16(gp_at(-0x74D8), m.flags);
  wr32(gp_at(-0x6BE0), static_cast<u32>(m.timer));
  ram(gp_at(-0x6BE2))[0] = m.cursor;
  wr16(gp_at(-0x6B18), static_cast<u16>(m.scroll));
  wr32(gp_at(-0x62A8), static_cast<u32>(m.counter));
  wr16(gp_at(-0x62B0), m.c62B0);
  wr16(gp_at(-0x62AE), m.c62AE);
  wr16(gp_at(-0x62AC), m.sides);
  wr16(gp_at(-0x62AA), m.kind);
  for (int i = 0; i < 3; ++i) ram(gp_at(-0x62A0 + i))[0] = m.marks[i];
  wr16(gp_at(-0x6B50), m.b50);
  wr32(gp_at(-0x6B14), m.flag14);
}

inline Menu get() {
  Menu m;
  m.state = static_cast<i16>(rd16(gp_at(-0x74CE)));
  m.mode = static_cast<i16>(rd16(gp_at(-0x74D0)));
  m.flags = rd16(gp_at(-0x74D8));
  m.timer = static_cast<i32>(rd32(gp_at(-0x6BE0)));
  m.cursor = ram(gp_at(-0x6BE2))[0];
  m.scroll = static_cast<i16>(rd16(gp_at(-0x6B18)));
  m.counter = static_cast<i32>(rd32(gp_at(-0x62A8)));
  m.c62B0 = rd16(gp_at(-0x62B0));
  m.c62AE = rd16(gp_at(-0x62AE));
  m.sides = rd16(gp_at(-0x62AC));
  m.kind = rd16(gp_at(-0x62AA));
  for (int i = 0; i < 3; ++i) m.marks[i] = ram(gp_at(-0x62A0 + i))[0];
  m.b50 = rd16(gp_at(-0x6B50));
  m.flag14 = rd32(gp_at(-0x6B14));
  return m;
}

// Where the routine stores besides its frame: its globals.
// The slot scan adds the side halfwords at gp-0x7440.
inline const harness::Spans kWrites = {{gp_at(-0x74D0), 4}, {gp_at(-0x6BE2), 6}, {gp_at(-0x6B50), 2},
                                       {gp_at(-0x6B18), 2}, {gp_at(-0x6B14), 4}, {gp_at(-0x62B0), 0x13},
                                       {gp_at(-0x7440), 4}, {kTimelineBits, 1}};

// A frame's world: the table, the list of available entries, the input words.
struct World {
  menu_fixtures::MenuTable table{};
  std::vector<i16> list;
  std::array<u32, 5> states = {0x3BD360, 0x3BD5C0, 0x3BD91C, 0x3BD92C, 0x3BD938};
  std::array<u32, 9> flag_kinds{};
  std::array<u32, 12> actions{};
  u32 held = 0, fresh = 0;
  // The slot words 0x415728: every bit but the pressing ones 0x8FC in one of
  // them, so that the scan finds no slot.
  std::array<u32, 4> slots = {0xFFFFF703u, 0x00000703u, 0x80000000u, 0x7FFFF703u};
  std::map<u32, std::vector<u64>> answers;  // for 0x397828, 0x3977C0, the printer
  // The timeline record's fields: every check answers 0 unless a test says.
  u64 mask = 0;
  u8 stage = 0, flag = 0, bits = 0;
};

inline World plain_world(u32 n) {
  World w;
  w.table = menu_fixtures::table({}, {});  // kind 0 (no check), every flag clear
  for (u32 i = 0; i < n; ++i) w.list.push_back(static_cast<i16>(i));
  // kinds 1 and 6 ask the player count, kind 2 is always on, the rest off
  for (u32 k = 0; k < 9; ++k) w.flag_kinds[k] = k == 1 || k == 6 ? 0x3BD884 : k == 2 ? 0x3BD898 : 0x3BD8A4;
  const u32 bodies[] = {0x3BD974, 0x3BDAB8, 0x3BDADC, 0x3BDAF8, 0x3BDB14, 0x3BDB3C,
                        0x3BD974, 0x3BDB60, 0x3BDAB8, 0x3BDADC, 0x3BDAF8, 0x3BD974};
  for (u32 k = 0; k < 12; ++k) w.actions[k] = bodies[k];
  return w;
}

// The frame's saved registers: distinct marks, ra = 0x1000.
constexpr u64 saved(u32 i) { return 0x0102030405060708ull * (i + 1); }

inline void build(const World& w, const Menu& m, EeContext& c) {
  answers_in_turn::restart();
  answers_in_turn::answers.clear();
  for (const auto& [t, list] : w.answers)
    for (const u64 v : list) answers_in_turn::answers[t].push_back({v, 0});
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  menu_fixtures::write_table(w.table);
  menu_fixtures::write_slot_words(w.slots);
  for (u32 i = 0; i < 5; ++i) wr32(kStates + 4 * i, w.states[i]);
  for (u32 i = 0; i < 9; ++i) wr32(kFlagKinds + 4 * i, w.flag_kinds[i]);
  for (u32 i = 0; i < 12; ++i) wr32(kActions + 4 * i, w.actions[i]);
  std::memset(ram(kSp), 0xEE, 0xD0);  // the list's unused slots hold no index
  for (u32 i = 0; i < w.list.size(); ++i) wr16(kSp + 2 * i, static_cast<u16>(w.list[i]));
  wr16(kSp + 0x20, static_cast<u16>(w.list.size()));
  for (u32 i = 0; i < 9; ++i) wr64(kSp + 0x30 + 0x10 * i, saved(i));
  wr64(kSp + 0xC0, 0x1000);
  put(m);
  wr32(gp_at(-0x7418), w.held);
  wr32(gp_at(-0x7414), w.fresh);
  timeline_fixtures::write_checked(w.mask, w.stage, w.flag, w.bits);
  c.gpr[s1].lo = sx(w.held);
  c.gpr[s3].lo = sx(w.fresh);
  c.gpr[fp].lo = 0x520000;
}

inline harness::Setup setup(const World& w, const Menu& m, std::function<void(EeContext&)> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [w, m, more](EeContext& c) {
                                build(w, m, c);
                                if (more) more(c);
                              }),
          .memory = {{ram(gp_at(-0x74D8)), 0x74D8 - 0x629E}, {ram(kSp), 0xD0}},
          .writes = kWrites,
          .frame = 0xD0};
}

// The same world for a run from the routine's entry: sp at the caller's,
// above the frame the routine builds.
inline harness::Setup entry_setup(const World& w, const Menu& m, std::function<void(EeContext&)> more = {}) {
  harness::Setup s = setup(w, m);
  s.init = from_marked(kSp + 0xD0, kGp, [w, m, more](EeContext& c) {
    build(w, m, c);
    if (more) more(c);
  });
  s.frame = 0;
  return s;
}

// After the call of 0x3BFF40 (written: v0 = 0) the frame ends with that
// routine's 2, the test of its answer 2 and the return 12; no call, no
// store on the way.
constexpr u64 kPastEndCall = 2 + 2 + 12;

// One frame (or its part from `start`) through the call of 0x3BFF40 (with
// ra = its return point) to the frame's return; the three modes must agree.
// The outcome is the run's, with the registers as they stood at that call
// and the cycles charged up to it.
inline harness::Outcome until(u32 start, const harness::Setup& s) {
  const first_at::Watch at_call(kEndCall);
  harness::Outcome o = harness::checked_run(start, s);
  EXPECT_TRUE(first_at::seen()) << "the call of 0x3BFF40";
  EXPECT_TRUE(direct_calls::reached(kAfterEnd)) << "0x3BFF40 returns to its return point";
  EXPECT_EQ(first_at::ctx().gpr[31].lo, kAfterEnd);
  EXPECT_EQ(first_at::calls(), o.calls.size()) << "no call after it";
  o.ctx = first_at::ctx();
  EXPECT_GE(o.cycles, kPastEndCall);
  // what the run charged past the call, by the labels it passed there
  EXPECT_EQ(harness::own_cycles(start, kEndCall, kEndCall + 8, s).own, 2u) << "0x3BFF40";
  EXPECT_EQ(harness::own_cycles(start, kAfterEnd, kMenuEnd, s).own, 2u + 12) << "the test of its answer, the return";
  o.cycles -= kPastEndCall;
  return o;
}

// One frame (or its part from `start`) through the call of `callee`, a
// routine of this unit that runs real: what the run had when it first
// reached it, the menu's globals read there, the stub calls made before and
// the cycles charged up to it. The run goes on to its end (the return, or
// the halt of a table word that leads nowhere); the three modes must agree.
struct Reached {
  harness::Outcome o;
  bool seen = false;
  u64 ra = 0;
  EeContext ctx{};  // at the callee's entry
  Menu menu;
  std::vector<harness::StubCall> calls;
  u64 cycles = 0;
};
// `also` runs there, for what else a test reads at that point.
inline Reached reaching(u32 start, harness::Setup s, u32 callee, u32 ret, std::function<void()> also = {}) {
  Reached r;
  u64 t0 = 0;
  s.init = [init = s.init, &t0](EeContext& c) {
    init(c);
    t0 = ps2::cycle_now();
  };
  {
    const first_at::Watch watch(callee, [&r, &t0, &also] {
      r.menu = get();
      r.cycles = ps2::cycle_now() - t0;
      if (also) also();
    });
    const bool halts = [&] {
      testsupport::StderrCapture quiet;
      return harness::run(start, harness::Mode::plain, s).halted;
    }();
    r.o = halts ? halting_run::run(start, s) : harness::checked_run(start, s);
    r.seen = first_at::seen();
    r.ctx = first_at::ctx();
    r.ra = r.ctx.gpr[31].lo;
    r.calls.assign(r.o.calls.begin(), r.o.calls.begin() + static_cast<std::ptrdiff_t>(first_at::calls()));
  }
  EXPECT_TRUE(r.seen) << std::hex << "0x" << callee << " not reached";
  EXPECT_EQ(r.ra, ret) << std::hex << "the return address of the call of 0x" << callee;
  return r;
}

// The slot scan 0x3BCFB8 finding no pressing slot: the entry (10), the
// second clear (2), into the reset loop (2), four resets (4 each) and three
// branches back (3), the way on (12), three words passed (8 each) and the
// fourth to the return (18).
constexpr u64 kScanNone = 10 + 2 + 2 + 4 * 4 + 3 * 3 + 12 + 3 * 8 + 18;
// From the scan's return with 0 to the call of 0x3BFF40, the menu not
// drawn: 3 to the common end, 6 to 0x39C778, 7 on.
constexpr u64 kUnshownEnd = 3 + 6 + 7;

// A run from `start` through this unit's callees (the entry list, the slot
// scan) and the common end up to the call of 0x3BFF40, with the menu not
// drawn (0x39C778 answers 1).
inline harness::Outcome undrawn(u32 start, const harness::Setup& s) {
  harness::script(kShown, {.v0 = 1});
  return until(start, s);
}

// The calls a run's callees of this unit made: those below the menu's own,
// as direct_calls::expect_calls compares them.
inline void expect_calls_below(const harness::Outcome& o, const std::vector<direct_calls::Call>& want) {
  const std::vector<harness::StubCall> own = direct_calls::direct(o);
  harness::Outcome below;
  for (const harness::StubCall& k : o.calls)
    if (own.empty() || k.depth > own.front().depth) below.calls.push_back(k);
  direct_calls::expect_calls(below, want);
}

// The scan's calls when no slot word presses: both sides cleared, the four
// slot records reset.
inline std::vector<direct_calls::Call> no_slot_scan_calls() {
  std::vector<direct_calls::Call> want = {{0x3B0298, {0}}, {0x3B0298, {1}}};
  for (u64 k = 0; k < 4; ++k) want.push_back({0x3B01D0, {0, k, 0}});
  return want;
}

// The scan's own calls when it finds no slot (the calls below the menu's
// own): both sides cleared, the four slot records reset, and no side
// assigned.
inline void expect_scan_without_slot(const harness::Outcome& o) {
  expect_calls_below(o, no_slot_scan_calls());
  EXPECT_EQ(rd32(gp_at(-0x7440)), 0u) << "no side halfword written";
  EXPECT_EQ(rd16(gp_at(-0x62AC)), 0u) << "the scan's 0 kept as the side bits";
}

}  // namespace menu_frames
