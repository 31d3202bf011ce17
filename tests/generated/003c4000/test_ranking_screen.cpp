// The ranking screen end to end, with units 0x3C0000 and 0x3C4000 linked
// whole: the state machine 0x3C45B0 frame after frame through a fixture
// state table, its fill 0x3C42D8 jumping into the real ranking 0x3C3150,
// the sorted draw 0x3C44B0, the screen 0x3C3FB8 whose head crosses into its
// body in the next unit, the cards 0x3C3948 on the real frame routines, the
// item icons 0x3C3DC0 and the text layouts on the real printer 0x3C6C60.
// Units 0x3CC000, 0x3C8000, 0x3AC000, 0x360000 and 0x35C000 answer call by
// call and their calls are noted with their stack words and the colour
// doubleword (draw_services.h); the rest are recording stubs. The block,
// the tables 0x51F760, 0x51F940 and 0x51F740, the panel lookups, the row
// records, the mode byte and the formats are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/0035c000/e_0035c000.h"
#include "generated/units/00360000/e_00360000.h"
#include "generated/units/003ac000/e_003ac000.h"
#include "generated/units/003c8000/e_003c8000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c0000/counter_records.h"
#include "tests/generated/003c0000/frames_fixtures.h"
#include "tests/generated/003c4000/screen_fixtures.h"
#include "tests/generated/003c4000/states_fixtures.h"
#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/draw_services.h"

ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(00360000)
ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace {

using namespace unit_test;
using frames_fixtures::Seen;
using frames_fixtures::seen;
using frames_fixtures::seen_of;
using frames_fixtures::Sprite;
using states_fixtures::b_of;
using states_fixtures::c_of;
using states_fixtures::field;
using states_fixtures::kBlock;
using states_fixtures::kBlockArea;
using states_fixtures::key_of;
using states_fixtures::mark_word;
using states_fixtures::word_at;

constexpr u32 kSp = text_fixture::kSp, kGp = text_fixture::kGp;
constexpr u32 kMachine = 0x3C45B0, kFill = 0x3C42D8, kHead = 0x3C3FB8, kHeadEnd = 0x3C4000, kBodyEnd = 0x3C42D8;
constexpr u32 kCards = 0x3C3948, kCardsEnd = 0x3C3DC0;
constexpr u32 kAfterScreen = 0x3C47F4;  // the machine's return point after its call of the screen
constexpr u32 kFilter = 0x3CD918, kOverlay = 0x3CE398, kCardSprite = frames_fixtures::kSprite;
constexpr u32 kBackground = 0x3CC078, kIconSprite = 0x3CBFB8, kLookup = 0x3CF230;
constexpr u32 kSlotOf = 0x3ADDD8, kSizeOf = 0x35D1C8, kRunStart = 0x3639E0;
constexpr u32 kPlace = 0x3CEA80, kImageB = 0x3CEB68, kImageC = 0x3CEC98;
constexpr u32 kColour = kGp - 0x69B8, kCount = kGp - 0x6290;
using screen_fixtures::kFlag;
using screen_fixtures::kSwitch;
using screen_fixtures::kSwitch2;
constexpr u64 kPlain = 0x80808080u, kDim = 0x80303030u, kColourBefore = 0x0123456789ABCDEFull;
constexpr u32 kRunBase = 0x6E3600;
constexpr i32 kModeCounterValue = 7;  // + 1 = 8: the first layout case's short way

// The state table: every state reached once on the way to the final case.
constexpr std::array<u32, 7> kStates = {states_fixtures::kCaseSetUp, states_fixtures::kCaseSetUp,
                                        states_fixtures::kCaseFill,  states_fixtures::kCaseSteps,
                                        states_fixtures::kCaseClear, states_fixtures::kCaseCount,
                                        states_fixtures::kCaseFinal};
// The layout table: each case from two mode bytes.
using screen_fixtures::kCase08;
using screen_fixtures::kCase40;
using screen_fixtures::kCase50;
using screen_fixtures::kCase94;
constexpr u32 kLayoutTable[8] = {kCase40, kCase08, kCase94, kCase50, kCase08, kCase40, kCase50, kCase94};

// The formats, in font 11 (12 pixels a character): the two whose advance
// centres the next line differ in length.
using screen_fixtures::Format;
constexpr Format kFormats[] = {{0x51F6C0, "CC", 24}, {0x51F6D0, "DDD", 36},   {0x51F6E0, "E", 12},
                               {0x51F6F0, "G", 12},  {0x51F700, "H", 12},     {0x51F710, "AAAAA", 60},
                               {0x51F720, "J", 12}};

u64 size_of(u64 id) { return sx(static_cast<u32>(id) * 2 + 1); }

// One fixture of panel lookups: present words, the result of 0x3CF230 for
// each entry, the slot answer per side, and the first and sorted sets the
// description makes of them (a B or C of kKept: the block's mark).
constexpr u32 kKept = 0xFFFFFFFFu;
struct Ranking {
  const char* what;
  std::array<u32, 4> present;
  std::array<i32, 4> r;
  std::array<u64, 2> slot;
  std::array<u32, 4> key, b, c;               // first set after the fill and the pair swap
  std::array<u32, 4> sorted_key, sorted_b, sorted_c;
};

// Entry 0 absent (0x7B), entry 1 small, entry 2 large (its partner 3 absent
// and its result 0x21), entry 3 small with entry 2's old words. No pair is
// swapped: each side has an absent record.
const Ranking kAbsentLargeSmall{"entry 0 absent, entry 2 large",
                                {0, 1, 1, 0},
                                {0, 5, 0x21, 0},
                                {1, 1},
                                {0x7B, key_of(5), 0x32, key_of(0x21)},
                                {kKept, b_of(5), 0x191, b_of(0x21)},
                                {kKept, c_of(5), 0x192, c_of(0x21)},
                                {0x32, 0x7B, key_of(5), key_of(0x21)},
                                {0x191, kKept, b_of(5), b_of(0x21)},
                                {0x192, kKept, c_of(5), c_of(0x21)}};
// Side 0 whole with its slot flag set: its B and C swapped in the first set
// only; the sorted set keeps the order before the swap.
const Ranking kSwapped{"side 0 swapped, entry 2 large",
                       {1, 1, 1, 0},
                       {9, 5, 0x21, 0},
                       {1, 0},
                       {key_of(9), key_of(5), 0x32, key_of(0x21)},
                       {b_of(5), b_of(9), 0x191, b_of(0x21)},
                       {c_of(5), c_of(9), 0x192, c_of(0x21)},
                       {0x32, key_of(5), key_of(9), key_of(0x21)},
                       {0x191, b_of(5), b_of(9), b_of(0x21)},
                       {0x192, c_of(5), c_of(9), c_of(0x21)}};

u32 or_mark(u32 v, u32 at) { return v == kKept ? mark_word(at) : v; }

// The reaches of 0x3C3FB8 with a0-a2.
struct HeadCall {
  u64 a0, a1, a2;
};
std::vector<HeadCall> g_heads;
void (*g_previous_probe)(EeContext&, u32) = nullptr;
void head_probe(EeContext& c, u32 a) {
  if (a == kHead) g_heads.push_back({c.gpr[a0].lo, c.gpr[a1].lo, c.gpr[a2].lo});
  g_previous_probe(c, a);
}

// What carries from one frame to the next: the block and the count word.
struct Carried {
  std::vector<u8> block;
  u32 count;
};

Carried first_carried(u32 state, u32 step) {
  marked_areas::fill(kBlockArea);
  states_fixtures::set_word(states_fixtures::kState, 0, state);
  states_fixtures::set_word(states_fixtures::kStep, 0, step);
  return {std::vector<u8>(ram(kBlockArea.at), ram(kBlockArea.at) + kBlockArea.size), 0x51};
}
Carried carried_now() {
  return {std::vector<u8>(ram(kBlockArea.at), ram(kBlockArea.at) + kBlockArea.size), rd32(kCount)};
}

// The words a frame may set besides the mode byte: the flag word and the
// two switches of the layouts, and the width that places their image pair.
struct Switches {
  u32 flag = 0;
  u16 on = 0, on2 = 0;  // gp-0x7440, gp-0x743E
  i32 width = 0;        // 0x442E4C
};

// The game data of every run, the frame's mode byte, and what carries over.
void fixtures(const Ranking& k, u8 mode, const Carried& from, const Switches& sw = {}) {
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  frames_fixtures::restart();
  text_fixture::TextTest::clear();
  g_heads.clear();
  answers_in_turn::restart();
  // the ranking's data
  states_fixtures::write_entries();
  states_fixtures::write_states(kStates);
  std::array<states_fixtures::Lookup, 4> l{};
  for (u32 i = 0; i < 4; ++i) l[i] = states_fixtures::lookup_of(i, k.r[i], k.present[i]);
  states_fixtures::write_lookups(l);
  std::memcpy(ram(kBlockArea.at), from.block.data(), kBlockArea.size);
  wr32(kCount, from.count);
  // the printer's data and state, the formats, the table and the mode byte's record
  screen_fixtures::write_text_state();
  screen_fixtures::write_formats(kFormats);
  screen_fixtures::write_layouts(kLayoutTable);
  screen_fixtures::write_mode_record(mode, kModeCounterValue);
  // the item rows: row 0 its first item dimmed and its second hidden, row 1 one plain item
  counter_records::write_row(0, 2, {2, 0});
  *ram(counter_records::kRows + 0x1A) = 1;
  counter_records::write_row(1, 1, {1});
  *ram(counter_records::kRows + counter_records::kRowBytes + 0x1A) = 0;
  wr32(kFlag, sw.flag);
  wr16(kSwitch, sw.on);
  wr16(kSwitch2, sw.on2);
  screen_fixtures::write_width(sw.width);
  wr64(kColour, kColourBefore);
}

harness::Spans screen_writes() {
  harness::Spans w = text_fixture::text_writes();
  w.push_back({kBlockArea.at, kBlockArea.size});
  w.push_back({kCount, 4});
  w.push_back({kColour, 8});
  return w;
}

harness::Setup frame_setup(const Ranking& k, u8 mode, const Carried& from, const Switches& sw = {}) {
  return {.init = from_marked(kSp, kGp, [&k, mode, from, sw](EeContext&) { fixtures(k, mode, from, sw); }),
          .memory = {{ram(kBlockArea.at), kBlockArea.size}, {ram(kCount), 4}, {ram(kColour), 8},
                     {ram(text_fixture::kCursor), 16}},
          .max_dispatches = 1000000,
          .writes = screen_writes()};
}

class RankingScreen : public text_fixture::AnsweredTextTest {
 protected:
  void SetUp() override {
    AnsweredTextTest::SetUp();
    answers_in_turn::observe = draw_services::note;
    g_previous_probe = kit::probe_hook;
    kit::probe_hook = &head_probe;
    answers_in_turn::by_registers[kLookup] = [](EeContext& c) {
      return sx(static_cast<u32>(c.gpr[a0].lo + c.gpr[a1].lo));
    };
    answers_in_turn::by_registers[kSizeOf] = [](EeContext& c) { return size_of(c.gpr[a0].lo); };
    answers_in_turn::answers[kRunStart] = {{kRunBase, 0}};
  }
  void TearDown() override {
    kit::probe_hook = g_previous_probe;
    AnsweredTextTest::TearDown();
  }
  void slots_of(const Ranking& k) {
    answers_in_turn::by_registers[kSlotOf] = [&k](EeContext& c) { return k.slot[c.gpr[a0].lo & 1]; };
  }
};

// ---- what the cards draw -----------------------------------------------------------------------------------------

// One card: its frame routine, texture and palette entries and rectangle.
struct Card {
  bool mirror;
  u32 tex, pal;
  i32 x, y, w, h;
};

// The cards of the two fixtures' first sets at step t (entry 0 small or
// absent, entry 1 small, entry 2 large, entry 3 small), as the card drawing
// places them: entry 0 absent moves entry 1 by 10 right and 60 up and drops
// the left lift; a large entry 2 draws the large mirror (hidden in mode 2);
// mode 2 lifts the right small card of entry 3 by 90.
std::vector<Card> cards_of(const Ranking& k, bool mode2, i32 t) {
  std::vector<Card> v;
  const i32 lift = mode2 ? -90 : 0;
  if (k.key[0] != 0x7B) {
    v.push_back({false, k.b[0], k.c[0], 38 * t - 257, lift / 4 + 20 + 3 * t, 188, 256});
    v.push_back({false, k.b[1], k.c[1], 38 * t - 360, 216 - 3 * t + lift, 188, 256});
  } else {
    v.push_back({false, k.b[1], k.c[1], 38 * t + 10 - 360, -60 + 216 - 3 * t, 188, 256});
  }
  if (!mode2) v.push_back({true, 0x191, 0x192, 708 - 38 * t, 3 * t + 20, 292, 391});
  v.push_back({true, k.b[3], k.c[3], 810 - 38 * t, 216 - 3 * t + lift, 188, 256});
  return v;
}

std::vector<Sprite> sprites_of(const std::vector<Card>& cards) {
  std::vector<Sprite> s;
  for (const Card& d : cards) {
    const std::vector<Sprite> f = frames_fixtures::frame_sprites(
        d.mirror, sx(d.tex), sx(d.pal), static_cast<u32>(d.x), static_cast<u32>(d.y), static_cast<u32>(d.w),
        static_cast<u32>(d.h), 20, 20);
    s.insert(s.end(), f.begin(), f.end());
  }
  return s;
}

std::vector<Sprite> card_sprites_seen() {
  std::vector<Sprite> s;
  for (const Seen& k : seen_of(kCardSprite)) s.push_back(frames_fixtures::sprite_of(k));
  return s;
}

// The card drawing's own charges and its frames' for the two fixtures'
// first sets.
constexpr u64 kPlainFrame = 182, kMirrorFrame = 191;
u64 card_charges(const Ranking& k, bool mode2) {
  // 15 and the mode's 5 or 3; entry 3 small 31; the epilogue 10
  u64 n = 15 + (mode2 ? 5 : 3) + 31 + 10 + kMirrorFrame;
  if (k.key[0] != 0x7B) {
    n += 4 + 3 + 11 + 20 + 2 + kPlainFrame;  // entry 0 small
  } else {
    n += 4 + 4;  // entry 0 absent
  }
  n += 3 + 11 + 17 + 1 + kPlainFrame;  // entry 1 small
  // entry 2 large: drawn with its overlay, or hidden in mode 2
  n += mode2 ? 2 + 3 + 2 : 2 + 3 + 2 + 11 + 15 + 7 + 3 + 2 + 3 + 9 + 2 + kMirrorFrame;
  return n;
}

// Selector 2: the head (13, 3, 3 with the first word of the body), the
// body's first layout with the cards' call (2 + 6 + 3, 3 + 4 + 2 + 6 + 3),
// its return after the cards (2, 1 + 9).
constexpr u64 kHeadToBody = 13 + 3 + 3, kSelectorTwoBody = 2 + 6 + 3 + 3 + 4 + 2 + 6 + 3 + 2 + 1 + 9;

// A text layout's prints (a0 and the arguments the body sets).
std::vector<std::vector<u32>> layout_prints(u8 mode) {
  const u32 s = static_cast<u32>(kModeCounterValue) + 1;
  switch (kLayoutTable[mode]) {
    case kCase40:  // s = 8: the short way
      return {{0x51F6F0, 0xEB, 0x15E, 0xA, 8, 0xE}, {0x51F6C0, 0xF0, 0x181, 0xA, 8, 0xE}};
    case kCase94:  // "DDD" advances 36, halved 18
      return {{0x51F700, 0xFB, 0x15E, 0xA, 7, 0xE}, {0x51F6D0, 0xA, 0xA, s}, {0x51F6E0, 0x140 - 18, 0x181, 0xA, 0xA, 0xE, s}};
    case kCase08:  // "AAAAA" advances 60, halved 30
      return {{0x51F710, 0xA, 7}, {0x51F720, 0x140 - 30, 0x181, 0xA, 7, 0xE}};
    default:
      return {};
  }
}

// The prints and the characters they laid out (every format's text).
void expect_prints(const std::vector<std::vector<u32>>& want) {
  const std::vector<text_fixture::Print>& got = text_fixture::prints();
  ASSERT_EQ(got.size(), want.size());
  std::string chars;
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (std::size_t r = 0; r < want[i].size(); ++r)
      EXPECT_EQ(got[i].r[r], want[i][r]) << "print " << i << ", argument " << r;
    for (const Format& f : kFormats)
      if (f.at == want[i][0]) chars += f.text;
  }
  EXPECT_EQ(text_fixture::text(text_fixture::glyphs()), chars);
}

// The item icons of the fixture rows: backgrounds and sprites with their
// colours (row 0 item 0 dimmed in state 2, item 1 hidden, row 1 item 0 plain).
void expect_icons(bool drawn) {
  const std::vector<Seen> backs = seen_of(kBackground), icons = seen_of(kIconSprite);
  if (!drawn) {
    EXPECT_TRUE(backs.empty());
    EXPECT_TRUE(icons.empty());
    return;
  }
  const auto icon = [](u32 row, u32 i) {
    const u32 r = counter_records::kRows + counter_records::kRowBytes * row;
    return sx(u32{*ram(r + i)} + u32{*ram(r + 8 + i)});
  };
  ASSERT_EQ(backs.size(), 3u);
  ASSERT_EQ(icons.size(), 3u);
  const u64 xy[3][2] = {{150, 350}, {110, 350}, {450, 350}};
  const u64 ids[3] = {icon(0, 0), 0x37, icon(1, 0)};
  const u64 colours[3] = {kDim, kPlain, kPlain};
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "icon " << i);
    EXPECT_EQ(backs[i].r[0], xy[i][0]);
    EXPECT_EQ(backs[i].r[1], xy[i][1]);
    EXPECT_EQ(backs[i].colour, kPlain);
    EXPECT_EQ(icons[i].r[0], ids[i]);
    EXPECT_EQ(icons[i].r[1], xy[i][0]);
    EXPECT_EQ(icons[i].r[2], xy[i][1]);
    EXPECT_EQ(icons[i].colour, colours[i]);
  }
}

// What a drawing frame leaves: the tail jump to 0x3CD918 (a0 = a1 = 1, the
// caller's ra) as the last call, the colour neutral.
void expect_tail(u32 ra) {
  ASSERT_FALSE(seen().empty());
  const Seen& last = seen().back();
  EXPECT_EQ(last.target, kFilter);
  EXPECT_EQ(last.r[0], 1u);
  EXPECT_EQ(last.r[1], 1u);
  EXPECT_EQ(last.ra, ra);
  EXPECT_EQ(last.colour, kPlain);
  EXPECT_EQ(rd64(kColour), kPlain);
}

// ---- the state machine frame after frame -------------------------------------------------------------------------

struct Frame {
  u32 state;    // before the frame
  u8 mode;      // the mode byte
  u64 selector;
  u64 step;     // a2 of the screen: the block's counter after the case
  u32 state_after;
  u32 count_after;  // gp-0x6290
  bool final;
};

TEST_F(RankingScreen, EveryStateToTheFinalCaseFrameByFrame) {
  const Ranking& k = kAbsentLargeSmall;
  slots_of(k);
  std::vector<Frame> frames = {
      {0, 0, 1, 25, 1, 0x51, false},
      {1, 0, 1, 25, 2, 0x51, false},
      {2, 0, 1, 0, 3, 0x51, false},  // the fill: the counter cleared before the call
  };
  for (u32 n = 1; n <= 9; ++n) frames.push_back({3, static_cast<u8>(n == 5 ? 2 : 0), 2, n, 3, 0x51, false});
  frames.push_back({3, 2, 3, 10, 4, 0x51, false});  // 10 stored, and state 4 on the same pass
  frames.push_back({4, 0, 3, 10, 5, 0, false});
  for (u32 n = 1; n <= 4; ++n) frames.push_back({5, 0, 0, 10, n < 4 ? 5u : 6u, n, false});
  frames.push_back({6, 0, 0, 10, 6, 4, true});
  frames.push_back({6, 2, 0, 10, 6, 4, true});

  Carried carried = first_carried(0, 25);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Frame& w = frames[f];
    SCOPED_TRACE(testing::Message() << "frame " << f << ", state " << w.state);
    ASSERT_EQ(carried.block[field(states_fixtures::kState) - kBlockArea.at], w.state);
    const harness::Setup s = frame_setup(k, w.mode, carried);
    const harness::Outcome o = harness::checked_run(kMachine, s);
    ASSERT_EQ(g_heads.size(), 1u);
    EXPECT_EQ(g_heads[0].a0, kBlock);
    EXPECT_EQ(g_heads[0].a1, w.selector);
    EXPECT_EQ(g_heads[0].a2, w.step);
    EXPECT_EQ(o.ctx.gpr[v0].lo, w.final ? 1u : 0u);
    EXPECT_EQ(word_at(states_fixtures::kState), w.state_after);
    EXPECT_EQ(word_at(states_fixtures::kStep), w.step);
    EXPECT_EQ(rd32(kCount), w.count_after);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const std::vector<Sprite> sprites = card_sprites_seen();
    if (w.selector < 2) {
      EXPECT_TRUE(sprites.empty());
      EXPECT_TRUE(text_fixture::prints().empty());
      EXPECT_TRUE(seen_of(kFilter).empty());
      EXPECT_EQ(rd64(kColour), kColourBefore);
      expect_icons(false);
    } else {
      // the first set as the fill and the ranking left it, at the clamped step
      EXPECT_EQ(sprites, sprites_of(cards_of(k, w.mode == 2, static_cast<i32>(w.step))));
      EXPECT_EQ(seen_of(kOverlay).size(), w.mode == 2 ? 0u : 1u);
      expect_tail(kAfterScreen);
      expect_icons(w.selector == 3 && w.mode == 2);
      expect_prints(w.selector == 3 ? layout_prints(w.mode) : std::vector<std::vector<u32>>{});
    }
    // The machine's own charges with the screen's early exit (13 + 3 + 7)
    // or its selector-2 path through the cards.
    const u64 early = 13 + 3 + 7;
    if (w.state <= 1) {
      EXPECT_EQ(o.cycles, 18u + 7 + 2 + 2 + 5 + 4 + 13 + early);
    }
    if (w.state == 3 && w.selector == 2) {
      EXPECT_EQ(o.cycles, 18u + 7 + 2 + 5 + 4 + 13 + kHeadToBody + kSelectorTwoBody + card_charges(k, w.mode == 2));
    }
    if (w.state == 5) {
      EXPECT_EQ(o.cycles, 18u + 7 + 3 + 5 + (w.state_after == 6 ? 3 : 0) + 4 + 13 + early);
    }
    if (w.state == 6) {
      EXPECT_EQ(o.cycles, 18u + 7 + 2 + 1 + 4 + 13 + early);
    }
    carried = carried_now();
  }
}

TEST_F(RankingScreen, TheFillFrameDrawsTheRankedSet) {
  // The fill case's frame: the first set and the sorted set as the ranking
  // leaves them, the sums over the sorted set, and the sorted draw: nothing
  // for the 0x7B entry, the two extra images for the 0x32 one.
  const Ranking& k = kAbsentLargeSmall;
  slots_of(k);
  const harness::Outcome o = harness::checked_run(kMachine, frame_setup(k, 0, first_carried(2, 25)));
  ASSERT_TRUE(o.finished);
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(word_at(states_fixtures::kKey, i), k.key[i]);
    EXPECT_EQ(word_at(states_fixtures::kB, i), or_mark(k.b[i], field(states_fixtures::kB, i)));
    EXPECT_EQ(word_at(states_fixtures::kC, i), or_mark(k.c[i], field(states_fixtures::kC, i)));
    EXPECT_EQ(word_at(states_fixtures::kSortedKey, i), k.sorted_key[i]);
    // a kept B or C is the mark of the first set's entry 0, where it came from
    EXPECT_EQ(word_at(states_fixtures::kSortedB, i), or_mark(k.sorted_b[i], field(states_fixtures::kB, 0)));
    EXPECT_EQ(word_at(states_fixtures::kSortedC, i), or_mark(k.sorted_c[i], field(states_fixtures::kC, 0)));
  }
  std::vector<std::array<u64, 3>> placed;
  for (const Seen& s : seen_of(kPlace)) placed.push_back({s.r[0], s.r[1], s.r[2]});
  const u64 s3 = size_of(3), s32 = size_of(0x32), s5 = size_of(key_of(5)), s21 = size_of(key_of(0x21));
  const std::vector<std::array<u64, 3>> want_placed = {
      {3, kRunBase, s3},
      {0x32, kRunBase + s3, s32},
      {sx(key_of(5)), kRunBase + s3 + s32, s5},
      {sx(key_of(0x21)), kRunBase + s3 + s32 + s5, s21},
  };
  EXPECT_EQ(placed, want_placed);
  std::vector<u64> images_b, images_c;
  for (const Seen& s : seen_of(kImageB)) images_b.push_back(s.r[0]);
  for (const Seen& s : seen_of(kImageC)) images_c.push_back(s.r[0]);
  EXPECT_EQ(images_b, (std::vector<u64>{0xF5, 0x191, 0x193, sx(b_of(5)), sx(b_of(0x21))}));
  EXPECT_EQ(images_c, (std::vector<u64>{0xF6, 0x192, 0x194, sx(c_of(5)), sx(c_of(0x21))}));
  ASSERT_EQ(g_heads.size(), 1u);
  EXPECT_EQ(g_heads[0].a1, 1u);
  EXPECT_EQ(g_heads[0].a2, 0u);
  EXPECT_TRUE(card_sprites_seen().empty()) << "selector 1 draws nothing";
}

TEST_F(RankingScreen, StatesFromSevenDrawNothingAndChangeNothing) {
  const Ranking& k = kAbsentLargeSmall;
  slots_of(k);
  for (const u32 state : {7u, 8u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(state);
    const Carried from = first_carried(state, 6);
    const harness::Outcome o = harness::checked_run(kMachine, frame_setup(k, 2, from));
    ASSERT_EQ(g_heads.size(), 1u);
    EXPECT_EQ(g_heads[0].a1, 0u);
    EXPECT_EQ(g_heads[0].a2, 6u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(std::memcmp(ram(kBlockArea.at), from.block.data(), kBlockArea.size), 0) << "the block unchanged";
    EXPECT_EQ(rd32(kCount), 0x51u);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(o.cycles, 18u + 4 + 13 + 13 + 3 + 7);
  }
}

// ---- the screen called directly with a ranked block ----------------------------------------------------------

TEST_F(RankingScreen, EachSelectorThroughTheBorderOfTheHead) {
  const Ranking& k = kSwapped;
  slots_of(k);
  // The block the fill and the ranking make, for every run below.
  const harness::Setup fill{.init = from_marked(kSp, kGp,
                                                [&k](EeContext& c) {
                                                  fixtures(k, 0, first_carried(0, 0));
                                                  c.gpr[a0].lo = kBlock;
                                                }),
                            .memory = {{ram(kBlockArea.at), kBlockArea.size}},
                            .writes = screen_writes()};
  harness::checked_run(kFill, fill);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(word_at(states_fixtures::kKey, i), k.key[i]) << i;
    EXPECT_EQ(word_at(states_fixtures::kB, i), k.b[i]) << i;
    EXPECT_EQ(word_at(states_fixtures::kSortedKey, i), k.sorted_key[i]) << i;
    EXPECT_EQ(word_at(states_fixtures::kSortedB, i), k.sorted_b[i]) << i;
    EXPECT_EQ(word_at(states_fixtures::kSortedC, i), k.sorted_c[i]) << i;
  }
  const Carried ranked = carried_now();

  const struct {
    i64 selector, step;
    u8 mode;
  } cases[] = {{-1, 25, 0}, {0, 25, 0}, {1, 25, 0}, {2, 25, 0}, {2, -5, 2}, {3, 25, 0},
               {3, 4, 2},   {3, 4, 1},  {4, 25, 0}, {5, 25, 0}};
  for (const auto& w : cases) {
    SCOPED_TRACE(testing::Message() << "selector " << w.selector << ", step " << w.step << ", mode " << int{w.mode});
    harness::Setup s = frame_setup(k, w.mode, ranked);
    s.init = from_marked(kSp, kGp, [&k, w, ranked](EeContext& c) {
      fixtures(k, w.mode, ranked);
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = static_cast<u64>(w.selector);
      c.gpr[a2].lo = static_cast<u64>(w.step);
    });
    const harness::Outcome o = harness::checked_run(kHead, s);
    EXPECT_EQ(std::memcmp(ram(kBlockArea.at), ranked.block.data(), kBlockArea.size), 0) << "the block only read";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (const u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    const bool draws = w.selector == 2 || w.selector == 3;
    if (!draws) {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(text_fixture::prints().empty());
      EXPECT_EQ(rd64(kColour), kColourBefore);
      EXPECT_EQ(o.cycles, 13u + (w.selector < 0 ? 1 : 3 + (w.selector < 2 ? 0 : 3)) + 7);
      continue;
    }
    const i32 t = w.step < 11 ? static_cast<i32>(w.step) : 10;
    EXPECT_EQ(card_sprites_seen(), sprites_of(cards_of(k, w.mode == 2, t)));
    const std::vector<Seen> overlay = seen_of(kOverlay);
    ASSERT_EQ(overlay.size(), w.mode == 2 ? 0u : 1u);
    if (!overlay.empty()) {
      const u64 want[7] = {1, 0x193, 0x194, sx(static_cast<u32>(1000 - 38 * t)), sx(static_cast<u32>(3 * t + 20)),
                           sx(static_cast<u32>(-292)), 391};
      for (u32 r = 0; r < 7; ++r) EXPECT_EQ(overlay[0].r[r], want[r]) << "overlay argument " << r;
    }
    expect_tail(0x1000);
    expect_icons(w.selector == 3 && w.mode == 2);
    expect_prints(w.selector == 3 ? layout_prints(w.mode) : std::vector<std::vector<u32>>{});
    if (w.selector == 2) {
      EXPECT_EQ(o.cycles, kHeadToBody + kSelectorTwoBody + card_charges(k, w.mode == 2))
          << "head + body + cards + frames";
    } else {
      EXPECT_EQ(harness::own_cycles(kHead, kHead, kHeadEnd, s).own, kHeadToBody);
      EXPECT_EQ(harness::own_cycles(kHead, kCards, kCardsEnd, s).own + kPlainFrame * 2 + kMirrorFrame * 2 -
                    (w.mode == 2 ? kMirrorFrame : 0),
                card_charges(k, w.mode == 2));
      // the body's own: the first layout and the cards' call (31), the
      // draw state (2 + 4), the icons' call in mode 2 (2), the switch (3),
      // the mode's row (5), the table (7), the case and its way out
      const u64 body = w.mode == 0 ? 31 + 6 + 3 + 5 + 7 + 11 + 9 + 2 + 9
                       : w.mode == 2 ? 31 + 6 + 2 + 3 + 5 + 7 + 8 + 6 + 13 + 2 + 9
                                     : 31 + 6 + 3 + 5 + 7 + 5 + 12 + 2 + 9;
      EXPECT_EQ(harness::own_cycles(kHead, kHeadEnd, kBodyEnd, s).own, body);
    }
  }
}

// ---- the flag word and the switches over several frames ------------------------------------------------------

// The calls of a run into unit 0x3CC000, by target.
std::vector<u32> service_targets_seen() {
  std::vector<u32> t;
  for (const Seen& s : seen())
    if (s.target >= 0x3CC000 && s.target < 0x3D0000) t.push_back(s.target);
  return t;
}

TEST_F(RankingScreen, WhileTheFlagIsSetNoCardIsDrawn) {
  // The flag word set: the fill case fills nothing and places the 0xF9/0xFA
  // pair; the selector-2 and -3 frames draw that pair alone.
  const Ranking& k = kAbsentLargeSmall;
  slots_of(k);
  const Switches sw{.flag = 0x80000000u};
  const struct {
    u32 state;
    u64 selector, step;
    u64 cycles;
  } frames[] = {
      {2, 1, 0, 0},
      {3, 2, 1, 18 + 7 + 2 + 5 + 4 + 13},
      {3, 2, 2, 18 + 7 + 2 + 5 + 4 + 13},
  };
  Carried carried = first_carried(2, 25);
  const Carried before = carried;
  for (const auto& w : frames) {
    SCOPED_TRACE(testing::Message() << "state " << w.state << ", step " << w.step);
    const harness::Outcome o = harness::checked_run(kMachine, frame_setup(k, 2, carried, sw));
    ASSERT_EQ(g_heads.size(), 1u);
    EXPECT_EQ(g_heads[0].a1, w.selector);
    EXPECT_EQ(g_heads[0].a2, w.step);
    EXPECT_TRUE(card_sprites_seen().empty());
    EXPECT_TRUE(text_fixture::prints().empty());
    expect_icons(false);
    EXPECT_TRUE(seen_of(kLookup).empty()) << "no panel looked up";
    if (w.state == 2) {
      // the sets as they were; the pair placed with the size of 4
      for (u32 off = states_fixtures::kResult; off < states_fixtures::kBase; ++off)
        EXPECT_EQ(*ram(kBlock + off), before.block[kBlock + off - kBlockArea.at]) << "block byte " << off;
      EXPECT_EQ(word_at(states_fixtures::kBase), kRunBase);
      EXPECT_EQ(word_at(states_fixtures::kFirstSize), static_cast<u32>(size_of(4)));
      EXPECT_EQ(service_targets_seen(), (std::vector<u32>{0x3CF608, kPlace, kImageB, kImageC}));
      const std::vector<Seen> placed = seen_of(kPlace);
      ASSERT_EQ(placed.size(), 1u);
      EXPECT_EQ(placed[0].r[0], 4u);
      EXPECT_EQ(placed[0].r[1], kRunBase);
      EXPECT_EQ(placed[0].r[2], size_of(4));
      EXPECT_EQ(seen_of(kImageB)[0].r[0], 0xF9u);
      EXPECT_EQ(seen_of(kImageC)[0].r[0], 0xFAu);
      EXPECT_EQ(word_at(states_fixtures::kState), 3u);
    } else {
      EXPECT_EQ(service_targets_seen(),
                (std::vector<u32>{kFilter, 0x3CD868, 0x3CD7E8, 0x3CD7E8, 0x3CD998, 0x3CE258, kFilter}));
      const std::vector<Seen> images = seen_of(0x3CD7E8);
      ASSERT_EQ(images.size(), 2u);
      EXPECT_EQ(images[0].r[1], 0xF9u);
      EXPECT_EQ(images[1].r[1], 0xFAu);
      const std::vector<Seen> pairs = seen_of(0x3CE258);
      ASSERT_FALSE(pairs.empty());
      const Seen& pair = pairs[0];
      EXPECT_EQ(pair.r[1], 0xF9u);
      EXPECT_EQ(pair.r[2], 0xFAu);
      expect_tail(kAfterScreen);
      // the head, the body's way to the second pair (2 + 6 + 3, 3 + 3 + 2 + 6) and out (1 + 9)
      EXPECT_EQ(o.cycles, w.cycles + kHeadToBody + 2 + 6 + 3 + 3 + 3 + 2 + 6 + 1 + 9);
    }
    carried = carried_now();
  }
}

TEST_F(RankingScreen, BothSwitchesTakeTheWidePairInsteadOfTheTexts) {
  // Both switches set: the fill case places the 0xF7/0xF8 pair too, and the
  // selector-3 frame draws the cards, the icons of mode 2, then that pair at
  // 0x140 - width / 2 (toward zero) and no text.
  const Ranking& k = kAbsentLargeSmall;
  slots_of(k);
  const Switches sw{.on = 0x8000, .on2 = 1, .width = -5};
  harness::checked_run(kMachine, frame_setup(k, 2, first_carried(2, 25), sw));
  std::vector<u64> images_b, images_c;
  for (const Seen& s : seen_of(kImageB)) images_b.push_back(s.r[0]);
  for (const Seen& s : seen_of(kImageC)) images_c.push_back(s.r[0]);
  EXPECT_EQ(images_b, (std::vector<u64>{0xF5, 0xF7, 0x191, 0x193, sx(b_of(5)), sx(b_of(0x21))}));
  EXPECT_EQ(images_c, (std::vector<u64>{0xF6, 0xF8, 0x192, 0x194, sx(c_of(5)), sx(c_of(0x21))}));
  // Straight to the clearing state: selector 3 with the step counter 0.
  states_fixtures::set_word(states_fixtures::kState, 0, 4);
  const harness::Outcome o = harness::checked_run(kMachine, frame_setup(k, 2, carried_now(), sw));
  ASSERT_EQ(g_heads.size(), 1u);
  EXPECT_EQ(g_heads[0].a1, 3u);
  EXPECT_EQ(g_heads[0].a2, 0u);
  EXPECT_EQ(word_at(states_fixtures::kState), 5u);
  EXPECT_EQ(card_sprites_seen(), sprites_of(cards_of(k, true, 0)));
  expect_icons(true);
  expect_prints({});
  const std::vector<Seen> wide = seen_of(0x3CE2B8);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].r[1], 0xF7u);
  EXPECT_EQ(wide[0].r[2], 0xF8u);
  EXPECT_EQ(wide[0].r[3], 0x142u) << "-5 halved toward zero";
  EXPECT_EQ(wide[0].r[4], 0x154u);
  expect_tail(kAfterScreen);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

}  // namespace
