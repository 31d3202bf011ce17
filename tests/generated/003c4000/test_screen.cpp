// The ranking screen's body and exits, 0x3C4000-0x3C42D7 of unit 0x3C4000
// (with the harness probes), entered the way the head in unit 0x3C0000
// hands over: the selector in s0, the step in s1, the block in s3 and the
// head's frame above sp. The text layouts' prints run the real printer over
// the text fixtures and this test's formats; unit 0x3CC000 is the test's
// stand-in (the number services answer, every call is recorded with its ra);
// unit 0x3C0000 (the cards and the item icons) is a recording stub. The mode
// byte, its counter, the flag and switch words, the width and the layout
// table 0x51F740 are fixtures; what each way draws and charges follows the
// description of the body.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003c4000/screen_fixtures.h"
#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/stub_calls.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace text_fixture;
using namespace screen_fixtures;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kBody = 0x3C4000, kFromHead = 0x3C4004, kBodyEnd = 0x3C42D8;
constexpr u32 kFilter = 0x3CD918, kBlend = 0x3CD868, kImage = 0x3CD7E8, kImageEnd = 0x3CD998, kPair = 0x3CE258,
              kPairAt = 0x3CE2B8, kCards = 0x3C3948, kIcons = 0x3C3DC0;
constexpr u32 kBlock = 0x1FAC908;
constexpr u64 kPlain = 0x80808080u, kColourBefore = 0x0123456789ABCDEFull;

void fixtures(const Screen& k) {
  write_screen_data(k);
  wr64(kColourWord, kColourBefore);
  // The head's frame: s0..s4 of its caller and the caller's ra.
  for (u32 r = s0; r <= s4; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
  wr64(kSp + 0x50, 0x1000);
}

harness::Setup screen_setup(const Screen& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                TextTest::clear();
                                fixtures(k);
                                c.gpr[s0].lo = static_cast<u64>(k.selector);
                                c.gpr[s1].lo = k.step;
                                c.gpr[s3].lo = kBlock;
                                c.gpr[a0].lo = 1;
                              }),
          .memory = {{ram(kCursor), 16}, {ram(kDepth), 0x18}, {ram(kFontId), 0x10}},
          .max_dispatches = 1000000,
          .writes = text_writes(),
          .frame = 0x60};
}

// A call of the body into unit 0x3CC000: its target, the arguments the
// body sets (the rest not compared) and its ra.
struct Draw {
  u32 target;
  std::vector<u64> args;
  u32 ra;
};

// A print: the format and the arguments the body sets.
struct Text {
  std::vector<u32> args;
};

struct Want {
  std::vector<Draw> draws;
  std::vector<Text> texts;
  bool cards = false, icons = false;
  u64 own = 0;  // the body's own charges
};

// What the description gives for a run entered at 0x3C4004.
Want expected(const Screen& k) {
  Want w;
  w.draws = {{kFilter, {1, 1}, 0x3C400C}, {kBlend, {1, 0}, 0x3C4024}};
  w.own = 2 + 6 + 3;
  const auto second_layout = [&w]() {
    w.draws.push_back({kImage, {1, 0xF9}, 0x3C4260});
    w.draws.push_back({kImage, {1, 0xFA}, 0x3C426C});
    w.draws.push_back({kImageEnd, {1}, 0x3C4274});
    w.draws.push_back({kPair, {1, 0xF9, 0xFA, 0, 0}, 0x3C428C});
    w.own += 3 + 3 + 2 + 6;
  };
  const auto leave = [&w](u64 first) {
    w.draws.push_back({kFilter, {1, 1}, 0x1000});
    w.own += first + 9;
  };
  if (k.flag != 0) {
    second_layout();
    leave(1);
    return w;
  }
  w.draws.push_back({kImage, {1, 0xF5}, 0x3C403C});
  w.draws.push_back({kImage, {1, 0xF6}, 0x3C404C});
  w.draws.push_back({kImageEnd, {1}, 0x3C4054});
  w.draws.push_back({kPair, {1, 0xF5, 0xF6, 0, 0}, 0x3C406C});
  w.cards = true;
  w.own += 3 + 4 + 2 + 6 + 3 + 2;
  if (k.selector == 2) {
    leave(1);
    return w;
  }
  w.draws.push_back({kBlend, {1, 0}, 0x3C4088});
  w.own += 2 + 4;
  if (k.mode == 2) {
    w.icons = true;
    w.own += 2;
  }
  w.own += 3;
  if (k.on != 0) {
    w.own += 3;
    if (k.on2 != 0) {
      const i32 half = k.width / 2;  // toward zero
      w.draws.push_back({kImage, {1, 0xF7}, 0x3C40C0});
      w.draws.push_back({kImage, {1, 0xF8}, 0x3C40CC});
      w.draws.push_back({kImageEnd, {1}, 0x3C40D4});
      w.draws.push_back({kPairAt, {1, 0xF7, 0xF8, sx(static_cast<u32>(0x140 - half)), 0x154}, 0x3C4104});
      w.own += 2 + 3 + 2 + 12;
      leave(2);
      return w;
    }
    w.own += 1;
  }
  w.own += 5;
  if (k.mode > 7) {
    leave(1);
    return w;
  }
  w.own += 7;
  const u32 s = static_cast<u32>(k.counter) + 1;
  const auto centred = [](u32 format) { return static_cast<u32>(0x140 - advance_of(format) / 2); };
  const auto second_half = [&]() {
    w.texts.push_back({{0x51F6D0, 0xA, 0xA, s}});
    w.texts.push_back({{0x51F6E0, centred(0x51F6D0), 0x181, 0xA, 0xA, 0xE, s}});
    w.own += 6 + 13;
    leave(2);
  };
  switch (kLayoutTable[k.mode]) {
    case kCase40:
      w.own += 11;
      if (s == 8) {
        w.texts.push_back({{0x51F6F0, 0xEB, 0x15E, 0xA, 8, 0xE}});
        w.texts.push_back({{0x51F6C0, 0xF0, 0x181, 0xA, 8, 0xE}});
        w.own += 9;
        leave(2);
      } else {
        w.texts.push_back({{0x51F6C0, 0xF8, 0x15E, 0xA, 7, 0xE}});
        second_half();
      }
      break;
    case kCase94:
      w.texts.push_back({{0x51F700, 0xFB, 0x15E, 0xA, 7, 0xE}});
      w.own += 8;
      second_half();
      break;
    case kCase08:
      w.texts.push_back({{0x51F710, 0xA, 7}});
      w.texts.push_back({{0x51F720, centred(0x51F710), 0x181, 0xA, 7, 0xE}});
      w.own += 5 + 12;
      leave(2);
      break;
    default:
      w.own += 1;
      second_layout();
      leave(1);
  }
  return w;
}

// The body's own calls into unit 0x3CC000 (the printer's have their ra in
// the printer).
std::vector<draw_services::Call> body_draws() {
  std::vector<draw_services::Call> r;
  for (const draw_services::Call& k : draw_services::calls())
    if ((k.ra >= kBody && k.ra < kBodyEnd) || k.ra == 0x1000) r.push_back(k);
  return r;
}

class ScreenBody : public TextTest {};

// Runs a case from `start` and checks the calls, prints, charges, colour and
// registers the description gives.
void check(const Screen& k, u32 start = kFromHead) {
  const harness::Setup s = screen_setup(k);
  const harness::Outcome o = harness::checked_run(start, s);
  const Want w = expected(k);
  const auto draws = body_draws();
  ASSERT_EQ(draws.size(), w.draws.size());
  for (std::size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "draw call " << i);
    EXPECT_EQ(draws[i].target, w.draws[i].target);
    EXPECT_EQ(draws[i].ra, w.draws[i].ra);
    for (std::size_t r = 0; r < w.draws[i].args.size(); ++r)
      EXPECT_EQ(draws[i].r[r], w.draws[i].args[r]) << "argument " << r;
    EXPECT_EQ(draws[i].colour, i < 2 ? kColourBefore : kPlain);
  }
  ASSERT_EQ(prints().size(), w.texts.size());
  for (std::size_t i = 0; i < prints().size(); ++i) {
    SCOPED_TRACE(testing::Message() << "print " << i);
    for (std::size_t r = 0; r < w.texts[i].args.size(); ++r)
      EXPECT_EQ(prints()[i].r[r], w.texts[i].args[r]) << "argument " << r;
  }
  const std::vector<harness::StubCall> cards = unit_test::stub_calls_to(o, kCards);
  ASSERT_EQ(cards.size(), w.cards ? 1u : 0u);
  if (w.cards) {
    EXPECT_EQ(cards[0].a[0], kBlock);
    EXPECT_EQ(cards[0].a[1], k.step);
  }
  EXPECT_EQ(unit_test::stub_calls_to(o, kIcons).size(), w.icons ? 1u : 0u);
  EXPECT_EQ(rd64(kColourWord), kPlain);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x60) << "the head's frame released";
  for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r) << "register " << r;
  EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
  const u64 own = harness::own_cycles(start, kBody, kBodyEnd, s).own;
  EXPECT_EQ(own, w.own + (start == kBody ? 1 : 0));
}

TEST_F(ScreenBody, TheFlagWordDrawsTheSecondPairAlone) {
  for (const i64 selector : {2, 3})
    for (const u32 flag : {1u, 0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "selector " << selector << ", flag " << std::hex << flag);
      check({.selector = selector, .flag = flag, .mode = 2, .on = 1, .on2 = 1});
    }
}

TEST_F(ScreenBody, SelectorTwoReturnsAfterTheCards) {
  // The mode byte 2 and both switches set would draw more for selector 3.
  for (const u8 mode : {u8{0}, u8{2}, u8{0xFF}}) {
    SCOPED_TRACE(int{mode});
    check({.selector = 2, .mode = mode, .on = 1, .on2 = 1, .width = -5});
  }
}

TEST_F(ScreenBody, EachModeByteTakesItsTableWord) {
  for (u8 mode = 0; mode < 8; ++mode)
    for (const i32 counter : {7, 0, -1}) {
      SCOPED_TRACE(testing::Message() << "mode " << int{mode} << ", counter " << counter);
      check({.mode = mode, .counter = counter});
    }
}

TEST_F(ScreenBody, ModeBytesFromEightLeaveThroughTheCommonExit) {
  for (const u8 mode : {u8{8}, u8{9}, u8{0x80}, u8{0xFF}}) {
    SCOPED_TRACE(int{mode});
    check({.mode = mode, .counter = 7});
  }
}

TEST_F(ScreenBody, TheCounterIsASignedWordPlusOne) {
  // Only counter + 1 = 8 takes the first case's short way; its neighbours,
  // a wrapped maximum and a value that is 8 in its low byte only do not.
  for (const i32 counter : {7, 6, 8, INT_MAX, -1, INT_MIN, 0x107}) {
    SCOPED_TRACE(counter);
    check({.mode = 0, .counter = counter});
    check({.mode = 1, .counter = counter});
  }
}

TEST_F(ScreenBody, TheSwitchesChooseTheWidePairOrTheTexts) {
  const struct {
    u16 on, on2;
  } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0x8000, 0x8000}, {0xFFFF, 0}, {0, 0xFFFF}};
  for (const auto& k : cases)
    for (const u8 mode : {u8{2}, u8{3}, u8{9}}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.on << " " << k.on2 << ", mode " << int{mode});
      check({.mode = mode, .counter = 7, .on = k.on, .on2 = k.on2, .width = 7});
    }
}

TEST_F(ScreenBody, TheWidthIsHalvedTowardZero) {
  for (const i32 width : {-5, 5, -4, 4, -1, 1, 0, INT_MAX, INT_MIN, INT_MIN + 1}) {
    SCOPED_TRACE(width);
    check({.mode = 1, .on = 1, .on2 = 1, .width = width});
  }
  // -5 gives -2: a3 = 0x142.
  check({.mode = 1, .on = 1, .on2 = 1, .width = -5});
  const auto draws = body_draws();
  ASSERT_EQ(draws.size(), 12u);
  EXPECT_EQ(draws[10].target, kPairAt);
  EXPECT_EQ(draws[10].r[3], 0x142u);
}

TEST_F(ScreenBody, TheAdvancesCentreTheSecondTexts) {
  // 0x51F6D0 prints 'F' of font 10 (-3, halved toward zero to -1) and
  // 0x51F710 "FFFFB" (-5, halved toward zero to -2).
  check({.mode = 1, .counter = 2});
  ASSERT_EQ(prints().size(), 3u);
  EXPECT_EQ(prints()[2].r[1], 0x141u);
  check({.mode = 2, .counter = 2});
  ASSERT_EQ(prints().size(), 2u);
  EXPECT_EQ(prints()[1].r[1], 0x142u);
}

TEST_F(ScreenBody, TheColourIsStoredAgainAfterTheCards) {
  // The cards leave a colour of their own: the blend after them sees it,
  // what selector 3 draws after the mode byte's read sees the neutral one.
  constexpr u64 kCardsColour = 0x1122334455667788ull;
  std::vector<u8> bytes(8);
  std::memcpy(bytes.data(), &kCardsColour, 8);
  harness::script(kCards, {.writes = {{ram(kColourWord), bytes}}});
  struct Unscript {
    ~Unscript() { harness::unscript(kCards); }
  } unscript;
  const Screen cases[] = {{.mode = 1, .on = 1, .on2 = 1, .width = 6}, {.mode = 3}, {.mode = 1, .counter = 7}};
  for (const Screen& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{k.mode} << ", switches " << k.on << k.on2);
    harness::checked_run(kFromHead, screen_setup(k));
    const auto draws = body_draws();
    const Want w = expected(k);
    ASSERT_EQ(draws.size(), w.draws.size());
    ASSERT_GT(draws.size(), 6u);
    EXPECT_EQ(draws[6].ra, 0x3C4088u);
    EXPECT_EQ(draws[6].colour, kCardsColour) << "the blend right after the cards";
    for (std::size_t i = 7; i < draws.size(); ++i) EXPECT_EQ(draws[i].colour, kPlain) << "draw call " << i;
    EXPECT_EQ(rd64(kColourWord), kPlain);
  }
}

TEST_F(ScreenBody, TheFirstWordIsTheHeadsSlot) {
  // Entered at 0x3C4000, a0 = 1 is set there first (one more charge).
  for (const i64 selector : {2, 3}) {
    SCOPED_TRACE(selector);
    const Screen k{.selector = selector, .mode = 3};
    const harness::Setup s{.init = [k, base = screen_setup(k).init](EeContext& c) {
                             base(c);
                             c.gpr[a0].lo = harness::register_mark(a0);
                           },
                           .max_dispatches = 1000000,
                           .writes = text_writes(),
                           .frame = 0x60};
    harness::checked_run(kBody, s);
    const auto draws = body_draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].r[0], 1u);
    check(k, kBody);
  }
}

TEST_F(ScreenBody, ATableWordThatIsNoEntryLeavesThroughTheDispatcher) {
  // The word 0x3C4144 lies inside a case: the dispatcher finds no code there.
  const Screen k{.mode = 5};
  const harness::Setup s{.init = [k, base = screen_setup(k).init](EeContext& c) {
                           base(c);
                           wr32(kLayouts + 4 * 5, 0x3C4144);
                         },
                         .max_dispatches = 1000000,
                         .writes = text_writes(),
                         .frame = 0x60};
  const harness::Outcome o = halting_run::run(kFromHead, s, halting_run::missing_code(0x3C4144, 0x3C4088));
  EXPECT_TRUE(prints().empty());
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x3C4144u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 5u);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 1u) << "counter + 1";
  EXPECT_EQ(o.cycles, 2u + 6 + 3 + 3 + 4 + 2 + 6 + 3 + 2 + 2 + 4 + 3 + 5 + 7);
}

// ---- the head's early exits ------------------------------------------------------------------------------------

TEST_F(ScreenBody, TheEarlyExitsRestoreTheFrame) {
  // 0x3C42B8 keeps the ra it finds (the head reloaded it); 0x3C42B4 reloads
  // it first.
  const struct {
    u32 start;
    u64 frame_ra;
    u64 cycles;
  } cases[] = {{0x3C42B8, 0x5550, 7}, {0x3C42B4, 0x1000, 1 + 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [k](EeContext&) {
                                                 for (u32 r = s0; r <= s4; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                                 wr64(kSp + 0x50, k.frame_ra);
                                               }),
                           .frame = 0x60};
    const harness::Outcome o = harness::checked_run(k.start, s);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x60);
    for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {s0, s1, s2, s3, s4, sp, gp, ra}));
  }
}

TEST_F(ScreenBody, TheNegativeSelectorsExitReturnsToTheFramesRa) {
  // The head leaves for 0x3C42B4 before its reload: the ra there is the
  // frame's, not the one the exit finds.
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               for (u32 r = s0; r <= s4; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                               wr64(kSp + 0x50, 0x5550);
                                             }),
                         .frame = 0x60};
  const harness::Outcome o = halting_run::run(0x3C42B4, s, halting_run::missing_code(0x5550, 0x5550));
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x5550u);
  EXPECT_EQ(o.ctx.pc & ~1u, 0x5550u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x60);
  for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r);
  EXPECT_TRUE(o.calls.empty());
}

// ---- the entry sweep -------------------------------------------------------------------------------------------

TEST_F(ScreenBody, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kBody, kBodyEnd}});
  ASSERT_EQ(mine.size() - 1, 31u);
  EXPECT_EQ(mine[1], 1u);
  EXPECT_EQ(mine.back(), 31u);
  const Screen k{.mode = 1, .counter = 7, .on = 1, .on2 = 1, .width = -5};
  const harness::Setup s{.init =
                             [k](EeContext& c) {
                               from_marked(kSp, kGp)(c);
                               TextTest::clear();
                               fixtures(k);
                               c.gpr[ra].lo = 0x1000;
                               c.gpr[s0].lo = 3;
                               c.gpr[s1].lo = 7;
                               c.gpr[s2].lo = 2;
                               c.gpr[s3].lo = kBlock;
                               c.gpr[s4].lo = kPlain;
                               // the mode byte's record, for an entry in the layouts' test
                               c.gpr[v0].lo = kModeByte;
                               c.gpr[a1].lo = 1;
                               c.gpr[a0].lo = 1;
                             },
                         .max_dispatches = 1000000,
                         .writes = text_writes(),
                         .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
