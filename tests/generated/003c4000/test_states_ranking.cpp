// The ranking screen's fill and state machine of unit 0x3C4000 with unit
// 0x3C0000 linked whole: the fill's jump runs the ranking 0x3C3150 for real
// (the copy, the pair swap and the sort), with 0x3ADDD8 of unit 0x3AC000
// answering the slot questions, and every frame runs through the screen
// drawing 0x3C3FB8 (its head in unit 0x3C0000, its body, the cards and the
// printer for real) to its return. A probe at the head's entry notes the
// block, selector and step it is handed; what the screen draws for that
// selector is summed up by the images asked, the card pieces and the
// prints. Units 0x3C8000 and 0x3CC000 and the other callees answer call by
// call. The block, the tables at 0x51F760 and 0x51F940, the panel records
// and the screen's data (text_fixture.h, screen_fixtures.h) are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/0035c000/e_0035c000.h"
#include "generated/units/00360000/e_00360000.h"
#include "generated/units/00398000/e_00398000.h"
#include "generated/units/003ac000/e_003ac000.h"
#include "generated/units/003bc000/e_003bc000.h"
#include "generated/units/003c8000/e_003c8000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c4000/screen_fixtures.h"
#include "tests/generated/003c4000/states_fixtures.h"
#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(00360000)
ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003bc000)
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace {

using namespace unit_test;
using namespace states_fixtures;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kFill = 0x3C42D8, kDraw = 0x3C44B0, kMachine = 0x3C45B0;
constexpr u32 kScreen = 0x3C3FB8, kLookup = 0x3CF230, kSlotOf = 0x3ADDD8, kSizeOf = 0x35D1C8, kPlace = 0x3CEA80;
constexpr u32 kImage = 0x3CD7E8, kPiece = 0x3CE418, kTail = 0x3CD918;
constexpr u32 kFlag = kGp - 0x628C, kCounter = kGp - 0x6290;

constexpr std::array<u32, 7> kTable = {kCaseSetUp, kCaseSetUp, kCaseFill, kCaseSteps,
                                       kCaseClear, kCaseCount, kCaseFinal};

class StatesRanking : public answers_in_turn::Watched {
 protected:
  void SetUp() override {
    answers_in_turn::Watched::SetUp();
    // 0x3CF230 answers the sum of its lookup words
    answers_in_turn::by_registers[kLookup] = [](EeContext& c) {
      return sx(static_cast<u32>(c.gpr[a0].lo + c.gpr[a1].lo));
    };
    // the prints of the screen's layouts
    text_fixture::chained() = kit::probe_hook;
    kit::probe_hook = &text_fixture::probe;
  }
  void TearDown() override {
    kit::probe_hook = text_fixture::chained();
    answers_in_turn::Watched::TearDown();
  }
  const return_addresses::Watch watch_{{}};
};

struct Words {
  u32 result, key, b, c;
};

struct RankCase {
  const char* what;
  std::array<u32, 4> present;  // 1 or 0: the ranking's pair swap asks for 1
  std::array<i32, 4> r;
  std::array<u64, 2> slot;  // 0x3ADDD8's answer for each side
  std::array<Words, 4> first;  // after the fill and the swap; a result 0xFFFFFFFF: the mark
  std::array<u32, 4> sorted_key;
  std::array<u32, 4> from;  // the fill's entry each sorted entry took its B and C from
  u64 fill_cycles;
};

constexpr u32 kKept = 0xFFFFFFFFu;

const RankCase kRankCases[] = {
    {"entry 1 absent, side 1 swapped",
     {1, 0, 1, 1},
     {9, 0, 5, 0},
     {1, 1},
     {Words{9, 0x7B, b_of(9), c_of(9)}, Words{kKept, key_of(9), b_of(9), c_of(9)},
      Words{5, key_of(5), b_of(0), c_of(0)}, Words{0, key_of(0), b_of(5), c_of(5)}},
     {0x7B, key_of(0), key_of(5), key_of(9)},
     {0, 3, 2, 1},
     26 + 46 + 35 + 46 + 46 + 13},
    {"equal keys: the later one becomes 0x7B", {1, 1, 1, 1}, {2, 2, 1, 3}, {0, 0},
     {Words{2, key_of(2), b_of(2), c_of(2)}, Words{2, key_of(2), b_of(2), c_of(2)},
      Words{1, key_of(1), b_of(1), c_of(1)}, Words{3, key_of(3), b_of(3), c_of(3)}},
     {key_of(1), 0x7B, key_of(2), key_of(3)},
     {2, 1, 0, 3},
     26 + 4 * 46 + 13},
    {"a special entry sorts first, side 0 swapped", {1, 1, 1, 0}, {4, 6, 0x21, 0}, {1, 1},
     {Words{4, key_of(4), b_of(6), c_of(6)}, Words{6, key_of(6), b_of(4), c_of(4)},
      Words{0x21, 0x32, 0x191, 0x192}, Words{kKept, key_of(0x21), b_of(0x21), c_of(0x21)}},
     {0x32, key_of(4), key_of(6), key_of(0x21)},
     {2, 0, 1, 3},
     26 + 3 * 46 + 42 + 13},
};

// The B and C each fill entry held before the swap.
std::array<std::pair<u32, u32>, 4> before_swap(const RankCase& k) {
  std::array<std::pair<u32, u32>, 4> bc{};
  for (u32 i = 0; i < 4; ++i) bc[i] = {k.first[i].b, k.first[i].c};
  for (u32 side = 0; side < 2; ++side) {
    if (k.slot[side] && k.present[2 * side] && k.present[2 * side + 1]) std::swap(bc[2 * side], bc[2 * side + 1]);
  }
  return bc;
}

// The screen's data for every frame: mode byte 1 takes the table's second
// case (three prints), the counter 7 its second argument 8, the switches off.
const screen_fixtures::Screen kScreenData{.mode = 1, .counter = 7};
constexpr u32 kLayoutFormats[] = {0x51F700, 0x51F6D0, 0x51F6E0};

harness::Setup rank_setup(const RankCase& k, u32 start_state = 0, bool machine = false, u32 step = 0x0A5A0005) {
  return {.init = from_marked(kSp, kGp,
                              [&k, start_state, machine, step](EeContext& c) {
                                return_addresses::rerun();
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                marked_areas::fill(kBlockArea);
                                if (machine) {
                                  // before the entries: its word past the layout table is their first
                                  text_fixture::TextTest::clear();
                                  screen_fixtures::write_screen_data(kScreenData);
                                }
                                write_entries();
                                write_states(kTable);
                                std::array<Lookup, 4> l{};
                                for (u32 i = 0; i < 4; ++i) l[i] = lookup_of(i, k.r[i], k.present[i]);
                                write_lookups(l);
                                if (machine) {
                                  // the first set the cards draw, as the fill leaves it
                                  for (u32 i = 0; i < 4; ++i) {
                                    set_word(kKey, i, k.first[i].key);
                                    set_word(kB, i, k.first[i].b);
                                    set_word(kC, i, k.first[i].c);
                                  }
                                  set_word(kState, 0, start_state);
                                  set_word(kStep, 0, step);
                                  wr32(kCounter, 0x51);
                                }
                                c.gpr[a0].lo = kBlock;
                              }),
          .memory = {{ram(kBlockArea.at), kBlockArea.size}},
          .max_dispatches = 1000000,
          .writes = harness::Spans{{kBlock, kSize + 16}, {kCounter, 4}} + text_fixture::text_writes()};
}

void expect_ranked(const RankCase& k, marked_areas::Image& im) {
  const auto bc = before_swap(k);
  for (u32 i = 0; i < 4; ++i) {
    const Words& w = k.first[i];
    im.put32(field(kResult, i), w.result == kKept ? mark_word(field(kResult, i)) : w.result);
    im.put32(field(kKey, i), w.key);
    im.put32(field(kB, i), w.b);
    im.put32(field(kC, i), w.c);
    im.put32(field(kSortedKey, i), k.sorted_key[i]);
    im.put32(field(kSortedB, i), bc[k.from[i]].first);
    im.put32(field(kSortedC, i), bc[k.from[i]].second);
  }
}

TEST_F(StatesRanking, TheFillsJumpRanksTheFirstSet) {
  for (const RankCase& k : kRankCases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::by_registers[kSlotOf] = [&k](EeContext& c) { return k.slot[c.gpr[a0].lo & 1]; };
    const harness::Setup s = rank_setup(k);
    const harness::Outcome o = harness::checked_run(kFill, s);
    marked_areas::Image im;
    expect_ranked(k, im);
    im.expect(std::array{kBlockArea});
    std::vector<u32> targets, ras;
    for (const return_addresses::Call& call : return_addresses::log()) {
      targets.push_back(call.target);
      ras.push_back(call.ra);
    }
    std::vector<u32> want_targets, want_ras;
    for (u32 i = 0; i < 4; ++i)
      if (k.present[i]) {
        want_targets.push_back(kLookup);
        want_ras.push_back(0x3C440C);
      }
    for (u32 side = 0; side < 2; ++side) {
      want_targets.push_back(kSlotOf);
      want_ras.push_back(0x3C3218);
    }
    EXPECT_EQ(targets, want_targets);
    EXPECT_EQ(ras, want_ras);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "the ranking's result";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kFill, kFill, kDraw, s).own, k.fill_cycles);
  }
}

// What the screen draws after its head: the images 0x3CD7E8 is asked for,
// the pieces 0x3CE418 draws, the formats printed, and the last call.
struct Drawn {
  std::vector<u64> images;
  std::size_t pieces = 0;
  std::vector<u32> formats;
  u32 last = 0;  // 0: no call at all
};

Drawn drawn_after_head(const harness::Outcome& o) {
  Drawn d;
  for (std::size_t i = first_at::calls(); i < o.calls.size(); ++i) {
    const harness::StubCall& call = o.calls[i];
    if (call.target == kImage) d.images.push_back(call.a[1]);
    if (call.target == kPiece) ++d.pieces;
    d.last = call.target;
  }
  for (const text_fixture::Print& p : text_fixture::prints()) d.formats.push_back(p.r[0]);
  return d;
}

// What a selector draws over a first set with no key 0x32: a small card of
// nine pieces for each entry not 0x7B; selector 3 the layout's prints too.
Drawn drawn_for(u64 selector, const RankCase& k) {
  Drawn d;
  if (selector != 2 && selector != 3) return d;
  d.images = {0xF5, 0xF6};
  for (u32 i = 0; i < 4; ++i)
    if (k.first[i].key != 0x7B) {
      // B and C loaded as words
      d.images.insert(d.images.end(), {sx(k.first[i].b), sx(k.first[i].c)});
      d.pieces += 9;
    }
  if (selector == 3) d.formats.assign(std::begin(kLayoutFormats), std::end(kLayoutFormats));
  d.last = kTail;
  return d;
}

void expect_drawn(const Drawn& got, const Drawn& want) {
  EXPECT_EQ(got.images, want.images);
  EXPECT_EQ(got.pieces, want.pieces);
  EXPECT_EQ(got.formats, want.formats);
  EXPECT_EQ(got.last, want.last) << "the screen's tail jump ends the frame";
}

// Every frame runs to its return through the screen: the head is handed the
// block, the frame's selector and the step counter, and draws only for
// selectors 2 and 3; 1 comes back only once the final case ran.
TEST_F(StatesRanking, EveryFrameRunsTheScreenWithItsSelector) {
  const RankCase& k = kRankCases[0];
  ASSERT_EQ(k.first[0].key, 0x7Bu);
  answers_in_turn::by_registers[kSlotOf] = [&k](EeContext& c) { return k.slot[c.gpr[a0].lo & 1]; };
  answers_in_turn::by_registers[kSizeOf] = [](EeContext& c) { return sx(static_cast<u32>(c.gpr[a0].lo) + 0x10); };
  const struct {
    u32 state, step_before;
    u64 selector, step;
    u32 state_after;
    u64 result;
  } cases[] = {
      {7, 5, 0, 5, 7, 0},      {0xFFFFFFFFu, 0x0A5A0005, 0, 0x0A5A0005, 0xFFFFFFFFu, 0},
      {0, 5, 1, 5, 1, 0},      {2, 5, 1, 0, 3, 0},
      {3, 5, 2, 6, 3, 0},      {3, 9, 3, 10, 4, 0},
      {4, 10, 3, 10, 5, 0},    {5, 10, 0, 10, 6, 0},
      {6, 10, 0, 10, 6, 1},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(testing::Message() << "state " << f.state << ", step " << f.step_before);
    const first_at::Watch head(kScreen);
    const harness::Setup s = rank_setup(k, f.state, true, f.step_before);
    const harness::Outcome o = harness::checked_run(kMachine, s);
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(first_at::ctx().gpr[a0].lo, kBlock);
    EXPECT_EQ(first_at::ctx().gpr[a1].lo, f.selector);
    EXPECT_EQ(first_at::ctx().gpr[a2].lo, f.step);
    EXPECT_EQ(first_at::ctx().gpr[ra].lo, 0x3C47F4u);
    EXPECT_EQ(first_at::ctx().gpr[sp].lo, kSp - 0xA0) << "the machine's frame made";
    expect_drawn(drawn_after_head(o), drawn_for(f.selector, k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, f.result);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp})
      EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "register " << r;
    EXPECT_EQ(word_at(kState), f.state_after);
    EXPECT_EQ(word_at(kStep), f.step);
  }
}

// The fill case without the flag: the sorted set the real ranking leaves is
// the one summed and drawn; the screen is handed selector 1 and the cleared
// step, and draws nothing.
TEST_F(StatesRanking, TheFillCaseSumsAndDrawsTheRankedSet) {
  const RankCase& k = kRankCases[2];
  constexpr u32 kBaseValue = 0x6E3600;
  answers_in_turn::by_registers[kSlotOf] = [&k](EeContext& c) { return k.slot[c.gpr[a0].lo & 1]; };
  answers_in_turn::answers[0x3639E0] = {{kBaseValue, 0}};
  const auto size_of = [](u64 id) { return sx(static_cast<u32>(id) * 2 + 1); };
  answers_in_turn::by_registers[kSizeOf] = [size_of](EeContext& c) { return size_of(c.gpr[a0].lo); };
  const first_at::Watch head(kScreen);
  harness::Setup s = rank_setup(k, 2, true);
  const harness::Outcome o = harness::checked_run(kMachine, s);
  marked_areas::Image im;
  expect_ranked(k, im);
  im.put32(field(kState), 3);
  im.put32(field(kStep), 0);
  im.put32(field(kBase), kBaseValue);
  const u32 first = static_cast<u32>(size_of(3));
  im.put32(field(kFirstSize), first);
  u32 run = kBaseValue + first;
  std::vector<u64> placed;  // a0, a1, a2 of each sorted entry's 0x3CEA80
  for (u32 i = 0; i < 4; ++i) {
    const u32 key = k.sorted_key[i];
    ASSERT_NE(key, 0x7Bu);
    const u32 size = static_cast<u32>(size_of(key));
    im.put32(field(kSum, i), run);
    im.put32(field(kSize, i), size);
    placed.insert(placed.end(), {sx(key), sx(run), sx(size)});
    run += size;
  }
  im.expect(std::array{kBlockArea});
  std::vector<u64> seen;
  for (const harness::StubCall& call : o.calls)
    if (call.target == kPlace && call.a[0] != 3) seen.insert(seen.end(), {call.a[0], call.a[1], call.a[2]});
  EXPECT_EQ(seen, placed);
  ASSERT_TRUE(first_at::seen());
  EXPECT_EQ(first_at::ctx().gpr[a0].lo, kBlock);
  EXPECT_EQ(first_at::ctx().gpr[a1].lo, 1u);
  EXPECT_EQ(first_at::ctx().gpr[a2].lo, 0u);
  EXPECT_EQ(first_at::calls(), o.calls.size()) << "selector 1 draws nothing";
  EXPECT_TRUE(text_fixture::prints().empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

}  // namespace
