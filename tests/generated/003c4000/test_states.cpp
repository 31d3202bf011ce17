// The ranking screen of unit 0x3C4000: the fill of the ranking block's first
// set (0x3C42D8), the draw of its sorted set (0x3C44B0) and the per-frame
// state machine (0x3C45B0) through the state table at 0x51F940 as read. The
// ranking 0x3C3150 and the screen drawing 0x3C3FB8 of unit 0x3C0000, and
// every callee of the other units, answer call by call and log each call
// with its ra. The block, the tables at 0x51F760 and 0x51F940 and the panel
// records are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/0035c000/e_0035c000.h"
#include "generated/units/00360000/e_00360000.h"
#include "generated/units/00398000/e_00398000.h"
#include "generated/units/003bc000/e_003bc000.h"
#include "generated/units/003c0000/e_003c0000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c4000/states_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(00360000)
ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(003bc000)
ANSWERS_IN_TURN_UNIT(003c0000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace {

using namespace unit_test;
using namespace states_fixtures;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kFill = 0x3C42D8, kDraw = 0x3C44B0, kMachine = 0x3C45B0, kMachineEnd = 0x3C4828;
constexpr u32 kRank = 0x3C3150, kScreen = 0x3C3FB8, kLookup = 0x3CF230, kSizeOf = 0x35D1C8;
constexpr u32 kPlace = 0x3CEA80, kImage = 0x3CEB68, kTwin = 0x3CEC98, kLayout = 0x3CF608;
constexpr u32 kAreas = 0x3637D0, kArea = 0x3639E0, kRelayout = 0x3638F0, kPanels = 0x3BFFB0, kMark = 0x39A140,
              kValue = 0x3992C8;
constexpr u32 kFlag = kGp - 0x628C, kShown = kGp - 0x7440, kShownToo = kGp - 0x743E, kCounter = kGp - 0x6290;

// The table as the frames test and most cases read it, and a second one
// that maps the indices otherwise.
constexpr std::array<u32, 7> kTable = {kCaseSetUp, kCaseSetUp, kCaseFill, kCaseSteps,
                                       kCaseClear, kCaseCount, kCaseFinal};
constexpr std::array<u32, 7> kOtherTable = {kCaseFinal, kCaseCount, kCaseClear, kCaseFill,
                                            kCaseSteps, kCaseSetUp, kCaseCount};

struct Want {
  u32 target, ra;
  u64 a0, a1, a2;
};

// An argument the call does not take, a word that stays: no 32-bit value
// sign-extended.
constexpr u64 kAny = 0x0123456789ABCDEFull;

// The calls of the plain run, in order, with their ra and the arguments
// they take.
void expect_calls(const harness::Outcome& o, const std::vector<Want>& want) {
  const std::vector<return_addresses::Call>& log = return_addresses::log();
  ASSERT_EQ(log.size(), want.size());
  ASSERT_EQ(o.calls.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "call " << k << std::hex << " to 0x" << want[k].target);
    EXPECT_EQ(log[k].target, want[k].target);
    EXPECT_EQ(log[k].ra, want[k].ra);
    if (want[k].a0 != kAny) {
      EXPECT_EQ(log[k].a0, want[k].a0);
    }
    if (want[k].a1 != kAny) {
      EXPECT_EQ(log[k].a1, want[k].a1);
    }
    if (want[k].a2 != kAny) {
      EXPECT_EQ(o.calls[k].a[2], want[k].a2);
    }
  }
}

class States : public answers_in_turn::Watched {
 protected:
  const return_addresses::Watch watch_{{}};
};

// The block marked, the tables written and the gp words zero before a run.
void fresh(EeContext&) {
  return_addresses::rerun();
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  marked_areas::fill(kBlockArea);
  write_entries();
  write_states(kTable);
}

// 0x3CF230 answers the sum of its two lookup words, and leaves t3 and t4
// (both halves) changed, as a callee may.
void lookup_answers_the_sum() {
  answers_in_turn::by_registers[kLookup] = [](EeContext& c) {
    const u64 r = sx(static_cast<u32>(c.gpr[a0].lo + c.gpr[a1].lo));
    c.gpr[t3].lo = c.gpr[t4].lo = 0xDEAD0000DEAD0000ull;
    c.gpr[t3].hi = c.gpr[t4].hi = 0xFEEDFEEDFEEDFEEDull;
    return r;
  };
}

// ---- 0x3C42D8 the first set ----------------------------------------------------------------------------------

struct Entry {
  u64 result, key, b, c;  // kAny: the mark stays
};

Entry present(i32 r) { return {sx(static_cast<u32>(r)), key_of(r), b_of(r), c_of(r)}; }

// The lookup words of entry i for a result r: 0x3CF230 answers their sum.
Lookup lookup_for(u32 i, i32 r, u32 present_word = 1) {
  const i32 first = static_cast<i32>(0x100 * (i + 1)) - 0x7FFF0000;
  return {present_word, first, r - first};
}

struct FillCase {
  const char* what;
  std::array<u32, 4> present;
  std::array<i32, 4> r;  // the result of each present entry
  std::array<u64, 4> stale;  // the result words before the run (kAny: the mark)
  std::array<Entry, 4> want;
  u64 cycles;
  u64 lo;  // LO after the last entry (HI 0, LO1 0x30, HI1 0)
};

// 26, per entry 46 present, 21 absent even, 35 absent odd (42 with the
// partner's result 0x21), 13.
const FillCase kFillCases[] = {
    {"all present", {1, 1, 1, 1}, {3, 0x21, -1, 0x40}, {kAny, kAny, kAny, kAny},
     {present(3), present(0x21), present(-1), present(0x40)}, 26 + 4 * 46 + 13, 0x51F764 + 12 * 0x40},
    {"present words with the sign bit, 0x100 and -1", {0x80000000u, 0x100, 1, 0xFFFFFFFFu}, {1, 2, 0, -1},
     {kAny, kAny, kAny, kAny}, {present(1), present(2), present(0), present(-1)}, 26 + 4 * 46 + 13,
     0x51F764 - 12},
    {"entry 1 absent: copies entry 0, whose key becomes 0x7B", {1, 0, 1, 1}, {5, 0, 7, 9},
     {kAny, kAny, kAny, kAny},
     {Entry{5, 0x7B, b_of(5), c_of(5)}, Entry{kAny, key_of(5), b_of(5), c_of(5)}, present(7), present(9)},
     26 + 46 + 35 + 2 * 46 + 13, 0x51F764 + 12 * 9},
    {"entry 1 absent, entry 0's result 0x21: entry 0 special", {1, 0, 1, 1}, {0x21, 0, 7, 9},
     {kAny, kAny, kAny, kAny},
     {Entry{0x21, 0x32, 0x191, 0x192}, Entry{kAny, key_of(0x21), b_of(0x21), c_of(0x21)}, present(7),
      present(9)},
     26 + 46 + 42 + 2 * 46 + 13, 0x51F764 + 12 * 9},
    {"entry 3 absent, entry 2's result 0x21", {1, 1, 1, 0}, {4, 6, 0x21, 0}, {kAny, kAny, kAny, 0x21},
     {present(4), present(6), Entry{0x21, 0x32, 0x191, 0x192}, Entry{0x21, key_of(0x21), b_of(0x21), c_of(0x21)}},
     26 + 3 * 46 + 42 + 13, 0x60},
    {"entry 3 absent, entry 2's result 0x20 and -1 beside", {1, 1, 1, 0}, {4, 6, 0x20, 0},
     {kAny, kAny, kAny, 0x21},
     {present(4), present(6), Entry{0x20, 0x7B, b_of(0x20), c_of(0x20)}, Entry{0x21, key_of(0x20), b_of(0x20), c_of(0x20)}},
     26 + 3 * 46 + 35 + 13, 0x60},
    {"entry 0 absent: only its key", {0, 1, 1, 1}, {0, 8, 10, 12}, {kAny, kAny, kAny, kAny},
     {Entry{kAny, 0x7B, kAny, kAny}, present(8), present(10), present(12)}, 26 + 21 + 3 * 46 + 13,
     0x51F764 + 12 * 12},
    {"side 1 absent, entry 2's old result 0x21: entry 2 special after the copy", {1, 1, 0, 0}, {2, 3, 0, 0},
     {kAny, kAny, 0x21, kAny},
     {present(2), present(3), Entry{0x21, 0x32, 0x191, 0x192}, Entry{kAny, 0x7B, kAny, kAny}},
     26 + 2 * 46 + 21 + 42 + 13, 0x60},
    {"side 1 absent, entry 2's old result 0x121", {1, 1, 0, 0}, {2, 3, 0, 0}, {kAny, kAny, 0x121, kAny},
     {present(2), present(3), Entry{0x121, 0x7B, kAny, kAny}, Entry{kAny, 0x7B, kAny, kAny}},
     26 + 2 * 46 + 21 + 35 + 13, 0x60},
    {"all absent", {0, 0, 0, 0}, {0, 0, 0, 0}, {kAny, kAny, kAny, kAny},
     {Entry{kAny, 0x7B, kAny, kAny}, Entry{kAny, 0x7B, kAny, kAny}, Entry{kAny, 0x7B, kAny, kAny},
      Entry{kAny, 0x7B, kAny, kAny}},
     26 + 2 * (21 + 35) + 13, 0x60},
};

harness::Setup fill_setup(const FillCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [&k](EeContext& c) {
                                fresh(c);
                                std::array<Lookup, 4> l{};
                                for (u32 i = 0; i < 4; ++i) {
                                  l[i] = lookup_for(i, k.r[i], k.present[i]);
                                  if (k.stale[i] != kAny) set_word(kResult, i, static_cast<u32>(k.stale[i]));
                                }
                                write_lookups(l);
                                c.gpr[a0].lo = kBlock;
                              }),
          .memory = {{ram(kBlockArea.at), kBlockArea.size}},
          .writes = {{field(kResult), kSortedKey - kResult}}};
}

// What the first set holds: the case's words, the marks (or the old result
// words) elsewhere; an absent entry's B and C copied from a marked partner
// hold the partner's marks.
void expect_first_set(const FillCase& k) {
  marked_areas::Image im;
  for (u32 i = 0; i < 4; ++i)
    if (k.stale[i] != kAny) im.put32(field(kResult, i), static_cast<u32>(k.stale[i]));
  for (u32 i = 0; i < 4; ++i) {
    const Entry& w = k.want[i];
    const u32 partner = i & 2;
    const auto put = [&](u32 f, u64 v) {
      if (v != kAny) {
        im.put32(field(f, i), static_cast<u32>(v));
      } else if (f != kResult && (i & 1) && !k.present[i]) {
        im.put32(field(f, i), mark_word(field(f, partner)));  // copied from the marks
      }
    };
    put(kResult, w.result);
    put(kKey, w.key);
    put(kB, w.b);
    put(kC, w.c);
  }
  im.expect(std::array{kBlockArea});
}

// The first set's words in the order the fill stores them: a present entry
// its result, key, B and C; an absent even one its key; an absent odd one
// its copy of the partner's key, B and C, then the partner's key, B and C
// when the partner's result word is 0x21, else the partner's key alone.
std::vector<u32> first_set_stores(const FillCase& k) {
  std::vector<u32> got;
  for (u32 i = 0; i < 4; ++i) {
    if (k.present[i]) {
      for (u32 f : {kResult, kKey, kB, kC}) got.push_back(field(f, i));
    } else if ((i & 1) == 0) {
      got.push_back(field(kKey, i));
    } else {
      const u32 partner = i & 2;
      for (u32 f : {kKey, kB, kC}) got.push_back(field(f, i));
      const u64 result = k.present[partner] ? sx(static_cast<u32>(k.r[partner])) : k.stale[partner];
      if (result == 0x21) {
        for (u32 f : {kKey, kB, kC}) got.push_back(field(f, partner));
      } else {
        got.push_back(field(kKey, partner));
      }
    }
  }
  return got;
}

TEST_F(States, TheFillTakesEachEntryFromItsLookupAndMendsAbsentOnes) {
  lookup_answers_the_sum();
  for (const FillCase& k : kFillCases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = fill_setup(k);
    const harness::Outcome o = harness::checked_run(kFill, s);
    expect_first_set(k);
    // the partner's key is stored once, 0x7B or 0x32, never both
    EXPECT_EQ(store_order::addresses(o, kBlock, field(kSortedKey)), first_set_stores(k));
    std::vector<Want> want;
    for (u32 i = 0; i < 4; ++i) {
      if (!k.present[i]) continue;
      const Lookup l = lookup_for(i, k.r[i], k.present[i]);
      want.push_back({kLookup, 0x3C440C, sx(static_cast<u32>(l.first)), sx(static_cast<u32>(l.second)), kAny});
    }
    want.push_back({kRank, 0x1000, kBlock, kAny, kAny});  // the jump keeps the caller's ra
    expect_calls(o, want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the frame released before the jump";
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[t3].lo, 0x440940u) << "reloaded after each call";
    EXPECT_EQ(o.ctx.gpr[t4].lo, 0x7Bu);
    EXPECT_EQ(o.ctx.gpr[t3].hi, 0u) << "the whole quadword";
    EXPECT_EQ(o.ctx.gpr[t4].hi, 0u);
    EXPECT_EQ(o.ctx.lo.lo, k.lo);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.lo.hi, 0x30u) << "LO1: 0x30 for the odd last entry";
    EXPECT_EQ(o.ctx.hi.hi, 0u);
  }
}

// The frame's saves: ten doublewords from sp+0x20, the scratch quadwords below.
TEST_F(States, TheFillSavesTenRegistersAndItsQuadwordsInItsFrame) {
  lookup_answers_the_sum();
  const FillCase& k = kFillCases[0];
  const harness::Setup s = fill_setup(k);
  harness::checked_run(kFill, s);
  const u32 frame = kSp - 0xC0;
  for (u32 n = 0; n < 9; ++n) EXPECT_EQ(rd64(frame + 0x20 + 0x10 * n), harness::register_mark(n < 8 ? s0 + n : fp));
  EXPECT_EQ(rd64(frame + 0xB0), 0x1000u);
  EXPECT_EQ(rd64(frame + 0x00), 0x440940u);
  EXPECT_EQ(rd64(frame + 0x10), 0x7Bu);
}

// Three turns back to the loop head, and the jump down to the ranking.
TEST_F(States, TheFillsLoopChecksTheBudgetAtEachTurn) {
  lookup_answers_the_sum();
  const LeavingRuns r = expect_checks_leave(kFill, fill_setup(kFillCases[2]), 1 + 3 + 1);
  EXPECT_EQ(r.left.ctx.gpr[t4].lo, 0x7Bu);
}

// ---- 0x3C44B0 the sorted set drawn ---------------------------------------------------------------------------

u32 sorted_b(u32 i) { return 0x85B00000u + 0x11 * i; }
u32 sorted_c(u32 i) { return 0x06C00000u + 0x11 * i; }
u32 sum_before(u32 i) { return 0x8000u * (i + 1) + 0x80; }
u32 size_of_entry(u32 i) { return 0xFFFFFF00u + i; }

void write_sorted(const std::array<u32, 4>& keys) {
  for (u32 i = 0; i < 4; ++i) {
    set_word(kSortedKey, i, keys[i]);
    set_word(kSortedB, i, sorted_b(i));
    set_word(kSortedC, i, sorted_c(i));
    set_word(kSum, i, sum_before(i));
    set_word(kSize, i, size_of_entry(i));
  }
}

// The calls one entry of the sorted set makes (none for 0x7B).
void entry_calls(std::vector<Want>& w, u32 i, u32 key, u32 reread) {
  if (key == 0x7B) return;
  w.push_back({kPlace, 0x3C4530, sx(key), sx(sum_before(i)), sx(size_of_entry(i))});
  w.push_back({kImage, 0x3C453C, sx(sorted_b(i)), kAny, kAny});
  w.push_back({kTwin, 0x3C4548, sx(sorted_c(i)), kAny, kAny});
  if (reread == 0x32) {
    w.push_back({kImage, 0x3C455C, 0x193, kAny, kAny});
    w.push_back({kTwin, 0x3C4564, 0x194, kAny, kAny});
  }
}

harness::Setup draw_setup(const std::array<u32, 4>& keys) {
  return {.init = from_marked(kSp, kGp,
                              [keys](EeContext& c) {
                                fresh(c);
                                write_sorted(keys);
                                c.gpr[a0].lo = kBlock;
                              }),
          .memory = {{ram(kBlockArea.at), kBlockArea.size}}};
}

u64 draw_charge(u32 key) { return key == 0x7B ? 9 + 4 : key == 0x32 ? 9 + 12 + 4 + 5 : 9 + 12 + 4; }

TEST_F(States, TheSortedDrawSkipsEmptyEntriesAndAddsAPairForSpecialOnes) {
  const struct {
    const char* what;
    std::array<u32, 4> keys;
  } cases[] = {
      {"four keys", {1, 2, 3, 4}},
      {"empty entries drawn nothing", {5, 0x7B, 0x7B, 0x7B}},
      {"a special entry", {0x32, 7, 0x7B, 0x32}},
      {"keys near the marks: -0x85, 0x17B, 0x132, 0x7A", {0xFFFFFF7Bu, 0x17B, 0x132, 0x7A}},
      {"all empty", {0x7B, 0x7B, 0x7B, 0x7B}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = draw_setup(k.keys);
    const harness::Outcome o = harness::checked_run(kDraw, s);
    std::vector<Want> want;
    u64 cycles = 20 + 12;
    for (u32 i = 0; i < 4; ++i) {
      entry_calls(want, i, k.keys[i], k.keys[i]);
      cycles += draw_charge(k.keys[i]);
    }
    expect_calls(o, want);
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t1, t2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 4u);
    marked_areas::Image im;
    for (u32 i = 0; i < 4; ++i) {
      im.put32(field(kSortedKey, i), k.keys[i]);
      im.put32(field(kSortedB, i), sorted_b(i));
      im.put32(field(kSortedC, i), sorted_c(i));
      im.put32(field(kSum, i), sum_before(i));
      im.put32(field(kSize, i), size_of_entry(i));
    }
    im.expect(std::array{kBlockArea});
  }
}

// The key is read again after the entry's three calls: a key those calls
// turn into 0x32 adds the pair, one turned from 0x32 drops it.
TEST_F(States, TheSpecialKeyIsReadAgainAfterTheEntrysCalls) {
  for (const bool to_special : {true, false}) {
    SCOPED_TRACE(to_special ? "turned into 0x32" : "turned from 0x32");
    const std::array<u32, 4> keys = {to_special ? 9u : 0x32u, 0x7B, 0x7B, 0x7B};
    answers_in_turn::by_registers[kTwin] = [to_special](EeContext&) {
      set_word(kSortedKey, 0, to_special ? 0x32 : 9);
      return u64{0};
    };
    const harness::Outcome o = harness::checked_run(kDraw, draw_setup(keys));
    std::vector<Want> want;
    entry_calls(want, 0, keys[0], to_special ? 0x32 : 9);
    expect_calls(o, want);
    EXPECT_EQ(o.cycles, 20 + 12 + 9 + 12 + 4 + (to_special ? 5 : 0) + 3 * 13);
  }
}

TEST_F(States, TheSortedDrawsLoopChecksTheBudgetAtEachTurn) {
  expect_checks_leave(kDraw, draw_setup({0x32, 1, 0x7B, 2}), 1 + 3);
}

// ---- 0x3C45B0 the state machine ------------------------------------------------------------------------------

struct Frame {
  u32 state = 0;
  u32 step = 0x0A5A0005;  // the step counter, distinct from every value written
  u32 flag = 0, shown = 0, shown_too = 0, counter = 0x51;
  std::array<u32, 7> table = kTable;
};

harness::Setup step_setup(const Frame& f) {
  return {.init = from_marked(kSp, kGp,
                              [f](EeContext& c) {
                                fresh(c);
                                write_states(f.table);
                                set_word(kState, 0, f.state);
                                set_word(kStep, 0, f.step);
                                wr32(kFlag, f.flag);
                                wr16(kShown, f.shown);
                                wr16(kShownToo, f.shown_too);
                                wr32(kCounter, f.counter);
                                write_lookups({lookup_for(0, 1), lookup_for(1, 2), lookup_for(2, 3), lookup_for(3, 4)});
                              }),
          .memory = {{ram(kBlockArea.at), kBlockArea.size}, {ram(kCounter), 4}},
          .writes = {{kBlock, kSize + 16}, {kCounter, 4}}};
}

// Every frame ends in 0x3C3FB8 (block, selector, step counter) with ra 0x3C47F4.
Want screen(u64 selector, u32 step) { return {kScreen, 0x3C47F4, kBlock, selector, sx(step)}; }

// What a frame leaves besides its case's work.
void expect_frame_end(const harness::Outcome& o, u64 v0_value) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, v0_value);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp})
    EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "register " << r;
  EXPECT_EQ(o.ctx.gpr[gp].lo, kGp);
}

// The block's words after a frame: the marks but the state, the step
// counter and the words named.
void expect_block(u32 state, u32 step, std::vector<std::pair<u32, u32>> more = {}) {
  marked_areas::Image im;
  im.put32(field(kState), state);
  im.put32(field(kStep), step);
  for (const auto& [at, v] : more) im.put32(at, v);
  im.expect(std::array{kBlockArea});
}

TEST_F(States, AStateOfSevenOrMoreRunsNoCaseAndDrawsWithSelectorZero) {
  for (const u32 state : {7u, 8u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(state);
    const Frame f{.state = state, .step = 0xFFFFFFF6u, .flag = 1};
    const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
    expect_calls(o, {screen(0, f.step)});
    expect_frame_end(o, 0);
    expect_block(state, f.step);
    EXPECT_EQ(rd32(kCounter), f.counter);
    EXPECT_EQ(o.cycles, 18u + 4 + 13);
  }
}

// Each state index reaches the case its table word names, read at run time:
// told by the case's first call and its charge.
TEST_F(States, EachStateReachesTheCaseItsTableWordNames) {
  const struct {
    u32 addr, first;
    u64 cycles;  // the frame's charges
  } cases[] = {
      {kCaseSetUp, kPanels, 18 + 7 + 2 + 2 + 5 + 4 + 13},
      {kCaseFill, kLayout, 18 + 7 + 6 + 3 + 2 + 5 + 2 + 2 + 1 + 4 + 4 + 13},
      {kCaseSteps, kArea, 18 + 7 + 2 + 5 + 4 + 13},
      {kCaseClear, kArea, 18 + 7 + 2 + 4 + 4 + 13},
      {kCaseCount, kValue, 18 + 7 + 3 + 5 + 3 + 4 + 13},  // the count 0x51 moves the state on
      {kCaseFinal, kRelayout, 18 + 7 + 2 + 1 + 4 + 13},
  };
  for (const std::array<u32, 7>& table : {kTable, kOtherTable}) {
    for (u32 state = 0; state < 7; ++state) {
      const u32 at = table[state];
      SCOPED_TRACE(testing::Message() << "state " << state << std::hex << " case 0x" << at);
      const Frame f{.state = state, .step = 0, .flag = 0x80000000u, .table = table};
      const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
      for (const auto& k : cases) {
        if (k.addr != at) continue;
        ASSERT_FALSE(return_addresses::log().empty());
        EXPECT_EQ(return_addresses::log().front().target, k.first);
        EXPECT_EQ(o.cycles, k.cycles);
      }
      EXPECT_EQ(return_addresses::log().back().target, kScreen);
    }
  }
}

TEST_F(States, TheSetUpCaseAdvancesTheStateWithSelectorOne) {
  for (const u32 state : {0u, 1u}) {
    SCOPED_TRACE(state);
    const Frame f{.state = state};
    const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
    expect_calls(o, {{kPanels, 0x3C461C, kAny, kAny, kAny}, {kMark, 0x3C4624, kAny, kAny, kAny}, screen(1, f.step)});
    expect_frame_end(o, 0);
    expect_block(state + 1, f.step);
    EXPECT_EQ(o.cycles, 18u + 7 + 2 + 2 + 5 + 4 + 13);
  }
}

// While gp-0x628C is set the fill case draws the second screen only.
TEST_F(States, TheFillCaseWithTheFlagSetDrawsTheSecondScreen) {
  constexpr u32 kBaseValue = 0x6E3600 + 0x19F10, kFirst = 0xFFFFFFF3u;
  for (const u32 flag : {1u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(flag);
    answers_in_turn::answers[kArea] = {{kBaseValue, 0}};
    answers_in_turn::answers[kSizeOf] = {{sx(kFirst), 0}};
    const Frame f{.state = 2, .flag = flag};
    const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
    expect_calls(o, {{kLayout, 0x3C4640, 0, kAny, kAny},
                     {kAreas, 0x3C4648, kAny, kAny, kAny},
                     {kArea, 0x3C4650, kAny, kAny, kAny},
                     {kSizeOf, 0x3C4730, 4, kAny, kAny},
                     {kPlace, 0x3C4744, 4, kBaseValue, sx(kFirst)},
                     {kImage, 0x3C474C, 0xF9, kAny, kAny},
                     {kTwin, 0x3C4754, 0xFA, kAny, kAny},
                     screen(1, 0)});
    expect_frame_end(o, 0);
    expect_block(3, 0, {{field(kBase), kBaseValue}, {field(kFirstSize), kFirst}});
    EXPECT_EQ(o.cycles, 18u + 7 + 2 + 2 + 2 + 3 + 2 + 5 + 2 + 2 + 1 + 4 + 4 + 13);
  }
}

// Without the flag: the fill (its lookups and the jump to the ranking), the
// running sum over the sorted set's non-empty entries, the first screen's
// pair, the pair 0xF7/0xF8 when both halfwords are set, the sorted draw.
TEST_F(States, TheFillCaseFillsSumsAndDrawsTheSortedSet) {
  constexpr u32 kBaseValue = 0x7000F0;
  const std::array<u32, 4> keys = {5, 0x32, 0x7B, 0xFFFFFFFEu};
  const auto size_of = [](u64 id) { return sx(static_cast<u32>(0x40 + 7 * static_cast<i32>(id))); };
  const struct {
    u32 shown, shown_too;
    bool pair;
    u64 charge;  // the halfword tests and the pair
  } cases[] = {
      {0, 0, false, 3}, {0, 0xFFFF, false, 3}, {1, 0, false, 6}, {0x8000, 1, true, 10}, {0xFFFF, 0xFFFF, true, 10},
  };
  lookup_answers_the_sum();
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.shown << ", " << k.shown_too);
    answers_in_turn::answers[kArea] = {{kBaseValue, 0}};
    answers_in_turn::by_registers[kSizeOf] = [size_of](EeContext& c) { return size_of(c.gpr[a0].lo); };
    const Frame f{.state = 2, .shown = k.shown, .shown_too = k.shown_too};
    harness::Setup s = step_setup(f);
    s.init = [base = s.init, keys](EeContext& c) {
      base(c);
      write_sorted(keys);
    };
    const harness::Outcome o = harness::checked_run(kMachine, s);
    // the running sum: the base, the size of 3, then each non-empty entry's
    const u32 first = static_cast<u32>(size_of(3));
    std::array<u32, 4> sum{}, size{};
    u32 run = kBaseValue + first;
    for (u32 i = 0; i < 4; ++i) {
      if (keys[i] == 0x7B) continue;
      sum[i] = run;
      size[i] = static_cast<u32>(size_of(sx(keys[i])));
      run += size[i];
    }
    std::vector<Want> want = {{kLayout, 0x3C4640, 0, kAny, kAny},
                              {kAreas, 0x3C4648, kAny, kAny, kAny},
                              {kArea, 0x3C4650, kAny, kAny, kAny}};
    for (u32 i = 0; i < 4; ++i) {
      const Lookup l = lookup_for(i, static_cast<i32>(i + 1));
      want.push_back({kLookup, 0x3C440C, sx(static_cast<u32>(l.first)), sx(static_cast<u32>(l.second)), kAny});
    }
    want.push_back({kRank, 0x3C4668, kBlock, kAny, kAny});
    want.push_back({kSizeOf, 0x3C4678, 3, kAny, kAny});
    for (u32 i = 0; i < 4; ++i)
      if (keys[i] != 0x7B) want.push_back({kSizeOf, 0x3C46B4, sx(keys[i]), kAny, kAny});
    want.push_back({kPlace, 0x3C46E0, 3, kBaseValue, sx(first)});
    want.push_back({kImage, 0x3C46E8, 0xF5, kAny, kAny});
    want.push_back({kTwin, 0x3C46F0, 0xF6, kAny, kAny});
    if (k.pair) {
      want.push_back({kImage, 0x3C4710, 0xF7, kAny, kAny});
      want.push_back({kTwin, 0x3C4718, 0xF8, kAny, kAny});
    }
    for (u32 i = 0; i < 4; ++i) {
      if (keys[i] == 0x7B) continue;
      want.push_back({kPlace, 0x3C4530, sx(keys[i]), sx(sum[i]), sx(size[i])});
      want.push_back({kImage, 0x3C453C, sx(sorted_b(i)), kAny, kAny});
      want.push_back({kTwin, 0x3C4548, sx(sorted_c(i)), kAny, kAny});
      if (keys[i] == 0x32) {
        want.push_back({kImage, 0x3C455C, 0x193, kAny, kAny});
        want.push_back({kTwin, 0x3C4564, 0x194, kAny, kAny});
      }
    }
    want.push_back(screen(1, 0));
    expect_calls(o, want);
    expect_frame_end(o, 0);
    std::vector<std::pair<u32, u32>> more = {{field(kBase), kBaseValue}, {field(kFirstSize), first}};
    for (u32 i = 0; i < 4; ++i) {
      const i32 r = static_cast<i32>(i + 1);
      more.push_back({field(kResult, i), static_cast<u32>(r)});
      more.push_back({field(kKey, i), key_of(r)});
      more.push_back({field(kB, i), b_of(r)});
      more.push_back({field(kC, i), c_of(r)});
      more.push_back({field(kSortedKey, i), keys[i]});
      more.push_back({field(kSortedB, i), sorted_b(i)});
      more.push_back({field(kSortedC, i), sorted_c(i)});
      // an empty entry keeps the words it had
      more.push_back({field(kSum, i), keys[i] == 0x7B ? sum_before(i) : sum[i]});
      more.push_back({field(kSize, i), keys[i] == 0x7B ? size_of_entry(i) : size[i]});
    }
    expect_block(3, 0, more);
    // this routine's own charges: its opening, the sums loop (16 a non-empty
    // entry, 8 an empty one), the first screen's calls, the halfwords, the
    // draw and the new state
    const u64 own = harness::own_cycles(kMachine, kMachine, kMachineEnd, s).own;
    EXPECT_EQ(own, 18u + 7 + 2 + 2 + 2 + 3 + 3 + 4 + 6 + 3 * 16 + 8 + 4 + 2 + 2 + k.charge + 2 + 2 + 4 + 4 + 13);
    // with the fill's (26, four present entries of 46, 13) and the draw's
    // (20, 25 a plain entry, 30 a special one, 13 an empty one, 12)
    EXPECT_EQ(o.cycles, own + (26 + 4 * 46 + 13) + (20 + 25 + 30 + 13 + 25 + 12));
  }
}

TEST_F(States, TheStepCounterIsStoredBeforeItsTest) {
  const struct {
    u32 before, after;
    u64 selector;
    u32 state;
  } cases[] = {
      {0, 1, 2, 3},           {8, 9, 2, 3},
      {9, 10, 3, 4},          {10, 11, 3, 4},
      {0xFFFFFFFBu, 0xFFFFFFFCu, 2, 3}, {0x7FFFFFFFu, 0x80000000u, 2, 3},
      {0x7FFFFFFEu, 0x7FFFFFFFu, 3, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.before);
    const Frame f{.state = 3, .step = k.before};
    const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
    expect_calls(o, {{kArea, 0x3C4770, kAny, kAny, kAny}, screen(k.selector, k.after)});
    expect_frame_end(o, 0);
    expect_block(k.state, k.after);
    EXPECT_EQ(o.cycles, 18u + 7 + 2 + 5 + (k.state == 4 ? 4 : 0) + 4 + 13);
  }
}

TEST_F(States, TheClearCaseZeroesTheCountWithSelectorThree) {
  for (const u32 counter : {0x51u, 0xFFFFFFFFu}) {
    const Frame f{.state = 4, .step = 10, .counter = counter};
    const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
    expect_calls(o, {{kArea, 0x3C479C, kAny, kAny, kAny}, screen(3, 10)});
    expect_frame_end(o, 0);
    expect_block(5, 10);
    EXPECT_EQ(rd32(kCounter), 0u);
    EXPECT_EQ(o.cycles, 18u + 7 + 2 + 4 + 4 + 13);
  }
}

TEST_F(States, TheCountingCaseMovesOnFromFour) {
  const struct {
    u32 before, after, state;
  } cases[] = {
      {0, 1, 5}, {2, 3, 5}, {3, 4, 6}, {4, 5, 6}, {0xFFFFFFFFu, 0, 5}, {0x7FFFFFFFu, 0x80000000u, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.before);
    const Frame f{.state = 5, .step = 10, .counter = k.before};
    const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
    expect_calls(o, {{kValue, 0x3C47B8, 1, kAny, kAny}, screen(0, 10)});
    expect_frame_end(o, 0);
    expect_block(k.state, 10);
    EXPECT_EQ(rd32(kCounter), k.after);
    EXPECT_EQ(o.cycles, 18u + 7 + 3 + 5 + (k.state == 6 ? 3 : 0) + 4 + 13);
  }
}

TEST_F(States, TheFinalCaseReturnsOneAndChangesNothing) {
  const Frame f{.state = 6, .step = 10, .counter = 4};
  const harness::Outcome o = harness::checked_run(kMachine, step_setup(f));
  expect_calls(o, {{kRelayout, 0x3C47E0, kAny, kAny, kAny}, screen(0, 10)});
  expect_frame_end(o, 1);
  expect_block(6, 10);
  EXPECT_EQ(rd32(kCounter), 4u);
  EXPECT_EQ(o.cycles, 18u + 7 + 2 + 1 + 4 + 13);
}

// A table word outside the unit leaves through the dispatcher, into the
// code there, with the frame still made.
TEST_F(States, ATableWordOutsideTheUnitGoesThroughTheDispatcher) {
  std::array<u32, 7> table = kTable;
  table[3] = kRelayout;
  const Frame f{.state = 3, .table = table};
  harness::Setup s = step_setup(f);
  s.memory.clear();
  const harness::Outcome o = harness::run(kMachine, harness::Mode::plain, s);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls.front().target, kRelayout);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0xA0);
  EXPECT_EQ(o.ctx.gpr[s3].lo, kBlock);
  EXPECT_EQ(o.cycles, 18u + 7);
}

// Entered at the return point after the screen's call: v0 = fp, the frame
// brought back.
TEST_F(States, TheReturnPointAfterTheScreenReturnsTheFinalFlag) {
  for (const u64 flag : {u64{0}, u64{1}}) {
    const harness::Setup s{.init = from_marked(kSp - 0xA0, kGp,
                                               [flag](EeContext& c) {
                                                 for (u32 n = 0; n < 9; ++n) wr64(kSp - 0xA0 + 0x10 * n, 0xCA11E400u + n);
                                                 wr64(kSp - 0xA0 + 0x90, 0x1000);
                                                 c.gpr[fp].lo = flag;
                                               }),
                           .frame = 0xA0};
    const harness::Outcome o = harness::checked_run(0x3C47F4, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, flag);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 n = 0; n < 8; ++n) EXPECT_EQ(o.ctx.gpr[s0 + n].lo, 0xCA11E400u + n);
    EXPECT_EQ(o.ctx.gpr[fp].lo, 0xCA11E408u);
    EXPECT_EQ(o.cycles, 13u);
  }
}

// The two routines with a frame of 0xA0 save s0-s7, fp and ra at sp+0x00 to
// sp+0x90 and bring them back.
TEST_F(States, TheDrawAndTheMachineSaveTheirRegistersInTheirSlots) {
  for (const u32 start : {kDraw, kMachine}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const harness::Setup s = start == kDraw ? draw_setup({1, 0x7B, 0x32, 2}) : step_setup(Frame{.state = 9});
    const harness::Outcome o = harness::checked_run(start, s);
    for (u32 n = 0; n < 9; ++n) EXPECT_EQ(rd64(kSp - 0xA0 + 0x10 * n), harness::register_mark(n < 8 ? s0 + n : fp));
    EXPECT_EQ(rd64(kSp - 0xA0 + 0x90), 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

// ---- frames ---------------------------------------------------------------------------------------------------

// From state 0 to the final state, one frame after the other, each in the
// three modes: the selector and step each frame passes, and its v0.
TEST_F(States, TheScreenRunsItsStatesFrameByFrame) {
  lookup_answers_the_sum();
  answers_in_turn::by_registers[kSizeOf] = [](EeContext& c) { return sx(static_cast<u32>(c.gpr[a0].lo) + 1); };
  EeContext start{};
  from_marked(kSp, kGp)(start);
  fresh(start);
  write_lookups({lookup_for(0, 1), lookup_for(1, 2), lookup_for(2, 3), lookup_for(3, 4)});
  set_word(kState, 0, 0);
  set_word(kStep, 0, 0x33);
  wr32(kCounter, 0x51);
  write_sorted({1, 2, 3, 4});
  struct Seen {
    u64 selector, step, v0;
    u32 state;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (u32 frame = 0; frame < 20; ++frame) {
    SCOPED_TRACE(frame);
    std::vector<u8> block(ram(kBlockArea.at), ram(kBlockArea.at) + kBlockArea.size);
    const u32 counter = rd32(kCounter);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [block, counter](EeContext&) {
                                                 return_addresses::rerun();
                                                 std::memcpy(ram(kBlockArea.at), block.data(), block.size());
                                                 wr32(kCounter, counter);
                                               }),
                           .memory = {{ram(kBlockArea.at), kBlockArea.size}, {ram(kCounter), 4}},
                           .writes = {{kBlock, kSize + 16}, {kCounter, 4}}};
    const harness::Outcome o = harness::checked_run(kMachine, s);
    ASSERT_FALSE(o.calls.empty());
    const harness::StubCall& last = o.calls.back();
    ASSERT_EQ(last.target, kScreen);
    seen.push_back({last.a[1], last.a[2], o.ctx.gpr[v0].lo, word_at(kState)});
  }
  std::vector<Seen> want = {{1, 0x33, 0, 1}, {1, 0x33, 0, 2}, {1, 0, 0, 3}};
  for (u64 n = 1; n <= 9; ++n) want.push_back({2, n, 0, 3});
  want.push_back({3, 10, 0, 4});
  want.push_back({3, 10, 0, 5});
  for (u32 n = 1; n <= 4; ++n) want.push_back({0, 10, 0, n < 4 ? 5u : 6u});
  want.push_back({0, 10, 1, 6});
  want.push_back({0, 10, 1, 6});
  ASSERT_EQ(seen.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_EQ(seen[k], want[k]) << "frame " << k << ": selector " << seen[k].selector << ", step " << seen[k].step
                                << ", v0 " << seen[k].v0 << ", state " << seen[k].state;
}

// ---- the entry sweep --------------------------------------------------------------------------------------------

TEST_F(States, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kFill, kMachineEnd}});
  EXPECT_EQ(mine.size() - 1, 41u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               fresh(c);
                               std::memset(ram(kSp), 0, 0xC0);
                               wr64(kSp + 0x90, 0x1000);
                               wr64(kSp + 0xB0, 0x1000);
                               const u32 at = harness::sweep_address();
                               // the registers each routine's body keeps, pointing into the block
                               if (at < kDraw) {
                                 c.gpr[s4].lo = kBlock;
                                 c.gpr[s3].lo = c.gpr[s6].lo = kBlock + kKey;
                                 c.gpr[s5].lo = kBlock + kResult;
                                 c.gpr[s2].lo = kBlock + kB;
                                 c.gpr[s1].lo = kBlock + kC;
                                 c.gpr[fp].lo = kEntries;
                                 c.gpr[s7].lo = 12;
                                 c.gpr[t3].lo = 0x440940;
                                 c.gpr[t4].lo = 0x7B;
                                 c.gpr[v0].lo = 0x60;
                               } else if (at < kMachine) {
                                 c.gpr[s7].lo = kBlock + kSortedC;
                                 c.gpr[s6].lo = c.gpr[s2].lo = kBlock + kSortedKey;
                                 c.gpr[s5].lo = kBlock + kBase;
                                 c.gpr[s4].lo = kBlock + kFirstSize;
                                 c.gpr[s3].lo = kBlock + kSortedB;
                                 c.gpr[fp].lo = 0x32;
                                 c.gpr[s1].lo = 1;
                               } else {
                                 c.gpr[s3].lo = kBlock;
                                 c.gpr[s6].lo = kBlock + kSortedKey;
                                 c.gpr[s5].lo = kBlock + kBase;
                                 c.gpr[s4].lo = kBlock + kFirstSize;
                                 c.gpr[s7].lo = 0x7B;
                               }
                               c.gpr[a0].lo = kBlock;
                             },
                         .max_dispatches = 1000,
                         .writes = {{kBlock, kSize + 16}, {kCounter, 4}},
                         .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
