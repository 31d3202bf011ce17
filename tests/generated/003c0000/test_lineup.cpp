// The variant check 0x3C0210 and the lineup generation 0x3C02D8 of unit
// 0x3C0000 (with the harness probes). Unit 0x380000 is this test's
// stand-in, answering the random range 0x3800D8 call by call; unit 0x3AC000
// runs real (the byte-array copy 0x3AD9A8, the count 0x3ADA68 and the
// variant-4 test 0x3AE608). The item tables, candidate rows, fallback list,
// pair table and jump table are game data: fixtures (lineup_fixtures.h);
// what the runs must give comes from the host model of lineup_model.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/00380000/e_00380000.h"
#include "tests/generated/003c0000/lineup_fixtures.h"
#include "tests/generated/003c0000/lineup_model.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(00380000)

namespace {

using namespace unit_test;
using guest_ram::ram;
using guest_ram::rd32;
using guest_ram::wr32;
using lineup_fixtures::Tables;
using L = kit::UnitInfo<0x3C0000>;
namespace lf = lineup_fixtures;
namespace lm = lineup_model;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kCheck = 0x3C0210, kLineup = 0x3C02D8, kRandom = 0x3800D8;
constexpr u32 kFrame = kSp - 0x620;  // the lineup's frame

// Items 0-33 with tables whose neighbouring fields differ: availability
// bytes with the sign bit, byte-table values 0, 1 and 0x80, halfwords -1
// and with bit 15 set, rows and pairs with 34 and with equal items.
Tables base_tables() {
  Tables t;
  for (int i = 0; i < lf::kItems; ++i) {
    t.avail[i] = i == 5 || i == 22 ? 0 : (i == 9 || i == 17 ? 0x80 : 1);
    t.bytes[i] = static_cast<i8>(i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 0x80));
    for (int h = 0; h < 8; ++h) t.variants[i][h] = static_cast<u16>(0x7000 + 16 * i + h);
    t.variants[i][2] = i % 4 == 0 ? 0xFFFF : static_cast<u16>(0x100 + i);
    t.variants[i][3] = i % 5 == 0 ? 0xFFFF : static_cast<u16>(0x8000 | i);
    t.variants[i][4] = i % 3 == 0 ? 0xFFFF : static_cast<u16>(i % 2 ? 0x8000 + i : 0x200 + i);
    t.candidates[i] = {(i + 3) % 33, (i + 7) % 33, i % 7 == 0 ? 34 : (i + 11) % 33};
  }
  t.variants[26][4] = 0xFFFF;  // 0x3AE608 asks unit 0x3BC000 for item 26 otherwise
  t.fallback = {2, 4, 6, 8};
  for (int n = 0; n < lf::kPairCount; ++n) {
    u8 c1 = static_cast<u8>(n % 33), c2 = static_cast<u8>((7 * n + 5) % 33);
    if (n % 19 == 0) c1 = 34;
    if (n % 23 == 0) c2 = 34;
    if (n % 17 == 0) c2 = c1;
    t.pairs[n] = {c1, static_cast<u8>(0xE0 + n % 16), c2, static_cast<u8>(0xC0 + n % 8), static_cast<u8>(0x90 + n % 5)};
  }
  t.jumps = {lm::kCaseZero, lm::kCaseOne, lm::kCaseOne, lm::kCaseUp, lm::kCaseDown, lm::kCaseZero};
  return t;
}

// The lineup records' bytes before a run: each a mark of its own, so that
// byte +4 shows it is left and every other byte that it is written.
constexpr u8 lineup_mark(int k) { return static_cast<u8>(0xA0 + k); }

class Lineup : public answers_in_turn::Test {
 protected:
  void SetUp() override {
    answers_in_turn::Test::SetUp();
    answers_in_turn::observe = &return_addresses::observe;
  }
  return_addresses::CallsOut calls_out_;
};

struct Ran {
  harness::Outcome o;
  std::array<u8, 40> records{};
  u64 own = 0;  // what the lineup's own code charged
};

// One checked run of the lineup for `side` over the tables, with the panel
// items p0/p1 for that side (the other side's words hold other items) and
// the random answers in turn; `more` runs last in the set-up.
Ran run_lineup(const Tables& t, int side, i32 p0, i32 p1, const std::vector<u64>& answers,
               std::function<void(EeContext&)> more = {}) {
  std::vector<answers_in_turn::Answer> a;
  for (u64 v : answers) a.push_back({v, 0});
  answers_in_turn::answers[kRandom] = a;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [&t, side, p0, p1, more](EeContext& c) {
                                         return_addresses::rerun();
                                         lf::write_tables(t);
                                         lf::write_panel_items(side, p0, p1);
                                         lf::write_panel_items(1 - side, 1, 2);
                                         wr32(lf::panel_item_at(side, 0) + 4, 0x11111111);  // beside the item
                                         for (int k = 0; k < 40; ++k) *ram(lf::kLineup + k) = lineup_mark(k);
                                         c.gpr[a0].lo = static_cast<u64>(side);
                                         if (more) more(c);
                                       }),
                   .writes = {{lf::kLineup, 40}}};
  Ran r;
  r.own = harness::own_cycles(kLineup, kLineup, 0x3C0CD0, s).own;
  r.o = harness::checked_run(kLineup, s);
  for (int k = 0; k < 40; ++k) r.records[k] = *ram(lf::kLineup + k);
  return r;
}

// Every byte of the eight records against the model's, byte +4 kept.
void expect_records(const Ran& r, const lm::Result& want) {
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(r.records[5 * i + b], want.records[i][b]) << "record " << i << " byte " << b;
    EXPECT_EQ(r.records[5 * i + 4], lineup_mark(5 * i + 4)) << "record " << i << " byte 4";
  }
}

// The random draws in order: their range and the return point of each.
void expect_draws(const lm::Result& want) {
  const auto& log = return_addresses::log();
  ASSERT_EQ(log.size(), want.draws.size());
  for (std::size_t k = 0; k < log.size(); ++k) {
    EXPECT_EQ(log[k].target, kRandom) << k;
    EXPECT_EQ(log[k].a0, want.draws[k]) << "draw " << k;
    EXPECT_EQ(log[k].ra, want.draw_returns[k]) << "draw " << k;
  }
}

// The frame's arrays the run left: the fixed picks, R, C and the purged pairs.
void expect_frame(const lm::Result& want) {
  EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x3A0)), want.picks[0]);
  EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x3A4)), want.picks[1]);
  EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x560)), want.r);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x120 + 4 * k)), want.c[k]) << "C " << k;
  for (std::size_t n = 0; n < want.pairs.size(); ++n) {
    EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x140 + 8 * n)), want.pairs[n][0]) << "pair " << n;
    EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x144 + 8 * n)), want.pairs[n][1]) << "pair " << n;
  }
}

void expect_saved_registers(const harness::Outcome& o) {
  for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u})
    EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "r" << r;
  EXPECT_EQ(o.ctx.gpr[28].lo, kGp);
  EXPECT_EQ(o.ctx.gpr[29].lo, kSp);
}

// 27 answers: R, the pair, ten items of five records, fourteen variants and
// record 7's.
const std::vector<u64> kAnswersA = {2, 3, 4, 0, 7, 1, 12, 2, 5, 9, 3, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 1};
const std::vector<u64> kAnswersB = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0};
const std::vector<u64> kAnswersC = {0, 9, 14, 13, 1, 11, 6, 6, 10, 2, 2, 3, 3, 2, 2, 3, 3, 2, 2, 3, 3, 2, 2, 3, 3, 1, 1};

struct Row {
  const char* name;
  int side;
  i32 p0, p1;
  std::vector<u64> answers;
  std::function<void(Tables&)> tweak = {};
};

// ---- 0x3C02D8 against the model ------------------------------------------------------------------------

TEST_F(Lineup, RecordsDrawsAndFrameFollowTheDescription) {
  const std::vector<Row> rows = {
      {"side 0", 0, 3, 8, kAnswersA},
      {"side 1", 1, 12, 25, kAnswersA},
      {"the last record draws the pair, high draws", 0, 4, 10, kAnswersB},
      {"the first record draws the pair, variants 2 and 3", 1, 6, 31, kAnswersC},
      {"record 3 draws the pair: no restore", 0, 3, 8, {3, 1, 4, 0, 7, 1, 12, 2, 5, 9, 3, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 1}},
      {"item 29 not initially available: no draw for record 7", 0, 3, 8, kAnswersA,
       [](Tables& t) { t.avail[29] = 0; }},
      {"item 29 at 0x80 is available", 0, 3, 8, kAnswersA, [](Tables& t) { t.avail[29] = 0x80; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tables t = base_tables();
    if (row.tweak) row.tweak(t);
    const lm::Result want = lm::lineup(t, row.p0, row.p1, row.answers);
    ASSERT_TRUE(want.in_range);
    ASSERT_TRUE(want.in_range);
    const Ran r = run_lineup(t, row.side, row.p0, row.p1, row.answers);
    expect_records(r, want);
    expect_draws(want);
    expect_frame(want);
    expect_saved_registers(r.o);
    EXPECT_EQ(r.own, want.cycles);
  }
}

// Record 7 is always (33, 33); its variants are 0x3800D8(2) and 0 while item
// 29 is initially available, else 0 and 0.
TEST_F(Lineup, RecordSevenIsThePairOfThirtyThrees) {
  for (const u8 avail29 : {u8{1}, u8{0}}) {
    Tables t = base_tables();
    t.avail[29] = avail29;
    std::vector<u64> answers = kAnswersA;
    answers.back() = 1;
    const Ran r = run_lineup(t, 0, 3, 8, answers);
    EXPECT_EQ(r.records[35], 33);
    EXPECT_EQ(r.records[36], 33);
    EXPECT_EQ(r.records[37], avail29 ? 1 : 0);
    EXPECT_EQ(r.records[38], 0);
    EXPECT_EQ(return_addresses::log().size(), avail29 ? 27u : 26u);
    if (avail29) {
      EXPECT_EQ(return_addresses::log().back().a0, 2u);
    }
  }
}

// Record 6: the first candidate of the panel item's row that L still has;
// 34 in the row goes straight to the fallback list; the fallback's first
// free item; with none free its last item all the same.
TEST_F(Lineup, RecordSixTakesTheCandidatesThenTheFallback) {
  struct Case {
    const char* name;
    std::array<i32, 3> row0, row1;
    std::array<u8, 4> fallback_free;  // availability of the fallback items 2, 4, 6, 8
    u8 pick0, pick1;
  };
  const std::vector<Case> cases = {
      {"first candidates", {10, 11, 12}, {13, 14, 16}, {1, 1, 1, 1}, 10, 13},
      // 5 and 22 are not available: the third candidate, then the second.
      {"later candidates", {5, 22, 12}, {22, 16, 18}, {1, 1, 1, 1}, 12, 16},
      // 34 first: the fallback even though 11 would be free.
      {"34 at the first place", {34, 11, 12}, {13, 34, 16}, {1, 1, 1, 1}, 2, 13},
      {"34 at the second place", {5, 34, 12}, {13, 14, 16}, {0, 1, 1, 1}, 4, 13},
      {"34 at the third place", {5, 22, 34}, {13, 14, 16}, {0, 0, 1, 1}, 6, 13},
      // The first pick takes the candidate the second row names first.
      {"the second row's candidate taken by the first", {10, 11, 12}, {10, 5, 16}, {1, 1, 1, 1}, 10, 16},
      {"none free: the fallback's first free", {5, 22, 5}, {22, 5, 22}, {0, 0, 1, 1}, 6, 8},
      {"nothing free: the last fallback item twice", {5, 22, 5}, {22, 5, 22}, {0, 0, 0, 0}, 8, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tables t = base_tables();
    t.candidates[3] = k.row0, t.candidates[7] = k.row1;
    for (int f = 0; f < 4; ++f) t.avail[t.fallback[f]] = k.fallback_free[f];
    const lm::Result want = lm::lineup(t, 3, 7, kAnswersA);
    ASSERT_TRUE(want.in_range);
    ASSERT_EQ(want.picks[0], k.pick0);
    ASSERT_EQ(want.picks[1], k.pick1);
    const Ran r = run_lineup(t, 0, 3, 7, kAnswersA);
    EXPECT_EQ(r.records[30], k.pick0);
    EXPECT_EQ(r.records[31], k.pick1);
    expect_records(r, want);
    expect_frame(want);
    EXPECT_EQ(r.own, want.cycles);
  }
}

// What the lineup records and the frame's L and L2 hold at the first draw
// (the record for the pair), taken by the observer of the random calls.
struct AtFirstDraw {
  bool seen = false;
  std::array<u8, 40> records{};
  std::array<u8, 34> l{}, l2{};
};
AtFirstDraw g_at_first_draw;

void snapshot_first_draw(EeContext& c, u32 target) {
  return_addresses::observe(c, target);
  if (target != kRandom || c.gpr[a0].lo != 6 || g_at_first_draw.seen) return;
  g_at_first_draw.seen = true;
  std::memcpy(g_at_first_draw.records.data(), ram(lf::kLineup), 40);
  std::memcpy(g_at_first_draw.l.data(), ram(kFrame), 34);
  std::memcpy(g_at_first_draw.l2.data(), ram(kFrame + 0x60), 34);
}

// Before the first draw: bytes +2 and +3 of records 0-6 hold 5 and nothing
// else of the records is written; L is the initial availability as it
// stands (0x80 too) without the panel items, 33 and the two picks, L2 the
// same with 14, 20, 29 and 15 still in it.
TEST_F(Lineup, BeforeTheDrawsTheVariantsAreFiveAndLHoldsTheFreeItems) {
  Tables t = base_tables();
  t.avail[14] = 0x80, t.avail[33] = 1;
  t.candidates[3] = {5, 12, 13}, t.candidates[8] = {14, 16, 18};  // the picks 12 and 14
  answers_in_turn::observe = &snapshot_first_draw;
  g_at_first_draw = {};
  const Ran r = run_lineup(t, 0, 3, 8, kAnswersA);
  answers_in_turn::observe = &return_addresses::observe;
  ASSERT_TRUE(g_at_first_draw.seen);
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 5; ++b) {
      const int k = 5 * i + b;
      EXPECT_EQ(g_at_first_draw.records[k], i < 7 && (b == 2 || b == 3) ? 5 : lineup_mark(k)) << "record " << i << " byte " << b;
    }
  std::array<u8, 34> l2{};
  for (int i = 0; i < lf::kItems; ++i) l2[i] = t.avail[i];
  for (int gone : {3, 8, 33, 12, 14}) l2[gone] = 0;
  std::array<u8, 34> l = l2;
  for (int held : {14, 20, 29, 15}) l[held] = 0;
  EXPECT_EQ(g_at_first_draw.l2, l2);
  EXPECT_EQ(g_at_first_draw.l, l);
  EXPECT_EQ(r.records[30], 12);
  EXPECT_EQ(r.records[31], 14);
}

// The purge removes every pair holding either drawn item in either place.
TEST_F(Lineup, PairsSharingAnItemWithTheDrawnPairLeave) {
  Tables t = base_tables();
  // Valid pairs in order: (10, 11) drawn; then pairs with 10 or 11 first or
  // second, and pairs without them.
  const std::vector<std::array<u8, 2>> pairs = {{10, 11}, {12, 13}, {11, 30}, {16, 10}, {18, 19},
                                                {10, 21}, {23, 11}, {24, 25}, {11, 10}, {26, 27}};
  for (int n = 0; n < lf::kPairCount; ++n) {
    const bool mine = n < static_cast<int>(pairs.size());
    t.pairs[n] = {mine ? pairs[n][0] : u8{34}, 0xEE, mine ? pairs[n][1] : u8{1}, 0xDD, 0xCC};
  }
  t.candidates[3] = {1, 2, 3}, t.candidates[8] = {2, 4, 6};  // the picks 1 and 2
  const Ran r = run_lineup(t, 0, 3, 8, kAnswersB);  // R = 5 and pair 0
  const lm::Result want = lm::lineup(t, 3, 8, kAnswersB);
  ASSERT_TRUE(want.in_range);
  const std::vector<std::array<i32, 2>> kept = {{12, 13}, {18, 19}, {24, 25}, {26, 27}};
  EXPECT_EQ(want.pairs, kept);
  EXPECT_EQ(r.records[25], 10);
  EXPECT_EQ(r.records[26], 11);
  expect_frame(want);
  expect_records(r, want);
  EXPECT_EQ(r.own, want.cycles);
  EXPECT_EQ(return_addresses::log()[1].a0, pairs.size());
}

// The second item's list loses the first item's partners in the pairs left
// after the purge, each pair in either place, while the count of L3 is 2 or
// more; with one item left the pair is passed over.
TEST_F(Lineup, PartnersOfTheFirstItemLeaveWhileTwoOrMoreRemain) {
  Tables t = base_tables();
  for (int i = 0; i < lf::kItems; ++i) t.avail[i] = 0;
  for (int i : {1, 2, 3, 4, 5, 6, 10, 11, 16, 17, 18, 19, 21, 22}) t.avail[i] = 1;
  t.candidates[30] = {1, 5, 5}, t.candidates[31] = {2, 5, 5};  // the picks 1 and 2
  for (auto& p : t.pairs) p = {34, 0xE1, 34, 0xC2, 0x93};
  t.pairs[0] = {10, 0xE1, 11, 0xC2, 0x93};  // drawn into record 5
  t.pairs[1] = {3, 0xE1, 4, 0xC2, 0x93};
  t.pairs[2] = {5, 0xE1, 3, 0xC2, 0x93};
  t.pairs[3] = {3, 0xE1, 6, 0xC2, 0x93};
  // Records 0-2 take the fillers 16-22 (draw 4 of lists that keep 3-6
  // first). Record 3 takes 3: L3 = {4, 5, 6}; (3, 4) takes 4 out with three
  // left, (5, 3) takes 5 out with two left, (3, 6) keeps 6 with one left: the
  // second item is 6 from a list of one. Record 4 takes 4 and then 5.
  std::vector<u64> answers = {5, 0, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0};
  answers.resize(answers.size() + 14, 0);
  const lm::Result want = lm::lineup(t, 30, 31, answers);
  ASSERT_TRUE(want.in_range);
  const Ran r = run_lineup(t, 0, 30, 31, answers);
  const std::vector<std::array<u8, 2>> items = {{16, 17}, {18, 19}, {21, 22}, {3, 6}, {4, 5}, {10, 11}, {1, 2}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r.records[5 * i], items[i][0]) << "record " << i;
    EXPECT_EQ(r.records[5 * i + 1], items[i][1]) << "record " << i;
  }
  const std::vector<u64> ranges = {6, 4, 10, 9, 8, 7, 6, 5, 4, 1, 2, 1};
  const auto& log = return_addresses::log();
  ASSERT_EQ(log.size(), ranges.size() + 14);
  for (std::size_t k = 0; k < ranges.size(); ++k) EXPECT_EQ(log[k].a0, ranges[k]) << "draw " << k;
  expect_records(r, want);
  expect_draws(want);
  EXPECT_EQ(r.own, want.cycles);
}

// Items 14, 20, 29 and 15 leave L before the pairs; record 3 takes back
// those that were available then, and only record 3.
TEST_F(Lineup, RecordThreeRestoresTheHeldBackItems) {
  Tables t = base_tables();
  t.avail[20] = 0;
  // All others unavailable but a few, so that the draws land on the held-back ones.
  for (int i = 0; i < lf::kItems; ++i)
    if (i != 14 && i != 15 && i != 29 && !(i >= 1 && i <= 4) && !(i >= 10 && i <= 13) && !(i >= 16 && i <= 19) &&
        i != 21 && i != 23 && i != 30 && i != 31 && i != 32)
      t.avail[i] = 0;
  t.candidates[30] = {1, 2, 3}, t.candidates[31] = {4, 10, 11};
  t.pairs[0] = {12, 0xEE, 13, 0xDD, 0xCC};
  // R = 5 takes the pair (12, 13); records 0-2 take (2, 3), (10, 11), (16,
  // 17); record 3's list is then 14, 15, 18, 19, 21, 23, 29, 32 with the
  // restored items first: it takes 14 and 15; record 4 takes 18 and 19.
  const std::vector<u64> answers = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  const lm::Result want = lm::lineup(t, 30, 31, answers);
  ASSERT_TRUE(want.in_range);
  const Ran r = run_lineup(t, 0, 30, 31, answers);
  expect_records(r, want);
  expect_draws(want);
  EXPECT_EQ(r.own, want.cycles);
  for (int rec : {0, 1, 2, 4, 5})
    for (int b = 0; b < 2; ++b)
      for (int held : {14, 15, 20, 29}) EXPECT_NE(r.records[5 * rec + b], held) << rec;
  EXPECT_EQ(r.records[15], 14);
  EXPECT_EQ(r.records[16], 15);
  EXPECT_EQ(r.records[20], 18);
  EXPECT_EQ(r.records[21], 19);
}

// Item 11: variant 2 whatever was drawn while either panel item is 0, else
// 1 beside item 7, 2 beside 0 or 13, the drawn one otherwise; the variant
// check may still lower it. Item 29 always takes 0.
TEST_F(Lineup, ItemElevenAndItemTwentyNineRules) {
  struct Case {
    const char* name;
    i32 p0, p1;
    i32 beside;  // record 6's second item, the pick from p1's row
    u64 drawn;   // the random variant of record 6's first item
    u8 want;
  };
  const std::vector<Case> cases = {
      {"panel item 0 in slot 0", 0, 8, 13, 0, 2},
      {"panel item 0 in slot 1", 8, 0, 7, 4, 2},
      {"beside 7", 3, 8, 7, 0, 1},
      {"beside 0", 3, 8, 0, 4, 2},
      {"beside 13", 3, 8, 13, 1, 2},
      {"beside 12: the drawn 1 stays", 3, 8, 12, 1, 1},
      {"beside 12: the drawn 3 stays", 3, 8, 12, 3, 3},
      {"beside 12: the drawn 4 is checked", 3, 8, 12, 4, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tables t = base_tables();
    t.bytes[11] = 1;
    t.variants[11][2] = 0x0123, t.variants[11][3] = 0x8011, t.variants[11][4] = 0xFFFF;
    t.candidates[k.p0] = {11, 12, 13};
    t.candidates[k.p1] = {k.beside, 16, 18};
    std::vector<u64> answers = kAnswersA;
    answers[12 + 12] = k.drawn;  // record 6, first item
    const lm::Result want = lm::lineup(t, k.p0, k.p1, answers);
    ASSERT_TRUE(want.in_range);
    ASSERT_EQ(want.records[6][0], 11);
    ASSERT_EQ(want.records[6][1], k.beside);
    ASSERT_EQ(want.records[6][2], k.want);
    const Ran r = run_lineup(t, 0, k.p0, k.p1, answers);
    EXPECT_EQ(r.records[32], k.want);
    expect_records(r, want);
    EXPECT_EQ(r.own, want.cycles);
  }
  // Item 29 in record 6: variant 0 whatever was drawn.
  Tables t = base_tables();
  t.candidates[3] = {29, 12, 13};
  std::vector<u64> answers = kAnswersA;
  answers[24] = 3;
  const Ran r = run_lineup(t, 0, 3, 8, answers);
  EXPECT_EQ(r.records[30], 29);
  EXPECT_EQ(r.records[32], 0);
  // Its kept 0 passes the variant test like any drawn 0 or 1.
  const lm::Result want = lm::lineup(t, 3, 8, answers);
  ASSERT_TRUE(want.in_range);
  ASSERT_EQ(want.records[6][0], 29);
  expect_records(r, want);
  EXPECT_EQ(r.own, want.cycles);
}

// The lineup records' bytes are written in the order of the steps: the
// variants 5 of records 0-6, the drawn pair into R, the items of the other
// records, records 6 and 7 (+0x24 before +0x23), the variants of records 0-6
// and record 7's: +0x25 then +0x26 after its draw, +0x26 then +0x25 without.
// The arrays on the stack lose the panel items and 33, and later 14, 20, 29
// and 15, in those orders.
TEST_F(Lineup, StoresFollowTheStatedOrder) {
  for (const u8 avail29 : {u8{1}, u8{0}}) {
    SCOPED_TRACE(avail29 ? "item 29 available" : "item 29 not available");
    Tables t = base_tables();
    t.avail[29] = avail29;
    const lm::Result want = lm::lineup(t, 3, 8, kAnswersA);
    ASSERT_TRUE(want.in_range);
    const Ran r = run_lineup(t, 0, 3, 8, kAnswersA);
    std::vector<u32> order;
    for (int i = 0; i < 7; ++i) order.insert(order.end(), {5u * i + 2, 5u * i + 3});
    order.insert(order.end(), {5u * want.r, 5u * want.r + 1});
    for (int i = 0; i < 6; ++i)
      if (i != want.r) order.insert(order.end(), {5u * i, 5u * i + 1});
    order.insert(order.end(), {0x1E, 0x1F, 0x24, 0x23});
    for (int i = 0; i < 7; ++i) order.insert(order.end(), {5u * i + 2, 5u * i + 3});
    if (avail29) order.insert(order.end(), {0x25, 0x26});
    else order.insert(order.end(), {0x26, 0x25});
    std::vector<u32> lineup_stores, stack_stores;
    for (const harness::Span& st : r.o.stores) {
      if (st.addr >= lf::kLineup && st.addr < lf::kLineup + 40) {
        EXPECT_EQ(st.size, 1u) << std::hex << st.addr;
        lineup_stores.push_back(st.addr - lf::kLineup);
      }
      if (st.addr >= kFrame && st.addr < kFrame + lf::kItems && st.size == 1) stack_stores.push_back(st.addr - kFrame);
    }
    EXPECT_EQ(lineup_stores, order);
    auto holds = [&stack_stores](const std::vector<u32>& run) {
      return std::search(stack_stores.begin(), stack_stores.end(), run.begin(), run.end()) != stack_stores.end();
    };
    EXPECT_TRUE(holds({3, 8, 33}));
    EXPECT_TRUE(holds({14, 20, 29, 15}));
  }
}

// Variants 2 and 3 stay only with their halfword not -1 and the item's byte
// non-zero; 4 only with its halfword not -1 and bit 15 clear; otherwise the
// variant check answers.
TEST_F(Lineup, DrawnVariantsAreCorrectedByTheItemTables) {
  struct Case {
    const char* name;
    u64 drawn;
    u16 h2, h3, h4;
    i8 byte;
    u8 want;
  };
  const std::vector<Case> cases = {
      {"0 stays", 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
      {"1 stays", 1, 0xFFFF, 0xFFFF, 0xFFFF, 0, 1},
      {"2 kept", 2, 0x8000, 0x0001, 0x0001, static_cast<i8>(0x80), 2},
      {"2 without its halfword: checked as 2 (case one)", 2, 0xFFFF, 0x0001, 0x0001, 1, 1},
      {"2 with byte 0: checked", 2, 0x0001, 0x0001, 0x0001, 0, 1},
      {"3 kept", 3, 0x0001, 0x7FFF, 0x0001, 1, 3},
      {"3 without its halfword: checked, 2 -1 gives 1", 3, 0xFFFF, 0xFFFF, 0x0001, 1, 1},
      {"3 without its halfword: checked gives 2", 3, 0x0005, 0xFFFF, 0x0001, 1, 2},
      {"3 with byte 0: checked gives 1", 3, 0x0005, 0x0001, 0x0001, 0, 1},
      {"4 kept", 4, 0x0001, 0x0001, 0x7FFF, 1, 4},
      {"4 with bit 15: checked gives 3", 4, 0x0001, 0x0001, 0x8000, 1, 3},
      {"4 without its halfword: checked gives 0", 4, 0x0001, 0xFFFF, 0xFFFF, 1, 0},
      {"4 with bit 15 and byte 0: checked gives 0", 4, 0x0001, 0x0001, 0x8001, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tables t = base_tables();
    t.candidates[3] = {12, 13, 14};  // record 6's first item 12
    t.variants[12][2] = k.h2, t.variants[12][3] = k.h3, t.variants[12][4] = k.h4;
    t.bytes[12] = k.byte;
    std::vector<u64> answers = kAnswersA;
    answers[24] = k.drawn;
    const lm::Result want = lm::lineup(t, 3, 8, answers);
    ASSERT_TRUE(want.in_range);
    ASSERT_EQ(want.records[6][2], k.want);
    const Ran r = run_lineup(t, 0, 3, 8, answers);
    EXPECT_EQ(r.records[32], k.want);
    expect_records(r, want);
    EXPECT_EQ(r.own, want.cycles);
  }
}

// With no valid pair the draw of 0x3800D8(0) answers 0 and the first pair
// word, which nothing wrote, is used as the pair: the run reads what the
// stack held there.
TEST_F(Lineup, AnEmptyPairListUsesTheUnwrittenFirstPair) {
  Tables t = base_tables();
  for (auto& p : t.pairs) p = {34, 1, 34, 2, 3};
  std::vector<u64> answers = kAnswersA;
  answers[1] = 0;
  const Ran r = run_lineup(t, 0, 3, 8, answers, [](EeContext&) {
    wr32(kFrame + 0x140, 12);
    wr32(kFrame + 0x144, 13);
  });
  EXPECT_EQ(return_addresses::log()[1].a0, 0u);
  const u32 rec = rd32(kFrame + 0x560);
  EXPECT_EQ(r.records[5 * rec], 12);
  EXPECT_EQ(r.records[5 * rec + 1], 13);
}

// An empty item list draws with 0x3800D8(0), answered 0, and takes the
// word list's first word, which this record's list did not write: the
// first word the last list left there.
TEST_F(Lineup, AnEmptyItemListUsesTheWordListsFirstWord) {
  Tables t = base_tables();
  for (int i = 0; i < lf::kItems; ++i) t.avail[i] = (i >= 1 && i <= 4) || i == 10 || i == 11 || i == 30 || i == 31;
  t.candidates[30] = {1, 5, 5}, t.candidates[31] = {2, 5, 5};  // the picks 1 and 2
  for (auto& p : t.pairs) p = {34, 1, 34, 2, 3};
  t.pairs[40] = {10, 0xEE, 11, 0xDD, 0xCC};
  // R = 5 takes (10, 11); record 0 takes 3 and then 4 from a list of one;
  // records 1-4 find L empty.
  std::vector<u64> answers(2 + 10 + 14, 0);
  answers[0] = 5;
  const Ran r = run_lineup(t, 0, 30, 31, answers);
  EXPECT_EQ(r.records[25], 10);
  EXPECT_EQ(r.records[26], 11);
  EXPECT_EQ(r.records[0], 3);
  EXPECT_EQ(r.records[1], 4);
  for (int rec = 1; rec <= 4; ++rec) {
    EXPECT_EQ(r.records[5 * rec], 4) << rec;
    EXPECT_EQ(r.records[5 * rec + 1], 4) << rec;
  }
  EXPECT_EQ(r.records[30], 1);
  EXPECT_EQ(r.records[31], 2);
  const auto& log = return_addresses::log();
  ASSERT_EQ(log.size(), answers.size());
  EXPECT_EQ(log[2].a0, 2u);
  EXPECT_EQ(log[3].a0, 1u);
  for (int k = 4; k < 12; ++k) EXPECT_EQ(log[k].a0, 0u) << k;
}

// ---- 0x3C0210 ----------------------------------------------------------------------------------------------

TEST_F(Lineup, VariantCheckCasesAndCharges) {
  struct Case {
    const char* name;
    u64 wanted;
    u32 jump;  // the table word for `wanted`
    u16 h2, h3;
    i8 byte;
    u64 v0;
    u64 cycles;
  };
  const std::vector<Case> cases = {
      {"6: no table read", 6, 0, 0x0001, 0x0001, 1, 0, 6},
      {"-1: no table read", sx(0xFFFFFFFF), 0, 0x0001, 0x0001, 1, 0, 6},
      {"0x3C023C halfword -1", 3, lm::kCaseUp, 0xFFFF, 0x0001, 1, 1, 24},
      {"0x3C023C byte 0x80", 3, lm::kCaseUp, 0x8000, 0xFFFF, static_cast<i8>(0x80), 2, 28},
      {"0x3C023C byte 0", 3, lm::kCaseUp, 0x7FFF, 0x0001, 0, 1, 30},
      {"0x3C0280 halfword -1", 4, lm::kCaseDown, 0x0001, 0xFFFF, 1, 0, 23},
      {"0x3C0280 byte 0", 4, lm::kCaseDown, 0xFFFF, 0x8000, 0, 0, 30},
      {"0x3C0280 byte 1", 4, lm::kCaseDown, 0xFFFF, 0xFFFE, 1, 3, 28},
      {"0x3C02C4", 5, lm::kCaseOne, 0xFFFF, 0xFFFF, 0, 1, 15},
      {"0x3C02CC", 0, lm::kCaseZero, 0x0001, 0x0001, 1, 0, 14},
  };
  constexpr i32 kItem = 21;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tables t = base_tables();
    // Every word a case that answers 1, but the one for `wanted`; the word
    // after the table (the candidate rows') also one.
    t.jumps = {lm::kCaseOne, lm::kCaseOne, lm::kCaseOne, lm::kCaseOne, lm::kCaseOne, lm::kCaseOne};
    if (k.wanted < 6) t.jumps[k.wanted] = k.jump;
    t.variants[kItem][2] = k.h2, t.variants[kItem][3] = k.h3;
    t.bytes[kItem] = k.byte;
    harness::Setup s{.init = from_marked(kSp, kGp, [&t, &k](EeContext& c) {
      lf::write_tables(t);
      wr32(lf::kCandidates, lm::kCaseOne);
      wr32(lf::kJumps - 4, lm::kCaseOne);
      c.gpr[a0].lo = kItem;
      c.gpr[a1].lo = k.wanted;
    })};
    const harness::Outcome o = harness::checked_run(kCheck, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a3].lo, u64{kItem});
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    if (k.wanted < 6) {
      EXPECT_EQ(k.v0, static_cast<u64>(lm::check(t, kItem, k.wanted)));
    }
  }
}

// A table word outside the routine leaves through the dispatcher: a word
// with no code reports the miss there.
TEST_F(Lineup, VariantCheckJumpsWhereTheTableSays) {
  Tables t = base_tables();
  t.jumps[2] = 0x3C0CC4;  // a word of the unit with no entry
  harness::Setup s{.init = from_marked(kSp, kGp, [&t](EeContext& c) {
    lf::write_tables(t);
    c.gpr[a0].lo = 4;
    c.gpr[a1].lo = 2;
  })};
  const harness::Outcome o = halting_run::run(kCheck, s, halting_run::missing_code(0x3C0CC4, 0x1000));
  EXPECT_FALSE(o.finished);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 4u);
  EXPECT_EQ(o.cycles, 11u);
}

// ---- entries -----------------------------------------------------------------------------------------------

TEST_F(Lineup, EveryEntryStartsAtItsLabel) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C0210, 0x3C0CD0}});
  ASSERT_EQ(mine.size(), 1u + 42u);
  const Tables t = base_tables();
  const harness::Setup s{.init =
                             [&t](EeContext& c) {
                               const u32 sp_value = kFrame;
                               zero_registers(c, sp_value, kGp);
                               lf::write_tables(t);
                               lf::write_panel_items(0, 0, 0);
                               std::memset(ram(sp_value), 0, 0x620);
                               wr32(sp_value + 0x568, sp_value + 0x90);
                               wr32(sp_value + 0x56C, sp_value + 0x560);
                               wr32(sp_value + 0x570, sp_value + 0x120);
                               wr32(sp_value + 0x574, sp_value + 0x140);
                               wr32(sp_value + 0x578, sp_value + 0x60);
                               guest_ram::wr64(sp_value + 0x610, 0x1000);
                               c.gpr[a0].lo = sp_value + 0x3B0;
                               const u32 at = harness::sweep_address();
                               // The copy's pointers for its pass; Q for the move.
                               if (at == 0x3C03E4 || at == 0x3C0404) c.gpr[v1].lo = lf::kCandidates;
                               c.gpr[t0].lo = lf::kCandidates + 0x180;
                               if (at == 0x3C0738) c.gpr[a1].lo = sp_value + 0x90;
                               c.gpr[s5].lo = sp_value + 0x144;
                               c.gpr[s0].lo = sp_value + 0x3B0;
                             },
                         .max_dispatches = 100000,
                         .writes = {{lf::kLineup, 40}},
                         .frame = 0x620};
  for (const std::string& f : harness::sweep_entries<L>(mine, s)) ADD_FAILURE() << f;
}

}  // namespace
