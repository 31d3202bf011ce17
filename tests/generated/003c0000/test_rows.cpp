// The availability rows of unit 0x3C0000 (with the harness probes): the
// reload from the default rows, the list of drawable entries, the count,
// the partner rule, the cool-down step, one draw, the empty routine, the six
// lineup draws of row 0 and the row 1 draw with its reset and refill. The
// rows, the default rows, the partner pairs and the lineup bytes are
// fixtures (rows_fixtures.h); unit 0x380000 answers in turn, so that each
// case scripts the random index of 0x3800D8; every other unit is a
// recording stub. The expected charges are the sums of the per-path charges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/00380000/e_00380000.h"
#include "tests/generated/003c0000/rows_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(00380000)

namespace {

using namespace unit_test;
using namespace rows_fixtures;
using L = kit::UnitInfo<0x3C0000>;
using Call = return_addresses::Call;

// Stack frames grow down from kSp, and a return does not erase them, so a case can read a finished
// frame at kSp minus its size: the draw's at kSp - 0xD0, the lineup's at kSp - 0x40, row 1's at
// kSp - 0x20.
constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// The routines lie one after the other in this order, so the start of one also serves as the end
// of the one before it when a case asks for the cycles spent within an address range, as with
// 0x3C11B0 to 0x3C1238 for the draw.
constexpr u32 kReload = 0x3C0F48, kList = 0x3C0FF0, kCount = 0x3C1030, kPartner = 0x3C1078, kCool = 0x3C1160;
constexpr u32 kDraw = 0x3C11B0, kEmpty = 0x3C1238, kLineupDraws = 0x3C1240, kRowOne = 0x3C12D0;
constexpr u32 kRandom = 0x3800D8;
constexpr u32 kSource = 0x1F8000, kDest = 0x1F8100;  // the list's scratch words
constexpr u32 kFour = 4 * kRowBytes;                   // rows 0 to 3
// The highest lineup byte a draw run changes is +0x27, so 0x30 bytes leave eight unchanged ones
// behind it that would show a store running past the end.
constexpr u32 kLineupBytes = 0x30;

// The partner pairs of most cases: entry 3 stands in four of them (twice on
// each side), 5 is its own partner, 7 and 9 share a pair.
const Pairs kPairSet = {{{3, 7}, {7, 9}, {3, 11}, {12, 3}, {5, 5}, {20, 3}}};

// ---- the stated charges, path by path -------------------------------------------------------------------

u64 reload_cycles(const Row& now, u32 k) {
  // The per-word charge depends on the path: with k = 23 the word's value does not matter,
  // otherwise a cooling word is skipped for 12 and any other word is copied for 17. A full reset
  // of any row thus costs 10 + 23 * 11 + 4 = 267. k is unsigned, so -1 takes the last tail, 6, and
  // not the clearing one.
  u64 n = 10;
  for (i32 w : now) n += k == 23 ? 11 : w > 1 ? 12 : 17;
  return n + (k == 23 ? 4 : k < 23 ? 12 : 6);
}
// Holds for a list over a whole row. The routine called with a count of zero or less leaves early
// for 5 cycles, which the list's own case works out for itself.
u64 list_cycles(const Row& w) {
  u64 n = 4 + 2;
  for (i32 x : w) n += x == 1 ? 10 : 6;
  return n;
}
// A count over a whole row costs 8 + 8 * 23 + 2 = 194 whatever the words are; n is signed, so a
// negative n takes the same short path as zero.
u64 count_cycles(i32 n) { return n <= 0 ? 10 : 8 + 8 * static_cast<u64>(n) + 2; }
// After the drawn entry was cleared.
u64 partner_cycles(const Row& w, const Pairs& pairs, i32 e, u32 r) {
  // Each side that equals e costs 19 instead of 9, whether or not the other side is drawable. For
  // entry 3 in kPairSet four pairs match on one side: 10 + 4 * 36 + 2 * 26 = 206, then 10 more on
  // row 0 or 14 elsewhere for the mark.
  u64 n = 10;
  for (const auto& [x, y] : pairs) n += 4 + (x == e ? 19 : 9) + (y == e ? 19 : 9) + 4;
  // The tail hangs on whether a partner is found, so w has to be the row as the routine sees it.
  // Passing the row from before the clearing could let an entry paired with itself, like 5, count
  // as its own drawable partner.
  const i32 p = model::partner(w, pairs, e);
  return n + (p < 0 ? 4 : r == 0 ? 10 : 14);
}
// The step visits all 23 words, and lowering one costs a single cycle more than leaving it. all(5)
// costs 8 + 23 * 11 = 261.
u64 cool_cycles(const Row& w) {
  u64 n = 6 + 2;
  for (i32 x : w) n += x >= 2 ? 11 : 10;
  return n;
}
// One draw of index q from w (changed as the draw changes it).
u64 draw_cycles(Row& w, const Pairs& pairs, u32 r, u32 q) {
  // The list's charge and the entry must be taken before model::draw changes w, since the list is
  // made from the row as it was. The partner rule runs on a copy with the entry already cleared,
  // the state in which the routine calls it. The constants 14 + 2 + 10 + 7 = 33 are the draw's own
  // cycles, the rest its callees'.
  const u64 list = list_cycles(w);
  const i32 e = model::drawable(w)[q];
  Row cleared = w;
  cleared[static_cast<u32>(e)] = 0;
  const u64 partner = partner_cycles(cleared, pairs, e, r);
  model::draw(w, pairs, r, q);
  return 14 + list + 2 + 10 + partner + 7;
}

// Every register outside `written` (sp, gp and ra aside) still holds its mark.
testing::AssertionResult kept_but(const EeContext& c, const std::vector<u32>& written) {
  // Register 0 is fixed at zero on MIPS and carries no mark, hence the start at 1. Only the low
  // doubleword is compared, and the first register that differs ends the check and is named in the
  // message.
  for (u32 r = 1; r < 32; ++r) {
    if (r == sp || r == gp || r == ra || std::find(written.begin(), written.end(), r) != written.end()) continue;
    if (c.gpr[r].lo != harness::register_mark(r))
      return testing::AssertionFailure() << "r" << r << " changed: " << std::hex << c.gpr[r].lo;
  }
  return testing::AssertionSuccess();
}

// The first argument of each call to 0x3800D8 is the number of drawable entries, so this sequence
// shows how the row shrank from draw to draw without looking into the row itself.
std::vector<u64> random_counts(const harness::Outcome& o) {
  std::vector<u64> n;
  for (const harness::StubCall& k : stub_calls_to(o, kRandom)) n.push_back(k.a[0]);
  return n;
}

// The saves a frame holds after the run: (offset from the frame's base, the
// low doubleword stored there).
testing::AssertionResult frame_holds(u32 base, const std::vector<std::pair<u32, u64>>& saves) {
  // Reads memory below the restored stack pointer, so it must run before anything else uses that
  // stack, in particular before a second run of the same setup.
  for (const auto& [off, want] : saves)
    if (rd64(base + off) != want)
      return testing::AssertionFailure() << "sp+0x" << std::hex << off << " holds " << rd64(base + off);
  return testing::AssertionSuccess();
}

// s0..s2 and sp as the caller had them, and the frame at `base` holding the
// saves of s0, s1, s2 from `first` on, 0x10 apart, and the caller's ra after them.
void expect_three_saves(const harness::Outcome& o, u32 base, u32 first) {
  // For the draw, base is kSp - 0xD0 and first is 0x90, which puts s0 at +0x90, s1 at +0xA0, s2 at
  // +0xB0 and ra at +0xC0. The value 0x1000 is the return address the run starts with.
  for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(frame_holds(base, {{first, harness::register_mark(s0)},
                                 {first + 0x10, harness::register_mark(s1)},
                                 {first + 0x20, harness::register_mark(s2)},
                                 {first + 0x30, 0x1000}}));
}

// Words that no routine should take for a row value: each names its place.
void fill_rows_region() {
  // These marks are negative as signed words, so a routine that strays off its row neither counts
  // them as drawable nor lowers them, and each differs by its address. The fill reaches 0x10 bytes
  // beyond rows 0 to 3 on both sides to show a store just outside. The lineup bytes run from 0x40
  // to 0x6F, clear of every entry number.
  for (u32 a = kRows - 0x10; a < kRows + kFour + 0x10; a += 4) wr32(a, 0xA5000000u | (a & 0xFFFF));
  for (u32 a = kLineup; a < kLineup + kLineupBytes; ++a) *ram(a) = static_cast<u8>(0x40 + a - kLineup);
}

// Each case describes its run through setup() and scripts the random index with answer_random()
// from inside the callback it passes, so that rows, marks and answers are laid out anew whenever
// the setup is run.
class AvailabilityRows : public answers_in_turn::Test {
 protected:
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes) {
    // The init lambda holds its own copy of more, because it runs after this function has returned
    // and again for each further run of the same Setup.
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  // The order matters: the answers and the marks come first and
                                  // the case's callback last, so that the rows and the script it
                                  // writes stand on top of the general fill instead of being
                                  // overwritten by it.
                                  answers_in_turn::restart();
                                  fill_rows_region();
                                  more(c);
                                }),
            .memory = {{ram(kRows - 0x10), kFour + 0x20}, {ram(kLineup), kLineupBytes}, {ram(kDest), 0x60}},
            .writes = std::move(writes)};
  }
  // Replaces the whole script for 0x3800D8. Called from the init callback, it starts the answers
  // from the first one again for a second run with the same setup.
  static void answer_random(const std::vector<u64>& q) {
    std::vector<answers_in_turn::Answer> a;
    for (u64 v : q) a.push_back({v, 0});
    answers_in_turn::answers[kRandom] = a;
  }
};

// The writes of a case on one row stay within these 23 words, so its neighbours are expected to be
// left alone.
Spans row_span(u32 r) { return {{row_at(r), kRowBytes}}; }

// ---- 0x3C0F48 the reload ---------------------------------------------------------------------------------

TEST_F(AvailabilityRows, TheReloadCopiesEveryWordForK23AndOnlyTheWordsBelowTwoOtherwise) {
  // Cooling words of every size, the signed boundaries and drawn and
  // drawable ones; the defaults distinct from them all.
  Row now{};
  // Repeated over the 23 words, this gives ten cooling words (2, 3, 5 and 0x7FFFFFFF) and thirteen
  // others. The negative ones count as below two, because the comparison is signed, and are
  // therefore reloaded.
  const i32 kinds[] = {0, 1, 2, 3, 0x7FFFFFFF, -1, static_cast<i32>(0x80000000), 1, 0, 5, 2, 1};
  for (u32 i = 0; i < kWords; ++i) now[i] = kinds[i % std::size(kinds)];
  Row def{};
  for (u32 i = 0; i < kWords; ++i) def[i] = static_cast<i32>(0x100 + 7 * i);
  // Three defaults that are themselves special: a cooling 2, a drawn 0 and a negative word must be
  // copied as they stand. Entries 4 and 9 are cooling in now, so their defaults show only in a
  // full reset, while entry 13 takes its one on each reload.
  def[4] = 2, def[9] = 0, def[13] = static_cast<i32>(0x80000001);
  const struct {
    const char* what;
    u32 row;
    u64 k;
    // The return value expected: the address of the entry cleared, that is the row's base plus 4k,
    // or 0 when k is 23 or more and nothing is cleared.
    u64 v0;
  } cases[] = {
      {"k = 23: all 23 words, cooling ones too", 1, 23, 0},
      {"k = 23 on row 0", 0, 23, 0},
      {"k = 5 on row 1: the address of entry 5", 1, 5, row_at(1) + 20},
      {"k = 0 on row 2", 2, 0, row_at(2)},
      {"k = 22, the last entry", 1, 22, row_at(1) + 88},
      {"k = 2 where a cooling word stood: cleared all the same", 1, 2, row_at(1) + 8},
      {"k = 24: a partial reload, nothing cleared", 1, 24, 0},
      {"k = -1: unsigned, nothing cleared", 1, sx(0xFFFFFFFF), 0},
      {"k = 0x80000000: nothing cleared", 2, sx(0x80000000), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kReload, setup(
                                                                 [&k, &now, &def](EeContext& c) {
                                                                   write_row(k.row, now);
                                                                   write_default(k.row, def);
                                                                   c.gpr[a0].lo = k.row;
                                                                   c.gpr[a1].lo = k.k;
                                                                 },
                                                                 row_span(k.row)));
    // The cut to 32 unsigned bits mirrors the routine's comparison: -1 becomes 0xFFFFFFFF, which
    // is above 23, so it reloads the lower words and clears none.
    const u32 kk = static_cast<u32>(k.k);
    EXPECT_EQ(read_row(k.row), model::reload(now, def, kk));
    // A check against the fixture itself and not the model, so that an error shared by model and
    // routine in the full reset would still show.
    if (kk == 23) {
      EXPECT_EQ(read_row(k.row), def);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // With ten cooling words, k = 5 gives 10 + 10 * 12 + 13 * 17 + 12 = 363, k = 24 gives 357 and
    // k = 23 gives 267.
    EXPECT_EQ(o.cycles, reload_cycles(now, kk));
    EXPECT_EQ(o.ctx.gpr[t1].lo, k.row);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0x5Cu * k.row);
    EXPECT_EQ(o.ctx.gpr[t4].lo, 0x1FB0000u);
    EXPECT_EQ(o.ctx.gpr[t0].lo, kRows);
    EXPECT_EQ(o.ctx.gpr[t3].lo, kDefaults);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 23u);
    EXPECT_EQ(o.ctx.gpr[t2].lo, 23u);
    EXPECT_EQ(o.ctx.lo.lo, 0x5Cu * k.row) << "the product in LO";
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    // The three endings leave different scratch values. With k below 23 the clearing recomputes
    // the entry's address and leaves the row offset in v1 and the rows' base in a0; the other two
    // leave a0 as the last pass of the loop did, 4 * 22 = 0x58.
    if (kk < 23) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x5Cu * k.row);
      EXPECT_EQ(o.ctx.gpr[a0].lo, kRows);
    } else {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x58u) << "4j of the last pass";
      if (kk != 23) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, 0x5Cu);
      }
    }
    EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4}));
  }
}

// ---- 0x3C0FF0 the list of drawable entries ---------------------------------------------------------------

TEST_F(AvailabilityRows, TheListWritesTheIndicesOfTheWordsThatAreOne) {
  // Only a whole word equal to 1 is listed: 0x101 and 0x80000001 share its low byte and must be
  // passed over, and so must the negative and the cooling words. The ones stand at 0, 3, 6 and 8.
  const std::vector<u32> words = {1, 0, 2, 1, 0xFFFFFFFF, 0x80000001, 1, 0x101, 1, 3};
  const struct {
    const char* what;
    u64 n;
    std::vector<u32> listed;
  } cases[] = {
      {"n = 10", 10, {0, 3, 6, 8}},
      {"n = 7: the 1 at index 8 left out", 7, {0, 3, 6}},
      {"n = 1", 1, {0}},
      {"n = 2 with one 1", 2, {0}},
      {"n = 0", 0, {}},
      {"n = -1: signed, nothing", sx(0xFFFFFFFF), {}},
      {"n = 0x80000000: signed, nothing", sx(0x80000000), {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kList, setup(
                   [&k, &words](EeContext& c) {
                     for (u32 i = 0; i < words.size(); ++i) wr32(kSource + 4 * i, words[i]);
                     // All 24 destination words get distinct marks, so the check below proves both
                     // the indices written and that nothing follows them: the list has no
                     // terminator, and its length is known only from v0.
                     for (u32 i = 0; i < 24; ++i) wr32(kDest + 4 * i, 0xEE000000u + i);
                     c.gpr[a0].lo = kSource;
                     c.gpr[a1].lo = kDest;
                     c.gpr[a2].lo = k.n;
                   },
                   {{kDest, 4 * 24}}));
    for (u32 i = 0; i < 24; ++i)
      EXPECT_EQ(rd32(kDest + 4 * i), i < k.listed.size() ? k.listed[i] : 0xEE000000u + i) << "word " << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.listed.size());
    // n is read as signed. For n = 10 the charge is 6 + 4 * 10 + 6 * 6 = 82; for zero and the
    // negative values it is 5.
    const i64 n = static_cast<i64>(k.n);
    u64 cycles = n <= 0 ? 5 : 4 + 2;
    for (i64 i = 0; i < n; ++i) cycles += words[static_cast<u32>(i)] == 1 ? 10 : 6;
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_EQ(o.ctx.gpr[a3].lo, k.listed.size());
    // With nothing to scan the routine leaves before it sets up its loop registers, so they are
    // checked only when at least one pass was made. a0 moves by one word per entry read, a1 by one
    // word per index written.
    if (n > 0) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.n) << "the index";
      EXPECT_EQ(o.ctx.gpr[a0].lo, kSource + 4 * k.n);
      EXPECT_EQ(o.ctx.gpr[a1].lo, kDest + 4 * k.listed.size());
      EXPECT_EQ(o.ctx.gpr[t0].lo, 1u);
    }
    EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1, a2, a3, t0}));
  }
}

// ---- 0x3C1030 the count ----------------------------------------------------------------------------------

TEST_F(AvailabilityRows, TheCountTakesTheOnesAmongTheFirstNEntries) {
  Row w{};
  const i32 kinds[] = {1, 0, 2, 1, -1, static_cast<i32>(0x80000001), 1, 3};
  // The ones fall on every index whose remainder by 8 is 0, 3 or 6, which gives 0, 3, 6, 8, 11,
  // 14, 16, 19 and 22: nine over the row and two among the first four.
  for (u32 i = 0; i < kWords; ++i) w[i] = kinds[i % std::size(kinds)];
  const struct {
    const char* what;
    u32 row;
    u64 n;
    u64 count;
  } cases[] = {
      {"all 23 of row 1", 1, 23, 9}, {"the first 4 of row 2", 2, 4, 2}, {"the first 1 of row 0", 0, 1, 1},
      {"n = 0", 1, 0, 0},            {"n = -3: signed", 1, sx(0xFFFFFFFD), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kCount, setup(
                                                                [&k, &w](EeContext& c) {
                                                                  write_row(k.row, w);
                                                                  c.gpr[a0].lo = k.row;
                                                                  c.gpr[a1].lo = k.n;
                                                                },
                                                                {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count);
    EXPECT_EQ(o.cycles, count_cycles(static_cast<i32>(k.n)));
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.count);
    EXPECT_EQ(o.ctx.lo.lo, 0x5Cu * k.row);
    // After a positive count t0 holds n and a3 points just past the last word read. With no pass
    // made, a3 is still the row's base and v1 and a0 keep the factors of the address computation.
    if (static_cast<i64>(k.n) > 0) {
      EXPECT_EQ(o.ctx.gpr[t0].lo, k.n);
      EXPECT_EQ(o.ctx.gpr[a3].lo, row_at(k.row) + 4 * k.n);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0u) << "t0 < n of the last pass";
    } else {
      EXPECT_EQ(o.ctx.gpr[a3].lo, row_at(k.row));
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x5Cu);
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x5Cu * k.row);
    }
    EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1, a2, a3, t0}));
  }
}

// ---- 0x3C1078 the partner rule ---------------------------------------------------------------------------

TEST_F(AvailabilityRows, ThePartnerFromTheLastMatchingPairIsMarkedZeroOnRowZeroAndThreeElsewhere) {
  // Entry 3's partners in table order: 7 (pair 0), 11 (pair 2), 12 (pair 3,
  // side 1), 20 (pair 5, side 1).
  const struct {
    const char* what;
    u32 row;
    u64 e;
    std::vector<std::pair<u32, i32>> set;  // row words that differ from 1
    i32 marked;                            // the partner marked, or -1
  } cases[] = {
      {"all partners drawable on row 1: the last pair's, 20", 1, 3, {{3, 0}}, 20},
      {"the same on row 0: 20 drawn", 0, 3, {{3, 0}}, 20},
      {"the same on row 2", 2, 3, {{3, 0}}, 20},
      {"20 cooling at 2: 12 from pair 3", 1, 3, {{3, 0}, {20, 2}}, 12},
      {"20 drawn, 12 at 0x80000001: 11", 1, 3, {{3, 0}, {20, 0}, {12, static_cast<i32>(0x80000001)}}, 11},
      {"only 7 drawable: the first pair's", 0, 3, {{3, 0}, {20, 0}, {12, 3}, {11, -1}}, 7},
      {"no partner drawable: nothing", 1, 3, {{3, 0}, {20, 0}, {12, 0}, {11, 0}, {7, 0x7FFFFFFF}}, -1},
      {"7 from side 1 of pair 0 and 9 from side 0 of pair 1: 9", 1, 7, {{7, 0}}, 9},
      {"7 with 9 gone: 3", 2, 7, {{7, 0}, {9, 2}}, 3},
      {"an entry in no pair", 1, 4, {{4, 0}}, -1},
      {"5, its own partner, still 1", 1, 5, {}, 5},
      {"5 drawn: nothing", 0, 5, {{5, 0}}, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Every partner starts drawable, so each case names just the words that take one out of the
    // running. Peeling them off from the last pair backwards walks the choice for entry 3 from 20
    // to 12, 11, 7 and finally none.
    Row w = all(1);
    for (const auto& [i, v] : k.set) w[i] = v;
    const harness::Outcome o = harness::checked_run(kPartner, setup(
                                                                  [&k, &w](EeContext& c) {
                                                                    write_pairs(kPairSet);
                                                                    write_row(k.row, w);
                                                                    c.gpr[a0].lo = k.row;
                                                                    c.gpr[a1].lo = k.e;
                                                                    // Marks in both halves of LO and HI. The
                                                                    // multiplication for the row offset replaces the low
                                                                    // halves, so the upper ones coming back unchanged
                                                                    // shows that the second multiply pipeline was not
                                                                    // used.
                                                                    c.lo.lo = 0x1111111122222222ull;
                                                                    c.hi.lo = 0x3333333344444444ull;
                                                                    c.lo.hi = 0x5555555566666666ull;
                                                                    c.hi.hi = 0x7777777788888888ull;
                                                                  },
                                                                  row_span(k.row)));
    Row want = w;
    // A 3 is lowered by later cool-down steps to 2 and then 1, so elsewhere the partner is
    // drawable again after two steps. On row 0 it gets 0, which the cool-down does not raise, so
    // it stays out until a reload.
    if (k.marked >= 0) want[static_cast<u32>(k.marked)] = k.row == 0 ? 0 : 3;
    EXPECT_EQ(read_row(k.row), want);
    // Ties the model to the partner written out by hand in the table, since the charges and the
    // longer cases below rely on the model alone.
    EXPECT_EQ(model::partner(w, kPairSet, static_cast<i32>(k.e)), k.marked) << "the rule as stated";
    EXPECT_EQ(o.cycles, partner_cycles(w, kPairSet, static_cast<i32>(k.e), k.row));
    // t2 carries the choice through the loop and starts at -1, so it ends as the last match or as
    // a sign-extended -1 when there was none.
    EXPECT_EQ(o.ctx.gpr[t2].lo, sx(static_cast<u32>(k.marked)));
    EXPECT_EQ(o.ctx.gpr[t6].lo, k.row);
    EXPECT_EQ(o.ctx.gpr[t4].lo, 0x5Cu * k.row);
    EXPECT_EQ(o.ctx.lo.lo, 0x5Cu * k.row) << "the product in LO";
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.lo.hi, 0x5555555566666666ull) << "LO1 and HI1 kept";
    EXPECT_EQ(o.ctx.hi.hi, 0x7777777788888888ull);
    EXPECT_EQ(o.ctx.gpr[t5].lo, kPairs);
    EXPECT_EQ(o.ctx.gpr[t7].lo, kRows);
    EXPECT_EQ(o.ctx.gpr[t3].lo, 6u);
    // 0x28 is 5 * 8, the value both registers have on the sixth and last pass over the pairs.
    EXPECT_EQ(o.ctx.gpr[t0].lo, 0x28u);
    EXPECT_EQ(o.ctx.gpr[t1].lo, 0x28u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 2u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, sx(0xFFFFFFFF));
    // Without a partner the routine returns straight after the loop, so v1 still holds the number
    // of pairs and a1 the entry. With one, v1 is the address of the word marked, and a1 holds the
    // 3 stored there, or on row 0, where zero is stored, still the entry.
    if (k.marked < 0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 6u);
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.e);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, kRows);
      EXPECT_EQ(o.ctx.gpr[v1].lo, row_at(k.row) + 4 * static_cast<u32>(k.marked));
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.row == 0 ? k.e : 3u);
      if (k.row != 0) {
        EXPECT_EQ(o.ctx.gpr[a0].lo, 0x5Cu * k.row);
      }
    }
    EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7}));
  }
}

// A partner of entry 0 is still a partner: the sign test of the choice at 0.
TEST_F(AvailabilityRows, APartnerOfEntryZeroIsMarked) {
  // The last pair now offers 0 for entry 3, and as the last match it wins over 7, 11 and 12. A
  // choice tested for being above zero instead of not negative would mark nothing here.
  const Pairs pairs = {{{3, 7}, {7, 9}, {3, 11}, {12, 3}, {5, 5}, {3, 0}}};
  for (const u32 row : {0u, 1u}) {
    SCOPED_TRACE(row);
    Row w = all(1);
    w[3] = 0;
    const harness::Outcome o = harness::checked_run(kPartner, setup(
                                                                  [&](EeContext& c) {
                                                                    write_pairs(pairs);
                                                                    write_row(row, w);
                                                                    c.gpr[a0].lo = row;
                                                                    c.gpr[a1].lo = 3;
                                                                  },
                                                                  row_span(row)));
    Row want = w;
    want[0] = row == 0 ? 0 : 3;
    EXPECT_EQ(read_row(row), want);
    EXPECT_EQ(model::partner(w, pairs, 3), 0) << "the rule as stated";
    EXPECT_EQ(o.cycles, partner_cycles(w, pairs, 3, row));
    EXPECT_EQ(o.ctx.gpr[t2].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, row_at(row));
  }
}

// The row is a signed index: row -1 is the row below row 0, its product
// by 0x5C signed in LO and HI.
TEST_F(AvailabilityRows, ARowOfMinusOneIsTheRowBelow) {
  // As a 32-bit value this is -1, though the register receives it without sign extension. In
  // row_at the product wraps modulo 2^32 and gives the address 0x5C below row 0.
  const u32 below = 0xFFFFFFFFu;
  // -1 * 0x5C is -92: LO holds 0xFFFFFFA4 sign-extended to 64 bits, and HI the upper half of the
  // product, all ones.
  const u64 lo = sx(0xFFFFFFA4u), hi = ~u64{0};
  {
    SCOPED_TRACE("the reload, k = 5");
    Row now = all(1), def{};
    // Entry 7 is cooling and must survive the reload, entry 9 is negative and must be replaced;
    // entry 5, named by k, ends at 0.
    now[7] = 3, now[9] = -1;
    for (u32 i = 0; i < kWords; ++i) def[i] = static_cast<i32>(0x200 + 3 * i);
    const harness::Outcome o = harness::checked_run(kReload, setup(
                                                                 [&](EeContext& c) {
                                                                   write_row(below, now);
                                                                   write_default(below, def);
                                                                   c.gpr[a0].lo = below;
                                                                   c.gpr[a1].lo = 5;
                                                                 },
                                                                 row_span(below)));
    EXPECT_EQ(read_row(below), model::reload(now, def, 5));
    EXPECT_EQ(o.ctx.gpr[v0].lo, row_at(below) + 20);
    EXPECT_EQ(o.ctx.gpr[a3].lo, lo);
    EXPECT_EQ(o.ctx.lo.lo, lo);
    EXPECT_EQ(o.ctx.hi.lo, hi);
  }
  {
    SCOPED_TRACE("the cool-down");
    const harness::Outcome o =
        harness::checked_run(kCool, setup([&](EeContext& c) { write_row(below, all(5)), c.gpr[a0].lo = below; },
                                          row_span(below)));
    EXPECT_EQ(read_row(below), all(4));
    EXPECT_EQ(o.ctx.lo.lo, lo);
    EXPECT_EQ(o.ctx.hi.lo, hi);
  }
  {
    SCOPED_TRACE("the count");
    Row w = all(1);
    // Among the first five words only entry 0 is not 1, which makes the count 4. Entry 5 is a 1
    // just past the end and would raise it to 5 if the loop ran one pass too far.
    w[0] = 0, w[5] = 1;
    const harness::Outcome o = harness::checked_run(kCount, setup(
                                                                [&](EeContext& c) {
                                                                  write_row(below, w);
                                                                  c.gpr[a0].lo = below;
                                                                  c.gpr[a1].lo = 5;
                                                                },
                                                                row_span(below)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 4u);
    EXPECT_EQ(o.ctx.lo.lo, lo);
    EXPECT_EQ(o.ctx.hi.lo, hi);
  }
  {
    SCOPED_TRACE("the partner rule");
    Row w = all(1);
    w[3] = 0;
    const harness::Outcome o = harness::checked_run(kPartner, setup(
                                                                  [&](EeContext& c) {
                                                                    write_pairs(kPairSet);
                                                                    write_row(below, w);
                                                                    c.gpr[a0].lo = below;
                                                                    c.gpr[a1].lo = 3;
                                                                  },
                                                                  row_span(below)));
    Row want = w;
    // Row -1 is not row 0, so the partner cools at 3 instead of being drawn.
    want[20] = 3;
    EXPECT_EQ(read_row(below), want);
    EXPECT_EQ(o.ctx.gpr[t4].lo, lo);
    EXPECT_EQ(o.ctx.lo.lo, lo);
    EXPECT_EQ(o.ctx.hi.lo, hi);
  }
}

// ---- 0x3C1160 the cool-down step -------------------------------------------------------------------------

TEST_F(AvailabilityRows, TheCoolDownLowersOnlyTheWordsOfTwoAndMore) {
  Row w{};
  // Both sides of the threshold are present: 2 is the smallest word lowered, 1 and 0 stay, and the
  // negative words stay because the comparison is signed. Lowering 0x80000000 would wrap to the
  // largest positive value.
  const i32 kinds[] = {0, 1, 2, 3, 0x7FFFFFFF, -1, static_cast<i32>(0x80000000), 100, -2};
  for (u32 i = 0; i < kWords; ++i) w[i] = kinds[i % std::size(kinds)];
  for (u32 row : {0u, 1u, 3u}) {
    SCOPED_TRACE(row);
    const harness::Outcome o = harness::checked_run(kCool, setup(
                                                               [row, &w](EeContext& c) {
                                                                 write_row(row, w);
                                                                 c.gpr[a0].lo = row;
                                                               },
                                                               row_span(row)));
    Row want = w;
    for (u32 i = 0; i < kWords; ++i)
      if (i % 9 == 2 || i % 9 == 3 || i % 9 == 4 || i % 9 == 7) want[i] -= 1;
    EXPECT_EQ(read_row(row), want);
    EXPECT_EQ(model::cool(w), want);
    EXPECT_EQ(o.cycles, cool_cycles(w));
    EXPECT_EQ(o.ctx.gpr[t0].lo, 23u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5Cu) << "4 t0";
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, row_at(row) + 88);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x5Cu * row);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kRows);
    EXPECT_TRUE(kept_but(o.ctx, {v0, v1, a0, a1, a2, a3, t0}));
  }
}

// ---- 0x3C11B0 one draw and 0x3C1238 --------------------------------------------------------------------

TEST_F(AvailabilityRows, ADrawTakesTheScriptedIndexOfTheDrawableEntriesClearsItAndAppliesThePartner) {
  Row w = all(0);
  // The random index counts along this list of ones and not along the row: 0 names entry 1, 1
  // names entry 3, 2 names entry 7 and 6 names entry 22. The cooling 11 is also a partner of 3,
  // but not a candidate.
  for (u32 i : {1u, 3u, 7u, 9u, 12u, 20u, 22u}) w[i] = 1;
  w[11] = 2;
  const struct {
    const char* what;
    u32 row;
    u64 q;
    i32 drawn;
  } cases[] = {
      {"index 0 on row 1", 1, 0, 1},
      {"index 1 on row 1: 3, whose partner 20 cools", 1, 1, 3},
      {"index 1 on row 0: 3, whose partner 20 is drawn", 0, 1, 3},
      {"the last index on row 2", 2, 6, 22},
      {"index 2: 7 with its partner 9", 1, 2, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k, &w](EeContext& c) {
          write_pairs(kPairSet);
          write_row(k.row, w);
          answer_random({k.q});
          c.gpr[a0].lo = k.row;
        },
        row_span(k.row));
    const harness::Outcome o = harness::checked_run(kDraw, s);
    Row want = w;
    // model::draw returns the entry and changes want in the same call, so this line must come
    // before want is compared with the row.
    EXPECT_EQ(model::draw(want, kPairSet, k.row, static_cast<u32>(k.q)), k.drawn);
    EXPECT_EQ(read_row(k.row), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.drawn));
    EXPECT_EQ(random_counts(o), std::vector<u64>{7});
    // draw_cycles applies the draw to the row it is given, so it needs a fresh copy: want has
    // already been drawn from. For index 0 on row 1 the total is 33 + 172 for the list + 170 for
    // the partner rule = 375.
    Row model_row = w;
    EXPECT_EQ(o.cycles, draw_cycles(model_row, kPairSet, k.row, static_cast<u32>(k.q)));
    EXPECT_EQ(harness::own_cycles(kDraw, 0x3C11B0, 0x3C1238, s).own, 14u + 2 + 10 + 7);
    // The list takes up to 23 words, 0x5C bytes, from the bottom of the frame, well short of the
    // first save at +0x90.
    expect_three_saves(o, kSp - 0xD0, 0x90);
    // The list made on the frame: the seven drawable entries in order.
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd32(kSp - 0xD0 + 4 * i), model::drawable(w)[i]) << "list word " << i;
  }
}

TEST_F(AvailabilityRows, TheDrawsCallsLeaveTheirReturnAddresses) {
  Row w = all(1);
  const harness::Setup s = setup(
      [&w](EeContext& c) {
        write_pairs(kPairSet);
        write_row(1, w);
        answer_random({4});
        c.gpr[a0].lo = 1;
      },
      row_span(1));
  (void)harness::checked_run(kDraw, s);
  (void)return_addresses::watched_run(kDraw, {kList, kPartner}, s);
  // With all words 1, index 4 is entry 4, which then goes to the partner rule with row 1. The
  // second argument logged for 0x3800D8 is not one the draw sets: it is the list's output pointer,
  // left 23 words past the start of the frame.
  const std::vector<Call> want = {{kList, 0x3C11E8, row_at(1), kSp - 0xD0},
                                  {kRandom, 0x3C11F0, 23, kSp - 0xD0 + 4 * 23},
                                  {kPartner, 0x3C1218, 1, 4}};
  EXPECT_EQ(return_addresses::log(), want);
}

// Entered at 0x3C1200 the draw takes the entry from s0 and the row from a0
// and s2 as the code before it left them: no list, no random index.
TEST_F(AvailabilityRows, TheDrawEnteredAtItsStoreTakesTheEntryInS0) {
  Row w = all(1);
  // Entry 22 is 0 and is the one the planted list names, so a draw that went back to the list
  // would return 22 and leave the entry in s0 uncleared.
  w[5] = 2, w[22] = 0;
  const struct {
    const char* what;
    u32 row;
    u32 e;
    i32 marked;
  } cases[] = {
      {"row 1, entry 3: its partner 20 cools at 3", 1, 3, 20},
      {"row 0, entry 7: its partner 9 drawn", 0, 7, 9},
      {"row 2, entry 4 in no pair", 2, 4, -1},
  };
  constexpr u32 kFrame = kSp - 0xD0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k, &w](EeContext& c) {
          write_pairs(kPairSet);
          write_row(k.row, w);
          // A list on the frame that names another entry, and the saves.
          for (u32 i = 0; i < kWords; ++i) wr32(kFrame + 4 * i, 22);
          // The epilogue restores s0, s1, s2 and ra from these places. The values differ from the
          // register marks, so the checks at the end can tell a restore from the frame from a
          // register that was never touched.
          wr64(kFrame + 0x90, 0x5A0), wr64(kFrame + 0xA0, 0x5A1), wr64(kFrame + 0xB0, 0x5A2);
          wr64(kFrame + 0xC0, 0x1000);
          // The code before this entry has already lowered sp, so the frame has to be in place;
          // the return then adds 0xD0 and leaves kSp.
          c.gpr[sp].lo = kFrame;
          c.gpr[a0].lo = k.row;
          c.gpr[s0].lo = k.e;
          c.gpr[s1].lo = kRows;
          // s2 is the byte offset of the row, 0x5C per row, which together with the base in s1
          // gives the address of the word to clear. a0 still carries the row number for the
          // partner rule.
          c.gpr[s2].lo = kRowBytes * k.row;
          c.gpr[v0].lo = 8;
        },
        row_span(k.row));
    const harness::Outcome o = harness::checked_run(0x3C1200, s);
    Row cleared = w;
    cleared[k.e] = 0;
    Row want = cleared;
    if (k.marked >= 0) want[static_cast<u32>(k.marked)] = k.row == 0 ? 0 : 3;
    EXPECT_EQ(read_row(k.row), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.e);
    EXPECT_TRUE(random_counts(o).empty());
    // Of the 10 cycles between the random index and the partner rule in a whole draw, 6 fall after
    // this entry; the 7 of the epilogue are unchanged.
    EXPECT_EQ(o.cycles, 6 + partner_cycles(cleared, kPairSet, static_cast<i32>(k.e), k.row) + 7);
    EXPECT_EQ(harness::own_cycles(0x3C1200, 0x3C11B0, 0x3C1238, s).own, 6u + 7);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5A0u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5A1u);
    EXPECT_EQ(o.ctx.gpr[s2].lo, 0x5A2u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// With no 1 in the row the index is 0 and the list's first word, which the
// draw never wrote, names the entry cleared: here a 6 left on the stack.
TEST_F(AvailabilityRows, ADrawFromAnEmptyRowTakesTheUnwrittenFirstListWord) {
  Row w = all(0);
  // Entry 6 is cooling, not drawable, yet it is cleared, because the draw does not look at the
  // word's value before it stores 0. It stands in no pair, so entry 8 and the rest stay as they
  // were.
  w[6] = 3, w[8] = 2;
  const harness::Outcome o = harness::checked_run(kDraw, setup(
                                                             [&w](EeContext& c) {
                                                               write_pairs(kPairSet);
                                                               write_row(1, w);
                                                               // Planted where the list's first word will lie. The
                                                               // list writes nothing for a row without a 1, so the
                                                               // value is still there when the draw reads it.
                                                               wr32(kSp - 0xD0, 6);
                                                               answer_random({0});
                                                               c.gpr[a0].lo = 1;
                                                             },
                                                             row_span(1)));
  EXPECT_EQ(random_counts(o), std::vector<u64>{0});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 6u);
  Row want = w;
  want[6] = 0;
  EXPECT_EQ(read_row(1), want);
}

TEST_F(AvailabilityRows, TheEmptyRoutineReturnsAtOnce) {
  const harness::Outcome o = harness::checked_run(kEmpty, setup([](EeContext&) {}, {}));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(kept_but(o.ctx, {}));
  EXPECT_TRUE(o.stores.empty());
}

// ---- 0x3C1240 the lineup draws -------------------------------------------------------------------------

TEST_F(AvailabilityRows, TheLineupTakesSixDrawsOfRowZeroEachFollowedByACoolDownThenSixAndFourteen) {
  // Row 0's default: few drawable entries and cooling ones that become
  // drawable between the draws; row 0's words before the run differ.
  Row def = all(0);
  for (u32 i : {3u, 7u, 9u, 12u, 20u}) def[i] = 1;
  // Entries 5 and 14 become drawable after one cool-down, 11 after two and 0 after three, while 22
  // stays cooling throughout. With the first index each time the six draws take 3, 5, 7, 0, 11 and
  // 12, from 5, 5, 5, 4, 3 and 2 candidates.
  def[5] = 2, def[11] = 3, def[14] = 2, def[0] = 4, def[22] = 0x7FFFFFFF;
  const struct {
    const char* what;
    std::vector<u64> q;
  } cases[] = {
      {"the first index each time", {0, 0, 0, 0, 0, 0}},
      {"the last index each time", {99, 99, 99, 99, 99, 99}},
      {"indices in between", {1, 0, 2, 1, 0, 0}},
  };
  // 99: the last index of that draw.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The rule as stated, with the count each draw hands to 0x3800D8.
    Row w = def;
    std::vector<u64> counts;
    std::vector<i32> drawn;
    std::vector<u64> answers;
    // The full reset costs the same 267 for any previous row. The 9, 3 and 12 are the lineup's own
    // cycles outside its loop, and the 12 added per draw those inside it.
    u64 cycles = 9 + reload_cycles(all(0x33), 23) + 3 + 12;
    for (u64 q : k.q) {
      counts.push_back(model::drawable(w).size());
      // Turns 99 into the last valid index. The size is unsigned, so an empty row would wrap here
      // instead of giving an index; the three scripts leave at least one candidate before each
      // draw.
      q = std::min<u64>(q, counts.back() - 1);
      answers.push_back(q);
      cycles += 2 + 3 + 7;
      // Must be read before draw_cycles, which clears the entry in w. The cool-down's charge is
      // then taken from the row after the draw but before it cools, the state the routine meets.
      const i32 e = model::drawable(w)[q];
      cycles += draw_cycles(w, kPairSet, 0, static_cast<u32>(q));
      drawn.push_back(e);
      cycles += cool_cycles(w);
      w = model::cool(w);
    }
    // The spans allow one byte in every five, from +4 to +39, so a store of a halfword or a word
    // at any of these places would go beyond them.
    const harness::Setup s = setup(
        [&answers, &def](EeContext&) {
          write_pairs(kPairSet);
          write_row(0, all(0x33));
          write_default(0, def);
          answer_random(answers);
        },
        row_span(0) + Spans{{kLineup + 4, 1}, {kLineup + 9, 1}, {kLineup + 14, 1}, {kLineup + 19, 1},
                            {kLineup + 24, 1}, {kLineup + 29, 1}, {kLineup + 34, 1}, {kLineup + 39, 1}});
    const harness::Outcome o = harness::checked_run(kLineupDraws, s);
    EXPECT_EQ(random_counts(o), counts);
    EXPECT_EQ(read_row(0), w);
    for (u32 a = kLineup; a < kLineup + kLineupBytes; ++a) {
      const u32 off = a - kLineup;
      u32 want = 0x40 + off;
      // Draw i lands at offset 5i + 4, so the six draws fill +4, +9, +14, +19, +24 and +29. The
      // next two places, +0x22 and +0x27, get the fixed values 6 and 14.
      if (off % 5 == 4 && off / 5 < 6) want = static_cast<u8>(drawn[off / 5]);
      if (off == 0x22) want = 6;
      if (off == 0x27) want = 14;
      EXPECT_EQ(*ram(a), want) << "byte +" << off;
    }
    EXPECT_EQ(o.cycles, cycles);
    // 9 + 3 + 6 * 12 + 12 = 96 cycles of its own, free of the reload, the draws and the
    // cool-downs.
    EXPECT_EQ(harness::own_cycles(kLineupDraws, 0x3C1240, 0x3C12D0, s).own, 9u + 3 + 6 * (2 + 3 + 7) + 12);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 6u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kLineup);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 14u);
    expect_three_saves(o, kSp - 0x40, 0x00);
  }
}

TEST_F(AvailabilityRows, TheLineupsCallsLeaveTheirReturnAddresses) {
  Row def = all(1);
  // Index 0 each time takes entries 1 to 6 in order. Entry 3 also takes its partner 20, so the
  // counts are 22, 21, 20, 18, 17 and 16; no word is 2 or more, so the cool-downs change nothing.
  def[0] = 0;
  const harness::Setup s = setup(
      [&def](EeContext&) {
        write_pairs(kPairSet);
        write_row(0, all(0x33));
        write_default(0, def);
        answer_random({0, 0, 0, 0, 0, 0});
      },
      row_span(0) + Spans{{kLineup, kLineupBytes}});
  (void)harness::checked_run(kLineupDraws, s);
  (void)return_addresses::watched_run(kLineupDraws, {kReload, kDraw, kCool}, s);
  // Each draw hands the count of drawable entries to 0x3800D8: 22 at first,
  // then less the entry drawn and the partner it took.
  Row w = def;
  std::vector<Call> want = {{kReload, 0x3C1264, 0, 23}};
  // The zeros in the last field are not expectations: the loop below compares target, return
  // address and first argument, and the second argument is checked for the reload alone.
  for (u32 i = 0; i < 6; ++i) {
    want.push_back({kDraw, 0x3C1278, 0, 0});
    want.push_back({kRandom, 0x3C11F0, model::drawable(w).size(), 0});
    want.push_back({kCool, 0x3C1284, 0, 0});
    model::draw(w, kPairSet, 0, 0);
    w = model::cool(w);
  }
  const std::vector<Call>& log = return_addresses::log();
  // An ASSERT, because the loop indexes want by the length of the log and would read past its end
  // if there were more calls.
  ASSERT_EQ(log.size(), want.size());
  for (u32 i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].target, want[i].target) << i;
    EXPECT_EQ(log[i].ra, want[i].ra) << i;
    EXPECT_EQ(log[i].a0, want[i].a0) << i;
  }
  EXPECT_EQ(log[0].a1, 23u) << "the full reset";
}

// ---- 0x3C12D0 row 1 -------------------------------------------------------------------------------------

TEST_F(AvailabilityRows, ModeOneResetsRowOneAndReturnsZeroWithoutADraw) {
  Row def{};
  // The defaults include cooling 2s and 3s, which the reset must copy as they are, without
  // lowering them: mode 1 runs no cool-down after the reload.
  for (u32 i = 0; i < kWords; ++i) def[i] = static_cast<i32>(i % 4);
  Row now = all(5);
  now[2] = 0, now[3] = 1;
  const harness::Outcome o = harness::checked_run(kRowOne, setup(
                                                               [&def, &now](EeContext& c) {
                                                                 write_row(1, now);
                                                                 write_default(1, def);
                                                                 c.gpr[a0].lo = 1;
                                                               },
                                                               row_span(1)));
  EXPECT_EQ(read_row(1), def) << "cooling words reset too";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(random_counts(o).empty());
  // The reload belongs to the same unit and so is not among the recorded stub calls; an empty list
  // shows that no other unit was called.
  EXPECT_EQ(call_targets(o), std::vector<u32>{});
  // 8 + 267 + 6 = 281, with the reload's charge independent of the words it replaces.
  EXPECT_EQ(o.cycles, 8 + reload_cycles(now, 23) + 6);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_TRUE(frame_holds(kSp - 0x20, {{0x00, harness::register_mark(s0)}, {0x10, 0x1000}}));
}

// Row 1 followed over draws in mode 0, 2 and -1 alike: each call draws the
// scripted index, lets the row cool and refills it when no 1 is left, the
// entry just drawn kept at 0; so the next draw never takes it again.
TEST_F(AvailabilityRows, RowOneIsDrawnEmptiedAndRefilledAcrossCalls) {
  // Four drawable entries by default, two of them partners (3 and 7), one
  // cooling at 2, and 9 drawable only through the refill.
  Row def = all(0);
  for (u32 i : {3u, 7u, 9u, 20u}) def[i] = 1;
  def[12] = 2;
  // Any mode other than 1 draws, so 0, 2, 3, -1 and 0x100 are mixed in along the way. None of them
  // should change the sequence.
  const u64 modes[] = {0, 2, sx(0xFFFFFFFF), 0x100, 0, 2, 0, 0, 3, 0, 0, 0};
  const u64 q[] = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0};
  Row w = def;
  i32 last = -1;
  u32 refills = 0;
  for (u32 call = 0; call < std::size(q); ++call) {
    SCOPED_TRACE(call);
    // w is moved on to the expected result before the routine runs, so the row to start from must
    // be kept aside here.
    const Row before = w;
    const u64 n = model::drawable(w).size();
    // Also guards the modulo in the next statement, which would divide by zero for a row without a
    // candidate.
    ASSERT_GT(n, 0u) << "the refill always leaves a candidate";
    const u64 qq = q[call] % n;
    // One of the 2s is not the routine's own: it pays for the call of the empty routine after the
    // draw. A refill adds another such 2 for the same call after the reload.
    u64 cycles = 7 + 3 + 2 + 2 + 3;
    const i32 e = model::drawable(w)[qq];
    EXPECT_NE(e, last) << "never the entry drawn last";
    cycles += draw_cycles(w, kPairSet, 1, static_cast<u32>(qq));
    cycles += cool_cycles(w);
    w = model::cool(w);
    cycles += count_cycles(23);
    // The test comes after the cool-down, as in the routine. Call 4 draws 20, the last 1, and the
    // refill gives 3, 7, 9 and 12 their defaults while 20 stays at 0; call 8 does the same around
    // entry 12.
    const bool refill = model::drawable(w).empty();
    if (refill) {
      cycles += 5 + reload_cycles(w, static_cast<u32>(e)) + 2 + 2 + 5;
      w = model::reload(w, def, static_cast<u32>(e));
      ++refills;
    } else {
      cycles += 6;
    }
    last = e;
    const harness::Setup s = setup(
        [&before, &def, call, &modes, qq](EeContext& c) {
          write_pairs(kPairSet);
          write_row(1, before);
          write_default(1, def);
          answer_random({qq});
          c.gpr[a0].lo = modes[call];
        },
        row_span(1));
    const harness::Outcome o = harness::checked_run(kRowOne, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(e));
    EXPECT_EQ(read_row(1), w);
    EXPECT_EQ(random_counts(o), std::vector<u64>{n});
    EXPECT_EQ(o.cycles, cycles);
    // Without the two calls of the empty routine the sums are 27 with a refill and 21 without.
    EXPECT_EQ(harness::own_cycles(kRowOne, 0x3C12D0, 0x3C1350, s).own,
              refill ? 7u + 3 + 2 + 3 + 5 + 2 + 5 : 7u + 3 + 2 + 3 + 6);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (refill) {
      EXPECT_EQ(w[static_cast<u32>(e)], 0) << "the entry drawn stays out of the refill";
    }
  }
  EXPECT_EQ(refills, 2u) << "the script empties the row twice";
}

// One call each: the count is taken after the cool-down, so a 2 that cools
// to 1 spares the refill; a refill keeps every word still at 2 or more as the
// cool-down left it, the entry just drawn at 0, and gives the rest their
// default. Modes that only look like 1 draw.
TEST_F(AvailabilityRows, RowOneRefillsOnlyWhenNoOneIsLeftAfterTheCoolDown) {
  Row def{};
  // Defaults of 0, 1 and 2 across the row, with the four entries the case follows set to 1, so
  // that a word kept from before the refill can be told from one reloaded.
  for (u32 i = 0; i < kWords; ++i) def[i] = static_cast<i32>(i % 3);
  def[4] = 1, def[8] = 1, def[15] = 1, def[16] = 1;
  Row last = all(0);
  // Entry 4 is the only 1, so index 0 must draw it. Entries 8 and 15 are cooling and outlive a
  // refill, while the negative 11 and 12 count as below two and are replaced by their defaults.
  last[4] = 1, last[8] = 3, last[15] = 0x7FFFFFFF, last[11] = -1, last[12] = static_cast<i32>(0x80000000);
  Row spared = last;
  // The single difference between the two rows: 16 cools from 2 to 1 in time for the count, which
  // then finds one entry and skips the refill.
  spared[16] = 2;
  const struct {
    const char* what;
    u64 mode;
    Row before;
    bool refill;
  } cases[] = {
      {"the last 1 drawn: refilled around the cooling words", 0, last, true},
      {"the same in mode 0x101", 0x101, last, true},
      {"a 2 cools to 1: no refill", sx(0x80000001), spared, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k, &def](EeContext& c) {
          write_pairs(kPairSet);
          write_row(1, k.before);
          write_default(1, def);
          answer_random({0});
          c.gpr[a0].lo = k.mode;
        },
        row_span(1));
    const harness::Outcome o = harness::checked_run(kRowOne, s);
    Row w = k.before;
    // The call of draw_cycles also applies the draw to w, so the charge of the cool-down in the
    // next statement is already that of the row after the draw.
    u64 cycles = 7 + 3 + 2 + 2 + 3 + draw_cycles(w, kPairSet, 1, 0);
    cycles += cool_cycles(w) + count_cycles(23);
    w = model::cool(w);
    if (k.refill) {
      cycles += 5 + reload_cycles(w, 4) + 2 + 2 + 5;
      w = model::reload(w, def, 4);
    } else {
      cycles += 6;
    }
    // Written out: entry 4 (in no pair) drawn, 3 and 0x7FFFFFFF cooled and,
    // in a refill, kept, every other word there its default.
    Row want = k.refill ? def : k.before;
    // Holds with and without a refill: 4 is cleared by the draw and again by the reload's k, and
    // the two cooling words lost one each. Only the words around them depend on whether the
    // defaults came in.
    want[4] = 0, want[8] = 2, want[15] = 0x7FFFFFFE;
    if (!k.refill) want[16] = 1;
    EXPECT_EQ(read_row(1), want);
    EXPECT_EQ(w, want) << "the rule as stated";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 4u);
    EXPECT_EQ(random_counts(o), std::vector<u64>{1});
    EXPECT_EQ(o.cycles, cycles);
  }
}

TEST_F(AvailabilityRows, RowOnesCallsLeaveTheirReturnAddresses) {
  Row def = all(0);
  // A single drawable entry, so the draw empties the row and the longest path runs: draw,
  // cool-down, count and refill, with the empty routine called after the draw and after the
  // refill.
  def[4] = 1;
  const struct {
    const char* what;
    u64 mode;
    std::vector<Call> calls;
  } cases[] = {
      {"mode 1", 1, {{kReload, 0x3C12F0, 1, 23}}},
      {"a draw that empties the row",
       0,
       {{kDraw, 0x3C1300, 1, 0},
        {kList, 0x3C11E8, row_at(1), 0},
        {kRandom, 0x3C11F0, 1, 0},
        {kPartner, 0x3C1218, 1, 4},
        {kEmpty, 0x3C130C, 1, 4},
        {kCool, 0x3C1314, 1, 0},
        {kCount, 0x3C1320, 1, 23},
        {kReload, 0x3C1334, 1, 4},
        {kEmpty, 0x3C133C, 1, 0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&def, &k](EeContext& c) {
          write_pairs(kPairSet);
          write_row(1, def);
          write_default(1, def);
          answer_random({0});
          c.gpr[a0].lo = k.mode;
        },
        row_span(1));
    (void)harness::checked_run(kRowOne, s);
    (void)return_addresses::watched_run(kRowOne, {kReload, kDraw, kList, kPartner, kEmpty, kCool, kCount}, s);
    std::vector<Call> log = return_addresses::log();
    // The log may open with the entry into the routine under test itself; that record is dropped
    // so that the rest lines up with the calls listed.
    if (!log.empty() && log.front().target == kRowOne) log.erase(log.begin());
    // The a1 of the calls that take none is whatever the one before left.
    std::vector<Call> want = k.calls;
    ASSERT_EQ(log.size(), want.size());
    for (u32 i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].target, want[i].target) << i;
      EXPECT_EQ(log[i].ra, want[i].ra) << i;
      EXPECT_EQ(log[i].a0, want[i].a0) << i;
      if (want[i].target == kReload || want[i].target == kCount || want[i].target == kPartner) {
        EXPECT_EQ(log[i].a1, want[i].a1) << i;
      }
    }
  }
}

// ---- budget checks and the entry sweep ----------------------------------------------------------------

// With every check leaving, each backward branch taken leaves once; a leave
// inside a callee also unwinds its caller, which the dispatcher resumes at
// its return point once the callee returns.
TEST_F(AvailabilityRows, EachTakenCheckLeavesOnce) {
  const struct {
    const char* what;
    u32 start;
    u64 a0v, a1v, a2v;
    // The number of times the dispatcher must enter code: one for the start, one per backward
    // branch taken, and one per return into a caller that was unwound. The draw reaches 36, or 35
    // without a return into a caller of its own, so the lineup comes to 1 + 23 + 6 * 59 + 5 = 383.
    u64 dispatches;
  } cases[] = {
      {"the reload: 22 backward branches", kReload, 1, 23, 0, 1 + 22},
      {"the list of 23: 22", kList, kSource, kDest, 23, 1 + 22},
      {"the list of 1: none", kList, kSource, kDest, 1, 1},
      {"the count of 23: 22", kCount, 1, 23, 0, 1 + 22},
      {"the partner: 6 side loops and 5 pair loops", kPartner, 1, 3, 0, 1 + 6 + 5},
      {"the cool-down: 22", kCool, 1, 0, 0, 1 + 22},
      {"a draw: the list's 22 and the partner's 11, each callee back into the draw", kDraw, 1, 0, 0,
       1 + 22 + 1 + 11 + 1},
      // The reload back into the lineup, then six times a draw (36 as above
      // and its own return into the lineup) and a cool-down (22 + 1), and the
      // lineup's own loop 5 times.
      {"the lineup draws", kLineupDraws, 0, 0, 0, 1 + (22 + 1) + 6 * ((22 + 1 + 11 + 1 + 1) + (22 + 1)) + 5},
      {"row 1 in mode 1: the reload back", kRowOne, 1, 0, 0, 1 + 22 + 1},
      {"row 1 drawn: the draw, the cool-down and the count, each back", kRowOne, 0, 0, 0,
       1 + (22 + 1 + 11 + 1 + 1) + (22 + 1) + (22 + 1)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k](EeContext& c) {
          write_pairs(kPairSet);
          for (u32 r = 0; r < 2; ++r) {
            // With every word 1, row 1 still has candidates after its draw, so the drawn case has
            // no refill and no reload to count. The empty routine has no backward branch and adds
            // nothing.
            write_row(r, all(1));
            write_default(r, all(1));
          }
          for (u32 i = 0; i < 23; ++i) wr32(kSource + 4 * i, i & 1);
          answer_random({0});
          c.gpr[a0].lo = k.a0v;
          c.gpr[a1].lo = k.a1v;
          c.gpr[a2].lo = k.a2v;
        },
        Spans{{kRows, 2 * kRowBytes}, {kDest, 4 * 24}, {kLineup, kLineupBytes}});
    expect_checks_leave(k.start, s, k.dispatches);
  }
}

TEST_F(AvailabilityRows, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C0F48, 0x3C1350}});
  // The entries of these routines are numbered 72 to 101 without a gap, 30 in all; the list
  // returned carries one more element in front of them, hence the subtraction.
  EXPECT_EQ(mine.size() - 1, 30u);
  EXPECT_EQ(mine[1], 72u);
  EXPECT_EQ(mine.back(), 101u);
  const harness::Setup s{
      .init =
          [](EeContext& c) {
            // This setup does not go through setup(), so it has to reset the scripted answers
            // itself before each entry.
            answers_in_turn::forget();
            answers_in_turn::answers[kRandom] = {{0, 0}};
            write_pairs(kPairSet);
            for (u32 r = 0; r < 3; ++r) {
              write_row(r, all(1));
              write_default(r, all(1));
            }
            for (u32 i = 0; i < 23; ++i) wr32(kSource + 4 * i, 1);
            const u32 at = harness::sweep_address();
            // Entered in the middle, a routine takes sp as the bottom of its already opened frame,
            // so here the frame lies upwards from kSp and not below it.
            c.gpr[sp].lo = kSp;
            c.gpr[gp].lo = kGp;
            // The routines' bases as their heads leave them.
            c.gpr[a0].lo = 1, c.gpr[a1].lo = 5, c.gpr[a2].lo = 23, c.gpr[a3].lo = 0x5C;
            c.gpr[t0].lo = kRows, c.gpr[t1].lo = 1, c.gpr[t2].lo = 23, c.gpr[t3].lo = kDefaults;
            c.gpr[t4].lo = 0x1FB0000, c.gpr[t5].lo = kPairs, c.gpr[t6].lo = 1, c.gpr[t7].lo = kRows;
            c.gpr[v0].lo = 0, c.gpr[v1].lo = 0;
            c.gpr[s0].lo = 5, c.gpr[s1].lo = kRows, c.gpr[s2].lo = 0x5C;
            // The adjustments below are for entries inside loops, where the same registers hold
            // other things than the general values above: a running index that must start at 0, a
            // pointer to the current word, or the 1 to compare with. Each makes the loop begin as
            // if on its first pass.
            if (at == 0x3C0F70) c.gpr[a2].lo = 0;
            if (at == 0x3C1000) c.gpr[a0].lo = kSource, c.gpr[a1].lo = kDest, c.gpr[t0].lo = 1;
            if (at == 0x3C1050) c.gpr[a3].lo = row_at(1), c.gpr[t0].lo = 0, c.gpr[a2].lo = 0;
            if (at == 0x3C10A0) c.gpr[t0].lo = 0;
            if (at == 0x3C10B0) c.gpr[t1].lo = 0, c.gpr[a2].lo = 0, c.gpr[a3].lo = 1, c.gpr[t3].lo = 1;
            if (at == 0x3C1178) c.gpr[a0].lo = 0x5C, c.gpr[v1].lo = kRows, c.gpr[t0].lo = 0;
            // Anywhere in the lineup, s1 is its pass counter and s2 the byte the next draw is
            // stored to, the first being +4.
            if (at >= 0x3C1240 && at < 0x3C12D0) c.gpr[s1].lo = 0, c.gpr[s2].lo = kLineup + 4;
            // The list word a draw entered past its list reads, and the
            // saved ra of each frame.
            wr32(kSp, 5);
            // The saved ra lies at +0xC0 in the draw's frame, +0x30 in the lineup's and +0x10 in
            // row 1's. Writing 0x1000 to all three lets a return from any of them end the run.
            for (u32 off : {0xC0u, 0x30u, 0x10u}) wr64(kSp + off, 0x1000);
          },
      .max_dispatches = 10000,
      .writes = Spans{{kRows, 3 * kRowBytes}, {kDest, 4 * 24}, {kLineup, kLineupBytes}},
      .frame = 0xD0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
