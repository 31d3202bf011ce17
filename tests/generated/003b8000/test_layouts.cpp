// The four buffer layouts of unit 0x3B8000 (0x3B8AA0, 0x3B8C08, 0x3B8D60,
// 0x3B8ED8), with the harness probes and the buffer state block's own
// routines of this unit real. Unit 0x360000 is this test's stand-in that
// keeps the arrays as 0x3638F0 finds them; every other unit is a recording
// stub. The block's old contents, the handle words and the mode byte are
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/unit_test.h"

// Runs the four layout routines through the harness and compares the buffer arrays, the gp words,
// the call order, the callees' arguments, the registers and the cycles with values worked out from
// one table, kMembers. layout_setup fills RAM with recognisable old contents and installs an
// observer on 0x3638F0; arrays_after then computes the array block a table row should leave. The
// later tests reuse both to drive the block's getters, the mode byte's effect on 0x3B8ED8, the
// loop heads under forced leaving and a start from each entry point. The array snapshot is shared
// state, so layout_setup must come before each layout run.
ANSWERS_IN_TURN_UNIT(00360000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3B8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// The block is four arrays of six words (0x18 bytes each) followed by one of four words: 4 * 0x18
// + 0x10 = 0x70. That puts the first byte after it at kAfter.
constexpr u32 kArrays = 0x1FAB050, kArrayBytes = 0x70, kAfter = 0x1FAB0C0;
constexpr u32 kSelected = gp_at(-0x6308), kHandle = gp_at(-0x6BF4), kOpen = gp_at(-0x6BF0);
constexpr u32 kModeByte = 0x43B7F8, kHandleAnswer = 0x80000045;
// The block's words: gp-0x6308 .. gp-0x62EC and gp-0x6BF8 .. gp-0x6BEC.
constexpr i32 kWords[] = {-0x6308, -0x6304, -0x6300, -0x62FC, -0x62F8, -0x62F4, -0x62F0, -0x62EC,
                          -0x6BF8, -0x6BF4, -0x6BF0, -0x6BEC};
// Derives the old value from the offset, so a word that was kept, cleared or stored in the wrong
// place can be told apart: gp-0x6308 starts as 0x0B006308.
u32 old_word(i32 off) { return 0x0B000000u + static_cast<u32>(-off); }
// Runs from 0x40 to 0xBF over the block and its 0x10 guard bytes, so no old byte equals the
// reset's 0.
u8 old_byte(u32 i) { return static_cast<u8>(0x40 + i); }

// The arrays as they stood at the latest 0x3638F0 call. It sits at namespace scope because the
// observer lambda captures nothing.
std::array<u8, kArrayBytes> at_3638f0;

struct Member {
  const char* what;
  u32 start, end;
  // n1 is the number of elements laid out in each of the first four arrays (at most 6), n2 the
  // number in the fifth (at most 4).
  u32 n1, n2;
  // Start values of the second to fifth arrays; the first starts at 0x8D7F80 in all four members.
  // Each base is the end of the previous array rounded up to 16 bytes: with n1 = 6, 0x8D8340 + 6 *
  // 0x294 = 0x8D92B8, which gives 0x8D92C0.
  u32 base2, base3, base4, base5;
  // the words after: gp offset and value (the rest as the reset or the
  // fixture leaves them)
  std::vector<std::pair<i32, u32>> words;
  bool handle;  // switched to 0x12C9BA0 through 0x3B8840
  u64 a9510;    // 0x3A9510's a0
  u64 cycles;   // the member's own, block by block
};

// [9] [19], n1 passes of [20], [6], n2 passes of [8], then the tail.
constexpr u64 shared(u32 n1, u32 n2) { return 9 + 19 + 20 * n1 + 6 + 8 * n2; }

const Member kMembers[] = {
    {"0x3B8AA0", 0x3B8AA0, 0x3B8C08, 4, 2, 0x8D8200, 0x8D8C50, 0x8D8E00, 0xF6E780,
     {{-0x6304, 0xFCD2B0}, {-0x6300, 0x12BDBA0}, {-0x62F4, 0}}, true, 0, shared(4, 2) + 7 + 3 + 2 * 4 + 9},
    {"0x3B8C08", 0x3B8C08, 0x3B8D60, 4, 4, 0x8D8200, 0x8D8C50, 0x8D8E00, 0xF6E780,
     {{-0x6BF8, 0xF705E0}, {-0x62F4, 0}}, true, 0, shared(4, 4) + 4 + 3 + 2 * 4 + 9},
    {"0x3B8D60", 0x3B8D60, 0x3B8ED8, 6, 2, 0x8D8340, 0x8D92C0, 0x8D9550, 0x12B9B90,
     {{-0x6304, 0x13474C0}, {-0x6300, 0x1637DB0}, {-0x62F8, 0x164BDB0}, {-0x62F0, 0x1834230}, {-0x6308, 0},
      {-0x62F4, 0x1E8480}},
     false, 1, shared(6, 2) + 13 + 2 * 4 + 11},
    {"0x3B8ED8", 0x3B8ED8, 0x3B9058, 4, 2, 0x8D8200, 0x8D8C50, 0x8D8E00, 0xF6E780,
     {{-0x6304, 0xFCD2B0}, {-0x6300, 0x12BDBA0}, {-0x62F8, 0x12D1BA0}, {-0x6308, 0}, {-0x62F4, 0x2625A0}}, false, 1,
     shared(4, 2) + 10 + 2 + 2 + 5 + 2 + 2 + 1 + 10},
};

harness::Setup layout_setup(u8 mode) {
  harness::reset_run();
  answers_in_turn::restart();
  at_3638f0.fill(0);
  answers_in_turn::observe = [](EeContext&, u32 target) {
    if (target == 0x3638F0) std::memcpy(at_3638f0.data(), ram(kArrays), kArrayBytes);
  };
  // The answer has bit 31 set, so it is scripted sign-extended, as a 64-bit register holds a
  // 32-bit value. The members with `handle` set must store its low word at gp-0x6BF4.
  harness::script(0x397E78, {.v0 = sx(kHandleAnswer)});
  return {.init = from_marked(kSp, kGp,
                              [mode](EeContext&) {
                                // This clears the whole area below gp, including the block's
                                // words, so it has to come before they are given their old values.
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                for (u32 i = 0; i < kArrayBytes + 0x10; ++i) ram(kArrays + i)[0] = old_byte(i);
                                for (const i32 off : kWords) wr32(gp_at(off), old_word(off));
                                // Replaces the old value the loop above has just stored at
                                // gp-0x6BF0. The word test therefore expects 1 there, or 0 once a
                                // member has switched the handle.
                                wr32(kOpen, 1);
                                ram(kModeByte)[0] = mode;
                                // The neighbouring byte holds 8 in every run, so a routine that
                                // read it in place of the mode byte would take the mode 8 path
                                // even in mode 5.
                                ram(kModeByte + 1)[0] = 8;
                              }),
          .memory = {{ram(kArrays), kArrayBytes + 0x10}, {ram(kGp - 0x8000), 0x8000}},
          .writes = {{kArrays, kArrayBytes}, {gp_at(-0x6308), 0x20}, {gp_at(-0x6BF8), 0x10}}};
}

// The arrays a member leaves: element i = base + i stride where it lays one
// out, 0 (the reset) elsewhere.
std::array<u8, kArrayBytes> arrays_after(const Member& m) {
  std::array<u8, kArrayBytes> a{};
  auto put = [&a](u32 off, u32 v) { std::memcpy(a.data() + off, &v, 4); };
  // The strides belong to the first four arrays in order. For 0x3B8D60 the fourth array's element
  // 5 is 0x8D9550 + 5 * 0x1A5660 = 0x1114530.
  const u32 base[4] = {0x8D7F80, m.base2, m.base3, m.base4}, stride[4] = {0xA0, 0x294, 0x6C, 0x1A5660};
  for (u32 k = 0; k < 4; ++k)
    for (u32 i = 0; i < m.n1; ++i) put(0x18 * k + 4 * i, base[k] + i * stride[k]);
  for (u32 i = 0; i < m.n2; ++i) put(0x60 + 4 * i, m.base5 + i * 0x798);
  return a;
}

class Layouts : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

TEST_F(Layouts, EachMemberFillsTheArraysAtTheirStridesAndSetsItsWords) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.what);
    const harness::Setup s = layout_setup(5);
    const harness::Outcome o = harness::checked_run(m.start, s);
    const auto want = arrays_after(m);
    for (u32 b = 0; b < kArrayBytes; ++b) EXPECT_EQ(ram(kArrays + b)[0], want[b]) << "array byte 0x" << std::hex << b;
    for (u32 b = 0; b < 0x10; ++b) EXPECT_EQ(ram(kAfter + b)[0], old_byte(kArrayBytes + b)) << "past the block";
    EXPECT_EQ(at_3638f0, want) << "0x3638F0 runs after the arrays";
    // the words: the reset clears all but gp-0x6308, gp-0x62F4 and the handle's two
    for (const i32 off : kWords) {
      SCOPED_TRACE(off);
      // The expected value is built in layers, later ones winning: what the reset leaves, the
      // fixture's 1, the handle switch, then the member's own words. The table must come last,
      // since 0x3B8D60 and 0x3B8ED8 store 0 at gp-0x6308, a word the reset keeps.
      u32 v = (off == -0x6308 || off == -0x62F4 || off == -0x6BF4 || off == -0x6BF0) ? old_word(off) : 0;
      if (off == -0x6BF0) v = 1;
      if (m.handle && off == -0x6308) v = 0x12C9BA0;
      if (m.handle && off == -0x6BF4) v = kHandleAnswer;
      if (m.handle && off == -0x6BF0) v = 0;
      for (const auto& [w, value] : m.words)
        if (w == off) v = value;
      EXPECT_EQ(rd32(gp_at(off)), v);
    }
    std::vector<u32> calls = {0x3638F0};
    // The switch through 0x3B8840 adds these two calls, and they must fall between 0x3638F0 and
    // the three closing calls.
    if (m.handle) calls.insert(calls.end(), {0x397E78, 0x367FF0});
    calls.insert(calls.end(), {0x3A9510, 0x3A7558, 0x3A87E8});
    EXPECT_EQ(call_targets(o), calls);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == 0x3A9510) {
        EXPECT_EQ(c.a[0], m.a9510);
      }
      if (c.target == 0x397E78) {
        EXPECT_EQ(c.a[0], 0x85u);
        EXPECT_EQ(c.a[1], 0x12C9BA0u);
        EXPECT_EQ(c.a[2], 0u);
        EXPECT_EQ(c.a[3], 0u);
      }
    }
    // Counts only cycles spent between the member's start and end, so the reset and the handle
    // switch, which lie elsewhere in the unit, are not part of the table's figure.
    EXPECT_EQ(harness::own_cycles(m.start, m.start, m.end, s).own, m.cycles);
    // The last pass multiplies the index n2 - 1 by the stride: 0x798 for two elements, 3 * 0x798 =
    // 0x16C8 for four.
    EXPECT_EQ(o.ctx.lo.lo, sx(0x798 * (m.n2 - 1))) << "LO from the second loop's last MULT";
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
  }
}

TEST_F(Layouts, TheStatedElementsOfTheEdgeCases) {
  harness::checked_run(0x3B8AA0, layout_setup(5));
  // Element 3 of the fourth array: 0x8D8E00 + 3 * 0x1A5660.
  EXPECT_EQ(rd32(0x1FAB098 + 12), 0xDC9120u);
  // With n2 = 2, elements 2 and 3 of the fifth array keep the reset's 0; likewise elements 4 and 5
  // of the other arrays when n1 = 4.
  EXPECT_EQ(rd32(0x1FAB0B0 + 8), 0u);
  EXPECT_EQ(rd32(0x1FAB0B0 + 12), 0u);
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(rd32(kArrays + 0x18 * k + 16), 0u);
    EXPECT_EQ(rd32(kArrays + 0x18 * k + 20), 0u);
  }
  harness::checked_run(0x3B8C08, layout_setup(5));
  const u32 fifth[4] = {0xF6E780, 0xF6EF18, 0xF6F6B0, 0xF6FE48};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(0x1FAB0B0 + 4 * i), fifth[i]);
  harness::checked_run(0x3B8D60, layout_setup(5));
  EXPECT_EQ(rd32(0x1FAB098 + 20), 0x1114530u);
}

TEST_F(Layouts, TheGettersReadWhatEachLayoutLeaves) {
  // the array getters, element k at a0, and the word getters of the block
  const u32 array_getters[5] = {0x3B8798, 0x3B87B0, 0x3B87C8, 0x3B87E0, 0x3B87F8};
  const std::pair<u32, i32> word_getters[] = {{0x3B8770, -0x6308}, {0x3B8788, -0x6304}, {0x3B8790, -0x6300},
                                              {0x3B8810, -0x62F8}, {0x3B8818, -0x62F4}, {0x3B8820, -0x62F0},
                                              {0x3B8830, -0x6BF8}, {0x3B8838, -0x62EC}};
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.what);
    harness::checked_run(m.start, layout_setup(5));
    const auto want = arrays_after(m);
    for (u32 g = 0; g < 5; ++g) {
      // The fifth array has only four words; an index of 4 or 5 would read past the block.
      for (u32 k = 0; k < (g == 4 ? 4u : 6u); ++k) {
        SCOPED_TRACE(testing::Message() << std::hex << array_getters[g] << " element " << k);
        // This setup sets registers only, so the getter reads the arrays the layout run left in
        // RAM. Calling layout_setup here would overwrite them.
        const harness::Outcome o =
            harness::checked_run(array_getters[g], {.init = from_marked(kSp, kGp, [k](EeContext& c) { c.gpr[a0].lo = k; })});
        u32 v;
        std::memcpy(&v, want.data() + 0x18 * g + 4 * k, 4);
        EXPECT_EQ(o.ctx.gpr[v0].lo, v);
      }
    }
    for (const auto& [getter, off] : word_getters) {
      SCOPED_TRACE(testing::Message() << std::hex << getter);
      // A shorter form of the rule in the first test: no getter in this table reads the handle's
      // two words, so they need no case.
      u32 v = (off == -0x6308 || off == -0x62F4) ? old_word(off) : 0;
      if (m.handle && off == -0x6308) v = 0x12C9BA0;
      for (const auto& [w, value] : m.words)
        if (w == off) v = value;
      const harness::Outcome o = harness::checked_run(getter, {.init = from_marked(kSp, kGp)});
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(v));
    }
  }
}

TEST_F(Layouts, InMode8TheLastMemberLeavesOutTwoCallsAndStillStoresItsEnd) {
  // 0x88 and 9 both have bit 3 set, and 0x88 also has 8 as its low four bits, yet both must make
  // all four calls: only a mode byte of exactly 8 drops the last two.
  for (const u8 mode : {u8{8}, u8{0x88}, u8{9}}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = layout_setup(mode);
    const harness::Outcome o = harness::checked_run(0x3B8ED8, s);
    const std::vector<u32> want =
        mode == 8 ? std::vector<u32>{0x3638F0, 0x3A9510} : std::vector<u32>{0x3638F0, 0x3A9510, 0x3A7558, 0x3A87E8};
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(rd32(gp_at(-0x62F4)), 0x2625A0u);
    // Mode 8 skips the blocks of 2, 2 and 1 cycles around the two calls, so the member takes 159
    // cycles of its own instead of 164.
    EXPECT_EQ(harness::own_cycles(0x3B8ED8, 0x3B8ED8, 0x3B9058, s).own,
              mode == 8 ? shared(4, 2) + 10 + 2 + 2 + 5 + 10 : shared(4, 2) + 10 + 2 + 2 + 5 + 2 + 2 + 1 + 10);
  }
}

TEST_F(Layouts, EveryLoopPassChecksTheBudgetAtItsHead) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.what);
    const harness::Setup s = layout_setup(5);
    const harness::Outcome plain = harness::run(m.start, harness::Mode::plain, s);
    const harness::Outcome forced = harness::run(m.start, harness::Mode::forced_leave, s);
    EXPECT_TRUE(forced.finished);
    EXPECT_EQ(forced.cycles, plain.cycles);
    // each taken backward branch leaves and is re-entered at its head
    EXPECT_GE(forced.dispatches - plain.dispatches, (m.n1 - 1) + (m.n2 - 1));
    // The blocks of 9 and 19 instructions come first, 28 * 4 = 0x70 bytes. The first loop's 20 and
    // the 6 after it take 26 * 4 = 0x68 more, so 0x3B8AA0 has its heads at 0x3B8B10 and 0x3B8B78.
    const u32 head1 = m.start + 0x70;
    const u32 head2 = head1 + 0x68;
    const std::vector<u32>& seen = harness::probes();
    // A head is probed once on falling into the loop and once for each branch back, 1 + (n1 - 1)
    // times in all.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), head1), static_cast<long>(m.n1));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), head2), static_cast<long>(m.n2));
  }
}

TEST_F(Layouts, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B8AA0, 0x3B9058}});
  // The first element is not counted among the range's own entries, which are the 38 indices from
  // 90 to 127.
  EXPECT_EQ(entries.size() - 1, 38u);
  EXPECT_EQ(entries[1], 90u);
  EXPECT_EQ(entries.back(), 127u);
  testsupport::StderrCapture quiet;
  harness::Setup s = layout_setup(5);
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    const u32 at = harness::sweep_address();
    // 0x3B8C08 and 0x3B8ED8 use t8 and t9 the other way round from the other two members, so the
    // first array's address and the second array's base trade registers below.
    const bool swapped = (at >= 0x3B8C08 && at < 0x3B8D60) || at >= 0x3B8ED8;
    // the frame and the loops' registers as each member's head leaves them
    for (u32 off = 0; off < 0x60; off += 8) wr64(kSp + off, 0x1000);
    c.gpr[t2].lo = 0;
    c.gpr[t4].lo = 0x8D7F80;
    c.gpr[swapped ? t9 : t8].lo = 0x1FAB050;
    c.gpr[swapped ? t8 : t9].lo = 0x8D8200;
    // t7, t6 and t5 point at the second, third and fourth arrays, 0x18 bytes apart; s2, s1, s0 and
    // t3 hold the strides of the first four in order.
    c.gpr[t7].lo = 0x1FAB068;
    c.gpr[t6].lo = 0x1FAB080;
    c.gpr[t5].lo = 0x1FAB098;
    c.gpr[t3].lo = 0x1A5660;
    c.gpr[s0].lo = 0x6C;
    c.gpr[s1].lo = 0x294;
    c.gpr[s2].lo = 0xA0;
    c.gpr[a2].lo = 0x1FAB0B0;
    c.gpr[a3].lo = 0xF6E780;
    c.gpr[a1].lo = 0x798;
  };
  s.frame = 0x60;
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
