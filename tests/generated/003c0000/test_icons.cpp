// The item icon rows 0x3C3DC0 and the head of the ranking screen 0x3C3FB8 of
// unit 0x3C0000 (with the harness probes), with unit 0x3C4000 linked whole so
// that the head runs on across the border into the screen's body. Units
// 0x3CC000 (the backgrounds, the icon lookup 0x3CF230 and the draw-state
// calls) and 0x3C8000 (the icon sprite 0x3CBFB8) are this test's stand-ins:
// they record as the recording stub does and note the ra, a0-a3 and the
// colour doubleword at each call; 0x3CF230 answers an icon number made from
// its two arguments. The row records, the mode byte, the flag words and the
// text-layout table are fixtures; the expectations follow the description
// of the rows and of the head, call by call.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "generated/units/003c8000/e_003c8000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c0000/counter_records.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003c8000)

namespace {

using namespace unit_test;
using counter_records::kRowBytes;
using counter_records::kRows;
using L = kit::UnitInfo<0x3C0000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kIcons = 0x3C3DC0, kHead = 0x3C3FB8, kHeadEnd = 0x3C4000;
constexpr u32 kBackground = 0x3CC078, kLookup = 0x3CF230, kSprite = 0x3CBFB8;
constexpr u32 kFilter = 0x3CD918, kBlend = 0x3CD868, kImage = 0x3CD7E8, kImageEnd = 0x3CD998, kPair = 0x3CE258,
              kPairAt = 0x3CE2B8, kCards = 0x3C3948;
constexpr u32 kColour = kGp - 0x69B8, kFlag = kGp - 0x628C, kSwitch = kGp - 0x7440, kSwitch2 = kGp - 0x743E;
constexpr u32 kModeByte = 0x43B7F8, kLayouts = 0x51F740, kBlock = 0x1FAC908;
constexpr u64 kPlain = 0x80808080u, kDim = 0x80303030u, kColourBefore = 0xDEADBEEF01234567ull;
constexpr u32 kHidden = 0x37;

// A call into the stand-ins as the description gives it: its target, ra,
// a0-a3 and the colour (each call is recorded as draw_services::Call).
struct Want {
  u32 target, ra;
  u64 a[4];
  u64 colour;
};
using Seen = draw_services::Call;

// 0x3CF230's answer, from its arguments, so that a wrong lookup byte shows.
u64 icon_of(u64 a0, u64 a1) { return 0x4000 + (a0 << 8) + a1; }

class Icons : public draw_services::NotedTest {
 protected:
  void SetUp() override {
    NotedTest::SetUp();
    answers_in_turn::by_registers[kLookup] = [](EeContext& c) { return icon_of(c.gpr[a0].lo, c.gpr[a1].lo); };
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- 0x3C3DC0 the icon rows ------------------------------------------------------------------------------------

// One row: its count n, the first item that may hide its icon (+0x1A) and
// the states of its items.
struct Row {
  u8 n;
  u8 first;
  std::vector<u8> states;
};

u32 row_at(u32 k) { return kRows + kRowBytes * k; }

// Every byte of the record distinct junk (the lookup bytes with their sign
// bit set), then the row's own bytes; the record after the two rows junk too.
void write_rows(const Row (&rows)[2]) {
  for (u32 k = 0; k < 2; ++k) {
    counter_records::write_row(k, rows[k].n, rows[k].states);
    *ram(row_at(k) + 0x1A) = rows[k].first;
  }
  for (u32 b = 0; b < kRowBytes; ++b) *ram(row_at(2) + b) = static_cast<u8>(0x5A + b);
  // Lookup bytes with the top bit clear beside the others' set: item 1 of
  // row 0 and item 0 of row 1.
  *ram(row_at(0) + 1) = 0x21;
  *ram(row_at(1) + 8) = 0x35;
}

// The icons' calls and charges as the description gives them.
struct Expected {
  std::vector<Want> calls;
  u64 cycles;
};

Expected expected_rows(const Row (&rows)[2]) {
  Expected e{{}, 16};
  for (u32 k = 0; k < 2; ++k) {
    const Row& r = rows[k];
    e.cycles += 6;
    if (r.n == 0) {
      e.cycles += 2 + 3;
      continue;
    }
    e.cycles += 4;
    for (u32 i = 0; i < r.n; ++i) {
      const bool second = i >= 4;
      const i32 step = 40 * static_cast<i32>(i);
      const i32 x = k == 0 ? (second ? 310 : 150) - step : (second ? 290 : 450) + step;
      const u64 y = second ? 390 : 350;
      const u8 state = *ram(row_at(k) + 0x10 + i);
      e.cycles += k == 0 ? 8 + (second ? 3 : 0) : 7 + (second ? 2 : 0);
      e.calls.push_back({kBackground, 0x3C3E8C, {sx(static_cast<u32>(x)), y, 1, 0}, kPlain});
      e.cycles += 8 + 6;
      const bool own = i < r.first || state != 0;
      if (i >= r.first) e.cycles += 5;
      if (!own) {
        e.calls.push_back({kSprite, 0x3C3ECC, {kHidden, sx(static_cast<u32>(x)), y, 1}, kPlain});
        e.cycles += 5 + 2;
      } else {
        const u64 colour = state == 2 ? kDim : kPlain;
        const u64 l0 = *ram(row_at(k) + i), l8 = *ram(row_at(k) + 8 + i);
        e.calls.push_back({kLookup, 0x3C3F24, {l0, l8, 0, 0}, colour});
        e.calls.push_back({kSprite, 0x3C3F38, {icon_of(l0, l8), sx(static_cast<u32>(x)), y, 1}, colour});
        e.cycles += 9 + (state == 2 ? 4 : 0) + 7 + 5 + 1;
      }
      e.cycles += 8;
    }
    e.cycles += 2 + 3;
  }
  e.cycles += 16;
  return e;
}

harness::Setup rows_setup(const Row (&rows)[2]) {
  const std::vector<Row> copy(std::begin(rows), std::end(rows));
  return {.init = from_marked(kSp, kGp,
                              [copy](EeContext&) {
                                draw_services::calls().clear();
                                answers_in_turn::restart();
                                const Row r[2] = {copy[0], copy[1]};
                                write_rows(r);
                                wr64(kColour, kColourBefore);
                              }),
          .memory = {{ram(kRows), 3 * kRowBytes}},
          .writes = {{kColour, 8}}};
}

TEST_F(Icons, TheRowsDrawEachItemOnItsBackground) {
  const struct {
    const char* what;
    Row rows[2];
  } cases[] = {
      {"both rows empty", {{0, 0, {}}, {0, 0, {}}}},
      {"row 0 full: items 4-7 on the second line, state 0 from +0x1A hidden, state 2 dimmed",
       {{8, 3, {0, 2, 1, 0, 2, 0, 1, 2}}, {0, 0, {}}}},
      {"row 1 full, row 0 one item", {{1, 0, {2}}, {8, 5, {2, 0, 0, 1, 2, 0, 2, 0}}}},
      {"+0x1A 0: every state 0 hidden", {{4, 0, {0, 0, 1, 2}}, {5, 0, {0, 2, 0, 1, 0}}}},
      {"+0x1A at and past the count: every item its own icon", {{3, 3, {0, 0, 0}}, {2, 7, {0, 0}}}},
      {"+0x1A with its sign bit set is a large count", {{2, 0x80, {0, 0}}, {1, 0xFF, {0}}}},
      // the bytes past the row's eight are read as its states and lookups
      {"a count of 0x80 is 128 items, not a negative count", {{1, 0, {2}}, {0x80, 0x80, {1, 2, 0}}}},
      {"a fifth item alone on the second line", {{5, 2, {1, 1, 1, 1, 0}}, {5, 2, {1, 1, 1, 1, 0}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = rows_setup(k.rows);
    const harness::Outcome o = harness::checked_run(kIcons, s);
    const Expected want = expected_rows(k.rows);
    const std::vector<Seen> got = draw_services::last(want.calls.size());
    ASSERT_EQ(o.calls.size(), want.calls.size());
    for (std::size_t i = 0; i < want.calls.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i);
      EXPECT_EQ(got[i].target, want.calls[i].target);
      EXPECT_EQ(got[i].ra, want.calls[i].ra);
      // The background's a3 and the lookup's a2, a3 are not set for them.
      const u32 set = want.calls[i].target == kSprite ? 4 : want.calls[i].target == kBackground ? 3 : 2;
      for (u32 r = 0; r < set; ++r) EXPECT_EQ(got[i].r[r], want.calls[i].a[r]) << "a" << r;
      EXPECT_EQ(got[i].colour, want.calls[i].colour);
    }
    EXPECT_EQ(rd64(kColour), kPlain) << "left plain";
    EXPECT_EQ(o.cycles, want.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
    const auto colours = std::count_if(want.calls.begin(), want.calls.end(),
                                       [](const Want& c) { return c.target == kBackground || c.target == kLookup; });
    EXPECT_EQ(o.stores.size(), 10u + static_cast<std::size_t>(colours) + 1)
        << "the ten saves, a colour per background and per own icon, and the last colour";
  }
}

TEST_F(Icons, FullRowsTakeTheSameColumnsOnTheirSecondLine) {
  const Row rows[2] = {{8, 8, {1, 1, 1, 1, 1, 1, 1, 1}}, {8, 8, {1, 1, 1, 1, 1, 1, 1, 1}}};
  const harness::Outcome o = harness::checked_run(kIcons, rows_setup(rows));
  const std::vector<Seen> got = draw_services::last(3 * 16);
  ASSERT_EQ(o.calls.size(), 3u * 16);
  const u64 xs[16] = {150, 110, 70, 30, 150, 110, 70, 30, 450, 490, 530, 570, 450, 490, 530, 570};
  for (u32 i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const u64 y = i % 8 < 4 ? 350 : 390;
    EXPECT_EQ(got[3 * i].target, kBackground);
    EXPECT_EQ(got[3 * i].r[0], xs[i]);
    EXPECT_EQ(got[3 * i].r[1], y);
    EXPECT_EQ(got[3 * i + 2].target, kSprite);
    EXPECT_EQ(got[3 * i + 2].r[1], xs[i]);
    EXPECT_EQ(got[3 * i + 2].r[2], y);
  }
}

TEST_F(Icons, TheCountIsReadAgainAfterEachItem) {
  // Each background call sets row 0's count to 3: the row begun with one
  // item draws three, as a row of three would.
  const Row begun[2] = {{1, 1, {2, 0, 2}}, {2, 0, {0, 2}}};
  const Row grown[2] = {{3, 1, {2, 0, 2}}, {2, 0, {0, 2}}};
  harness::script(kBackground, {.writes = {{ram(row_at(0) + 0x1B), {3}}}});
  const harness::Outcome o = harness::checked_run(kIcons, rows_setup(begun));
  const Expected want = expected_rows(grown);
  ASSERT_EQ(o.calls.size(), want.calls.size());
  const std::vector<Seen> got = draw_services::last(want.calls.size());
  for (std::size_t i = 0; i < want.calls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i);
    EXPECT_EQ(got[i].target, want.calls[i].target);
    EXPECT_EQ(got[i].ra, want.calls[i].ra);
    EXPECT_EQ(got[i].r[0], want.calls[i].a[0]);
    EXPECT_EQ(got[i].r[1], want.calls[i].a[1]);
  }
  EXPECT_EQ(o.cycles, want.cycles);
}

TEST_F(Icons, TheFrameKeepsTheCallersRegisters) {
  const Row rows[2] = {{1, 0, {2}}, {1, 1, {0}}};
  const harness::Outcome o = harness::checked_run(kIcons, rows_setup(rows));
  const u32 f = kSp - 0xA0;
  const struct {
    u32 r, off;
  } slots[] = {{s0, 0x00}, {s1, 0x10}, {s2, 0x20}, {s3, 0x30}, {s4, 0x40},
               {s5, 0x50}, {s6, 0x60}, {s7, 0x70}, {fp, 0x80}, {ra, 0x90}};
  for (const auto& k : slots)
    EXPECT_EQ(rd64(f + k.off), k.r == ra ? 0x1000u : harness::register_mark(k.r)) << "register " << k.r;
  for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
}

// ---- 0x3C3FB8 the head, across the border ----------------------------------------------------------------------

// The head's three continuations in the next unit (0x3C42B4 runs on into
// 0x3C42B8).
constexpr u32 kContinuations[] = {0x3C4004, 0x3C42B4, 0x3C42B8};

// The first continuation label the last run reached, 0 for none.
u32 first_continuation() {
  for (const u32 a : harness::probes())
    if (std::find(std::begin(kContinuations), std::end(kContinuations), a) != std::end(kContinuations)) return a;
  return 0;
}

class Head : public Icons {};

harness::Setup head_setup(i64 selector, i64 step, u32 flag) {
  return {.init = from_marked(kSp, kGp,
                              [selector, step, flag](EeContext& c) {
                                draw_services::calls().clear();
                                answers_in_turn::restart();
                                wr64(kColour, kColourBefore);
                                wr32(kFlag, flag);
                                c.gpr[a0].lo = kBlock;
                                c.gpr[a1].lo = static_cast<u64>(selector);
                                c.gpr[a2].lo = static_cast<u64>(step);
                              }),
          .writes = {{kColour, 8}}};
}

u64 kept_step(i64 step) { return static_cast<u64>(step < 11 ? step : 10); }

TEST_F(Head, TheSelectorChoosesTheContinuation) {
  // The flag word set: selectors 2 and 3 draw the second layout alone, so
  // that every selector runs to its end here.
  for (const i64 selector : {i64{-1}, i64{0}, i64{1}, i64{2}, i64{3}, i64{4}, i64{5}, i64{INT_MIN}, i64{INT_MAX}}) {
    for (const i64 step : {i64{25}, i64{-5}, i64{3}, i64{10}, i64{11}, i64{INT_MIN}}) {
      SCOPED_TRACE(testing::Message() << "selector " << selector << ", step " << step);
      const u32 want_at = selector < 0 ? 0x3C42B4 : selector == 2 || selector == 3 ? 0x3C4004 : 0x3C42B8;
      const first_at::Watch watch(want_at);
      const harness::Outcome o = harness::checked_run(kHead, head_setup(selector, step, 0x80000000u));
      EXPECT_EQ(first_continuation(), want_at);
      ASSERT_TRUE(first_at::seen());
      const EeContext& at = first_at::ctx();
      EXPECT_EQ(first_at::calls(), 0u);
      EXPECT_EQ(at.gpr[s0].lo, static_cast<u64>(selector));
      EXPECT_EQ(at.gpr[s1].lo, kept_step(step));
      EXPECT_EQ(at.gpr[s3].lo, kBlock);
      EXPECT_EQ(at.gpr[sp].lo, kSp - 0x60u);
      EXPECT_EQ(at.gpr[a0].lo, selector >= 2 ? 1u : kBlock) << "a0 = 1 only from selector 2 on";
      EXPECT_EQ(at.gpr[ra].lo, 0x1000u) << "the caller's ra, reloaded or never changed";
      // The frame: s0..s4 and ra as the caller had them.
      for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(rd64(kSp - 0x60 + 0x10 * (r - s0)), harness::register_mark(r));
      EXPECT_EQ(rd64(kSp - 0x60 + 0x50), 0x1000u);
      // Back at the caller with the frame released and s0..s4 restored.
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
      const u64 head = 13 + (selector < 0 ? 0 : 3 + (selector < 2 ? 0 : 3));
      if (selector == 2 || selector == 3) {
        const std::vector<u32> want = {kFilter, kBlend, kImage, kImage, kImageEnd, kPair, kFilter};
        EXPECT_EQ(call_targets(o), want);
        // The head goes on in the next unit at its own depth: the body's
        // calls are one deeper than the run, its closing jump none.
        ASSERT_EQ(o.calls.size(), want.size());
        for (std::size_t i = 0; i + 1 < o.calls.size(); ++i) EXPECT_EQ(o.calls[i].depth, 1u) << "call " << i;
        EXPECT_EQ(o.calls.back().depth, 0u) << "the closing jump";
        const std::vector<Seen> got = draw_services::last(want.size());
        EXPECT_EQ(got.back().ra, 0x1000u) << "the body's last call is a jump";
        EXPECT_EQ(got.back().r[0], 1u);
        EXPECT_EQ(got.back().r[1], 1u);
        EXPECT_EQ(rd64(kColour), kPlain);
        EXPECT_EQ(o.cycles, head + 2 + 6 + 3 + 3 + 3 + 2 + 6 + 1 + 9);
      } else {
        EXPECT_TRUE(o.calls.empty());
        EXPECT_EQ(rd64(kColour), kColourBefore);
        EXPECT_EQ(o.cycles, head + (selector < 0 ? 1 : 0) + 7);
        EXPECT_EQ(o.ctx.gpr[a0].lo, selector >= 4 ? 1u : kBlock);
        EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, sp, gp, ra}));
      }
    }
  }
}

TEST_F(Head, SelectorsTwoAndThreeDrawUpToTheCards) {
  // The flag word clear: the first layout's image pair, then the cards
  // 0x3C3948 with the block and the kept step. Every card absent and a mode
  // byte past the layouts, so that the run ends at the closing jump.
  for (const i64 selector : {2, 3}) {
    for (const i64 step : {25, -5, 3}) {
      SCOPED_TRACE(testing::Message() << "selector " << selector << ", step " << step);
      u64 start = 0, at_cards = 0;
      std::size_t seen_before = 0;
      harness::Setup s = head_setup(selector, step, 0);
      s.init = [base = s.init, &start](EeContext& c) {
        base(c);
        for (u32 n = 0; n < 4; ++n) wr32(kBlock + 0x1C + 4 * n, 123);
        *ram(kModeByte) = 9;
        wr16(kSwitch, 0);
        start = ps2::cycle_now();
      };
      const first_at::Watch watch(kCards, [&] {
        at_cards = ps2::cycle_now() - start;
        seen_before = draw_services::calls().size();
      });
      const harness::Outcome o = harness::checked_run(kHead, s);
      ASSERT_TRUE(first_at::seen());
      EXPECT_EQ(first_at::ctx().gpr[a0].lo, kBlock) << "the cards' block";
      EXPECT_EQ(first_at::ctx().gpr[a1].lo, kept_step(step)) << "and step";
      EXPECT_EQ(first_at::ctx().gpr[ra].lo, 0x3C4078u);
      EXPECT_EQ(at_cards, 13u + 3 + 3 + 2 + 6 + 3 + 3 + 4 + 2 + 6 + 3);
      ASSERT_EQ(seen_before, 6u) << "the calls before the cards";
      const std::vector<Seen>& seen = draw_services::calls();
      ASSERT_GE(seen.size(), 6u);
      std::vector<u32> first;
      for (u32 i = 0; i < 6; ++i) first.push_back(seen[i].target);
      EXPECT_EQ(first, (std::vector<u32>{kFilter, kBlend, kImage, kImage, kImageEnd, kPair}));
      const struct {
        u64 a0, a1;
        u32 ra;
        u64 colour;
      } want[] = {{1, 1, 0x3C400C, kColourBefore}, {1, 0, 0x3C4024, kColourBefore}, {1, 0xF5, 0x3C403C, kPlain},
                  {1, 0xF6, 0x3C404C, kPlain},      {1, 0xF6, 0x3C4054, kPlain},       {1, 0xF5, 0x3C406C, kPlain}};
      for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].r[0], want[i].a0) << i;
        if (i != 4) {
          EXPECT_EQ(seen[i].r[1], want[i].a1) << i;
        }
        EXPECT_EQ(seen[i].ra, want[i].ra) << i;
        EXPECT_EQ(seen[i].colour, want[i].colour) << i;
      }
      EXPECT_EQ(seen[5].r[2], 0xF6u);
      EXPECT_EQ(seen[5].r[3], 0u);
      EXPECT_EQ(o.calls[5].t[0], 0u);
      // Absent cards draw nothing; selector 3 sets the draw state again and
      // leaves past the layouts; both end in the closing jump.
      std::vector<u32> after;
      for (std::size_t i = 6; i < seen.size(); ++i) after.push_back(seen[i].target);
      const std::vector<u32> want_after = selector == 2 ? std::vector<u32>{kFilter} : std::vector<u32>{kBlend, kFilter};
      EXPECT_EQ(after, want_after);
      EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
      EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
      EXPECT_EQ(rd64(kColour), kPlain);
    }
  }
}

// ---- after the cards, with this unit's icons real --------------------------------------------------------------

TEST_F(Head, SelectorThreeDrawsTheRealIconsForModeTwo) {
  // Entered at the cards' return point with the frame the head made; the
  // table sends index 2 to the second layout's case, so no text is printed.
  const Row rows[2] = {{2, 1, {2, 0}}, {1, 0, {2}}};
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&rows](EeContext& c) {
                                               draw_services::calls().clear();
                                               answers_in_turn::restart();
                                               write_rows(rows);
                                               wr64(kColour, kColourBefore);
                                               for (u32 r = s0; r <= s4; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                               wr64(kSp + 0x50, 0x1000);
                                               *ram(kModeByte) = 2;
                                               for (u32 i = 0; i < 8; ++i) wr32(kLayouts + 4 * i, 0x3C4208);
                                               wr32(kLayouts + 8, 0x3C4250);
                                               c.gpr[s0].lo = 3;
                                               c.gpr[s2].lo = 2;
                                               c.gpr[s4].lo = kPlain;
                                             }),
                         .memory = {{ram(kRows), 2 * kRowBytes}},
                         .writes = {{kColour, 8}},
                         .frame = 0x60};
  const harness::Outcome o = harness::checked_run(0x3C4078, s);
  const Expected icons = expected_rows(rows);
  std::vector<u32> want = {kBlend};
  for (const Want& k : icons.calls) want.push_back(k.target);
  for (const u32 t : {kImage, kImage, kImageEnd, kPair, kFilter}) want.push_back(t);
  ASSERT_EQ(call_targets(o), want);
  const std::vector<Seen> got = draw_services::last(want.size());
  for (std::size_t i = 0; i < icons.calls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "icon call " << i);
    EXPECT_EQ(got[1 + i].ra, icons.calls[i].ra);
    EXPECT_EQ(got[1 + i].r[0], icons.calls[i].a[0]);
    EXPECT_EQ(got[1 + i].r[1], icons.calls[i].a[1]);
    EXPECT_EQ(got[1 + i].colour, icons.calls[i].colour);
  }
  EXPECT_EQ(got[1 + icons.calls.size()].r[1], 0xF9u) << "the second layout after the icons";
  EXPECT_EQ(got.back().ra, 0x1000u);
  EXPECT_EQ(rd64(kColour), kPlain);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x60);
  for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r);
  // The body's own charges around the icons: 0x3C4078 (4), the mode byte
  // with the call (4 + 2), the switch (3), the mode's row (5), the table (7),
  // case 0x3C4250 (1), the second layout (14), then 1 + 9.
  EXPECT_EQ(o.cycles, icons.cycles + 4 + 4 + 2 + 3 + 5 + 7 + 1 + 14 + 1 + 9);
}

// ---- the entry sweep -------------------------------------------------------------------------------------------

TEST_F(Icons, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kIcons, kHeadEnd}});
  ASSERT_EQ(mine.size() - 1, 8u);
  EXPECT_EQ(mine[1], 264u);
  EXPECT_EQ(mine.back(), 271u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               from_marked(kSp, kGp)(c);
                               draw_services::calls().clear();
                               answers_in_turn::restart();
                               const Row rows[2] = {{2, 1, {2, 0}}, {1, 0, {1}}};
                               write_rows(rows);
                               c.gpr[ra].lo = 0x1000;
                               // the icons' registers, for an entry inside their loops
                               c.gpr[s0].lo = kRows;
                               c.gpr[s1].lo = 0;
                               c.gpr[s2].lo = 0;
                               c.gpr[s5].lo = kRows;
                               c.gpr[s6].lo = 30;
                               c.gpr[s7].lo = 40;
                               c.gpr[fp].lo = kRows;
                               // the head's: a negative selector leaves at once
                               c.gpr[a0].lo = kBlock;
                               c.gpr[a1].lo = sx(0xFFFFFFFF);
                               c.gpr[a2].lo = 3;
                               for (u32 o = 0; o < 0xA0; o += 8) wr64(kSp + o, 0);
                               wr64(kSp + 0x90, 0x1000);
                               wr64(kSp + 0x50, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kColour, 8}},
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
