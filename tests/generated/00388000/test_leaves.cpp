// The small routines of unit 0x388000 reached through code pointers and
// its leaves (with the harness probes): the routines that only return -1,
// the keyed lookup, the selector constants, the sequence pick and the
// two-flag test, whose end runs in unit 0x38C000 (real, with 0x38DEA0).
// Units 0x380000 and 0x394000 are recording stubs with scripted answers.
// The key rows, the selector table, the sequences, the actor records and
// the control block are fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "generated/units/common/game_records.h"
#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using side_records::gp_word;
using N = kit::UnitInfo<0x388000>;
using L = kit::UnitInfo<0x38C000>;
namespace gr = game_records;

// Each test plants tables, records and argument registers through an init callback, runs one
// routine by its address with harness::checked_run, and compares the result register with values
// worked out by hand, along with stores, calls or charged cycles where they matter. The 64-bit
// registers are compared in full, so sign extension and high bits count as part of an answer.
// place_keys and place_flags serve both the single tests and the final sweep, so a change to
// either fixture reaches both. The sweep then enters the routines at their inner entries too,
// which needs the registers and the stack frame that earlier code would have left.
constexpr u32 kLookup = 0x38BEE0, kSelector = 0x38BF40, kPick = 0x38BF98, kFlags = 0x38BFE0;
// The strides are 12 bytes for a key row, 4 for a selector word and 80 for a sequence. The tests
// use 33 scanned key rows, 8 selectors and 10 sequences.
constexpr u32 kKeys = 0x507A80, kSelectors = 0x507EC0, kSequences = 0x433010;
constexpr u32 kActor0 = gr::actor::kFirst, kActor1 = gr::actor::kSecond;
constexpr u32 kCb = gr::control::kAddress;
constexpr u32 kMinusOne[] = {0x38B690, 0x38B6E8, 0x38B6F0, 0x38B6F8, 0x38B700, 0x38B708, 0x38B710, 0x38B7D8,
                             0x38B7E0, 0x38B7E8, 0x38B7F0, 0x38B7F8, 0x38B800, 0x38B808, 0x38B810, 0x38B818,
                             0x38BBA8, 0x38BBB0, 0x38BBB8, 0x38BBC0, 0x38BBC8, 0x38BBD0, 0x38BBD8, 0x38BBE0,
                             0x38BBE8, 0x38BBF0, 0x38BBF8, 0x38BE70, 0x38BF38};

class Leaves : public u16_support::Fixture<0x388000, 0x38C000, 0x380000, 0x394000> {};

// The spans in writes are {address, byte length} pairs naming the memory a run may store into. The
// empty default suits the lookup, the selector and the -1 routines; the pick and the flag test
// pass their own.
harness::Setup setup(std::function<void(EeContext&)> init, harness::Spans writes = {}) {
  return u16_support::setup({}, std::move(init), std::move(writes), 0, {});
}

TEST_F(Leaves, TwentyNineRoutinesOnlyReturnMinusOne) {
  EXPECT_EQ(std::size(kMinusOne), 29u);
  for (const u32 start : kMinusOne) {
    SCOPED_TRACE(start);
    // v0 starts at 5, so a routine that returned without setting it would fail the next check
    // instead of passing on a leftover -1.
    const harness::Outcome o = harness::checked_run(start, setup([](EeContext& c) { c.gpr[v0].lo = 5; }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, ~0ull);
    EXPECT_EQ(o.cycles, 2u);
    EXPECT_TRUE(o.stores.empty());
    // The list names the registers exempt from the comparison: v0 is in it although it goes from 5
    // to -1.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, ra, gp, sp}));
  }
}

// Row i: key 0x1000 + i, values 0xA000 + i (a selector) and 0xB000 + i (selector 0).
void place_keys() {
  // One row more than the lookup scans is written. Row 33, at 0x507C0C with key 0x1021, would give
  // 0xA021 for a non-zero selector if the scan ran one row too far, where the right answer is 0.
  for (u32 i = 0; i < 34; ++i) {
    wr32(kKeys + 12 * i, 0x1000 + i);
    wr32(kKeys + 12 * i + 4, 0xA000 + i);
    wr32(kKeys + 12 * i + 8, 0xB000 + i);
  }
}

TEST_F(Leaves, TheKeyedLookupScansThirtyThreeRows) {
  struct K {
    const char* what;
    u64 selector, key;
    std::function<void()> more;
    u64 want;
  };
  // The key word is loaded sign-extended and compared over 64 bits: 0x80000001 in memory becomes
  // 0xFFFFFFFF80000001, so the register value 0x80000001 misses and the extended one hits. The
  // selector is tested over 64 bits as well, so 0x100000000 counts as non-zero. For the duplicate,
  // row 3 is rewritten to 0x1005 while row 5 keeps that key, and the lower row wins with 0xB003.
  const K cases[] = {
      {"row 0, a selector: the second word", 1, 0x1000, [] {}, 0xA000},
      {"row 0, selector 0: the third word", 0, 0x1000, [] {}, 0xB000},
      {"a selector of 0x100000000 is not 0", 0x100000000ull, 0x1000, [] {}, 0xA000},
      {"row 32 is the last", 7, 0x1020, [] {}, 0xA020},
      {"row 33 lies past the table", 7, 0x1021, [] {}, 0},
      {"an absent key", 1, 0x999, [] {}, 0},
      {"the first of two rows with the key", 0, 0x1005, [] { wr32(kKeys + 12 * 3, 0x1005); }, 0xB003},
      {"a key with bit 31 against a zero-extended register", 1, 0x80000001ull,
       [] { wr32(kKeys + 12 * 9, 0x80000001); }, 0},
      {"... against its sign-extended form", 1, 0xFFFFFFFF80000001ull, [] { wr32(kKeys + 12 * 9, 0x80000001); },
       0xA009},
      {"a key 0 matches a register of 0", 0, 0, [] { wr32(kKeys + 12 * 4, 0); }, 0xB004},
  };
  for (const K& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kLookup, setup([&k](EeContext& c) {
                                                      place_keys();
                                                      // This must follow place_keys, which rewrites every
                                                      // row and would undo the case's change.
                                                      k.more();
                                                      c.gpr[a0].lo = k.selector;
                                                      c.gpr[a1].lo = k.key;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The value is left in t0 as well as in v0, and on a miss both are 0.
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.want);
    EXPECT_TRUE(o.stores.empty());
  }
  // Charges: 8 to the loop head, 4 + 3 for row 0, 3 + 2 for the value and the return.
  const harness::Outcome o = harness::checked_run(kLookup, setup([](EeContext& c) {
                                                    place_keys();
                                                    c.gpr[a0].lo = 1;
                                                    c.gpr[a1].lo = 0x1000;
                                                  }));
  EXPECT_EQ(o.cycles, 8u + 4u + 3u + 3u + 2u);
  // Each row missed: 4 + 3 + 2 (the back edge).
  const harness::Outcome miss = harness::checked_run(kLookup, setup([](EeContext& c) {
                                                       place_keys();
                                                       c.gpr[a1].lo = 0x999;
                                                     }));
  // 33 missed rows at 9 cycles give 297; with 8 to reach the loop, 4 for the last pass through its
  // head and 2 for the return, the total is 311.
  EXPECT_EQ(miss.cycles, 8u + 33u * (4u + 3u + 2u) + 4u + 2u);
}

TEST_F(Leaves, TheSelectorConstantsGoThroughTheTable) {
  // The table sends 6..13 to the six case blocks (two of them twice).
  const u32 blocks[8] = {0x38BF68, 0x38BF70, 0x38BF78, 0x38BF80, 0x38BF88, 0x38BF90, 0x38BF70, 0x38BF78};
  // The entry used is the selector less 6, so selector 10 reads entry 4, jumps to 0x38BF88 and
  // answers 11. Two different blocks, 0x38BF68 and 0x38BF90, both answer 4.
  const u32 want[8] = {4, 5, 7, 9, 11, 4, 5, 7};
  const auto place = [blocks] {
    for (u32 i = 0; i < 8; ++i) wr32(kSelectors + 4 * i, blocks[i]);
  };
  for (u32 i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 6);
    const harness::Outcome o = harness::checked_run(kSelector, setup([&](EeContext& c) {
                                                      place();
                                                      c.gpr[a0].lo = i + 6;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want[i]);
    EXPECT_EQ(o.cycles, 4u + 6u + 2u);
  }
  // Outside 6..13: 4 at once, whatever the table holds.
  for (const u64 sel : {5ull, 14ull, 0ull, ~0ull, 0x100000006ull}) {
    SCOPED_TRACE(sel);
    const harness::Outcome o = harness::checked_run(kSelector, setup([&](EeContext& c) {
                                                      // Every entry leads to the block that answers 5, so
                                                      // an out-of-range selector that still reached the
                                                      // table would show as 5 instead of 4.
                                                      for (u32 i = 0; i < 8; ++i) wr32(kSelectors + 4 * i, 0x38BF70);
                                                      c.gpr[a0].lo = sel;
                                                    }));
    // The range test looks at the low 32 bits only: 0x100000006 counts as 6 and goes through the
    // table, while 0 and -1 less 6 are large unsigned numbers and fall outside.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sel == 0x100000006ull ? 5u : 4u);
  }
}

TEST_F(Leaves, TheSequencePickSetsTheThreeGlobals) {
  for (const u32 i : {0u, 3u, 9u}) {
    SCOPED_TRACE(i);
    // The stub's answer is the row picked. For 3 the row is at 0x433010 + 240 = 0x433100, the
    // routine returns its first word 0x103, and its second word 0x203 becomes the countdown.
    harness::script(0x3800D8, {.v0 = i});
    const auto init = [](EeContext&) {
      for (u32 k = 0; k < 10; ++k) {
        wr32(kSequences + 80 * k, 0x100 + k);
        wr32(kSequences + 80 * k + 4, 0x200 + k);
      }
      // A non-zero step is planted so that the routine's clearing of it can be seen.
      wr32(gp_word(gr::globals::sequence_step.gp), 7);
    };
    // Twelve bytes from the index cover the three words the pick stores: index, step and
    // countdown.
    const harness::Spans globals = {{gp_word(gr::globals::sequence_index.gp), 12}};
    const harness::Outcome o = harness::checked_run(kPick, setup(init, globals));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x100u + i);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kSequences + 80 * i);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0x200u + i);
    EXPECT_EQ(rd32(gp_word(gr::globals::sequence_index.gp)), i);
    EXPECT_EQ(rd32(gp_word(gr::globals::sequence_step.gp)), 0u);
    EXPECT_EQ(rd32(gp_word(gr::globals::sequence_countdown.gp)), 0x200u + i);
    ASSERT_EQ(o.calls.size(), 1u);
    // The stub receives 10, the number of sequences, as its argument.
    EXPECT_EQ(o.calls[0].a[0], 10u);
    EXPECT_EQ(o.cycles, 4u + 13u);
  }
}

// 0x38DEA0 answers 0 while the control block's actor slots hold a word; with
// them clear and the two stubs answering 0 and -1 it answers 1.
void place_flags(u32 flag0, u32 flag1, bool busy) {
  wr16(kActor0 + 0xE0, static_cast<u16>(flag0));
  wr16(kActor1 + 0xE0, static_cast<u16>(flag1));
  wr32(kCb + gr::control::actor_slots.at(0), busy ? 1 : 0);
  wr32(kCb + gr::control::actor_slots.at(1), 0);
  harness::script(0x3943A8, {.v0 = 0});
  harness::script(0x394610, {.v0 = ~0ull});
}

TEST_F(Leaves, TheTwoFlagTestAnswersOnlyWithBothFlagsClear) {
  const harness::Spans cb = {{kCb, 0xD0}};
  struct F {
    const char* what;
    u32 flag0, flag1;
    bool busy;
    u64 want;
  };
  // The answer is 1 only if both halfwords are 0 and 0x38DEA0 answers 0. The cases with a flag set
  // keep busy true, so 0x38DEA0 alone would lead to 1 and the 0 can come only from the flag. The
  // values 1 and 0x8000 show that the lowest and the highest bit both count.
  const F cases[] = {
      {"both clear, 0x38DEA0 answering 0: 1", 0, 0, true, 1},
      {"both clear, 0x38DEA0 answering 1: 0", 0, 0, false, 0},
      {"actor 0's flag: 0", 0x8000, 0, true, 0},
      {"actor 1's flag: 0", 0, 1, true, 0},
      {"both flags: 0", 1, 1, true, 0},
      {"actor 1's flag 0x8000: 0", 0, 0x8000, true, 0},
  };
  for (const F& k : cases) {
    SCOPED_TRACE(k.what);
    // 0x38DEA0 on the same fixture, run alone, gives r.
    const harness::Outcome alone = harness::checked_run(0x38DEA0, setup([&k](EeContext& c) {
                                                          place_flags(k.flag0, k.flag1, k.busy);
                                                          c.gpr[a0].lo = kActor0;
                                                          c.gpr[a1].lo = kActor1;
                                                        }, cb));
    EXPECT_EQ(alone.ctx.gpr[v0].lo, k.busy ? 0u : 1u);
    const harness::Outcome o =
        harness::checked_run(kFlags, setup([&k](EeContext&) { place_flags(k.flag0, k.flag1, k.busy); }, cb));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // s0 is not among the exempt registers: the routine uses it for its flag result and has to
    // restore it from the frame.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                s2, s3, s4, s5, ra, gp, sp}));
  }
  // Charges: actor 0's flag set skips 0x38C000: 8 to the likely branch, 3 to
  // the call, 7 for the answer and the return (0x38DEA0 charges its own).
  const harness::OwnCycles own = harness::own_cycles(kFlags, 0x38BFE0, 0x38C048,
                                                     setup([](EeContext&) { place_flags(1, 0, true); }, cb));
  EXPECT_EQ(own.own, 8u + 5u + 7u);
  // With actor 0's flag clear the block at 0x38C000 also runs, to read actor 1's flag, which adds
  // 5: 25 cycles against 20.
  const harness::OwnCycles fall = harness::own_cycles(kFlags, 0x38BFE0, 0x38C048,
                                                      setup([](EeContext&) { place_flags(0, 0, true); }, cb));
  EXPECT_EQ(fall.own, 8u + 5u + 5u + 7u);
}

TEST_F(Leaves, TheTwoFlagTestsEndEnteredAtItsEntries) {
  // Entered at 0x38C000 (v1 = actor record 0) and 0x38C014 (s0 set by the
  // branch's slot) with the frame of 0x38BFE0 made.
  const harness::Spans cb = {{kCb, 0xD0}};
  // At 0x38C000 the incoming s0 is overwritten, so 7 has no effect and flag1 decides. At 0x38C014
  // the flag has already been read, so s0 decides: 1 gives 0, and 0 gives 1 even with flag1 set.
  // The control block stays busy throughout, so 0x38DEA0 answers 0.
  for (const auto& [start, s0v, flag1, want] :
       std::vector<std::tuple<u32, u64, u32, u64>>{{0x38C000, 7, 0, 1}, {0x38C000, 0, 1, 0}, {0x38C014, 1, 0, 0},
                                                   {0x38C014, 0, 1, 1}}) {
    SCOPED_TRACE(start);
    harness::Setup s = setup([&](EeContext& c) {
      place_flags(0, flag1, true);
      // Record 0 is the base expected here even though the flag tested at this entry belongs to
      // actor 1.
      c.gpr[v1].lo = kActor0;
      c.gpr[s0].lo = s0v;
      wr64(u16_support::kSp + 0x10, 0x1000);
      // This is the saved s0 the ending reloads, which the check for 0x55 below confirms.
      wr64(u16_support::kSp, 0x55);
    }, cb);
    // An entry past the start releases a frame it did not make, so the run has to know its size.
    s.frame = 0x20;
    const harness::Outcome o = harness::checked_run(start, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x55u);
  }
}

TEST_F(Leaves, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<N>({{0x38B690, 0x38B698}, {0x38B6E8, 0x38B718},
                                                        {0x38B7D8, 0x38B820}, {0x38BBA8, 0x38BC00},
                                                        {0x38BE70, 0x38BE78}, {0x38BEE0, 0x38C000}});
  // The first five ranges hold 28 of the -1 routines; the 29th, 0x38BF38, lies in the last range
  // and is the first 1. The lookup has 2 entries, the selector 7 (its start and six blocks), the
  // pick 2 and the flag test 1 below 0x38C000, 41 in all.
  EXPECT_EQ(mine.size() - 1, 28u + 2u + 1u + 7u + 2u + 1u);
  harness::Setup s = setup([](EeContext& c) {
    place_keys();
    place_flags(0, 0, true);
    // Each selector entry must hold a real block address, since the sweep may jump through any of
    // them.
    for (u32 i = 0; i < 8; ++i) wr32(kSelectors + 4 * i, 0x38BF68);
    // These registers are the lookup's loop state at row 0: index 0, stride 12, and pointers to
    // the row's key, third word and second word. An entry at the loop head skips the code that
    // sets them.
    c.gpr[a3].lo = 0;
    c.gpr[t2].lo = 12;
    c.gpr[t3].lo = kKeys;
    c.gpr[t1].lo = kKeys + 8;
    c.gpr[t4].lo = kKeys + 4;
    // All four doublewords of the frame get 0x1000, so whichever slot an inner entry reloads its
    // return address from holds the same value.
    for (u32 off = 0; off < 0x20; off += 8) wr64(u16_support::kSp + off, 0x1000);
  }, {{kCb, 0xD0}, {gp_word(gr::globals::sequence_index.gp), 12}});
  // The bound makes an entry that never returns end as a failure instead of hanging the test.
  s.max_dispatches = 500;
  s.frame = 0x20;
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<N>(mine, s)));
  // The three entries of unit 0x38C000 that end the two-flag test.
  const std::vector<u32> end = harness::entries_in<L>({{0x38C000, 0x38C048}});
  EXPECT_EQ(end.size() - 1, 3u);
  harness::Setup t = s;
  // The earlier callback is copied before t.init is replaced; the new one calls the copy, then
  // adds v1, which the entry at 0x38C000 reads as its record base.
  const auto init = t.init;
  t.init = [init](EeContext& c) {
    init(c);
    c.gpr[v1].lo = kActor0;
  };
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(end, t)));
}

}  // namespace
