// The result display 0x3DD5B8 of unit 0x3DC000, the formatted-text routine
// 0x3C6C60 a stand-in that records each text and answers the name's width,
// the colour index, icon code and icon routines recording stubs: the text
// state words, the icon pair's address from the player record's selector
// (fixture records), the captions' arguments, the name centred with the
// halving toward zero, the time split against host integer arithmetic with
// its clamp at 100 minutes, and the charge.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()

namespace {

using namespace services_test;

constexpr u32 kResult = 0x3DD5B8, kColourIndex = 0x3BF180, kIconCode = 0x3CF230, kIcon = 0x3CBFB8,
              kText = 0x3C6C60;
constexpr u32 kP = 0x230000, kItems = 0x415840, kPairs = 0x440940, kPlayers = 0x879640, kStride = 0xB8A0;

class Result : public Fixture<0x3DC000, 0x3C4000, 0x3BC000, 0x3CC000, 0x3C8000> {};

// Fixture game data: player 1 with selector 1, item 5 whose record names
// "name" (or another player, selector and item with their pair and name).
harness::Setup setup(i32 t, u32 width, i16 player = 1, i16 selector = 1, i16 item = 5) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                text_stub::texts().clear();
                                text_stub::width() = [width](const text_stub::Text& x) -> u64 {
                                  return x.format == 0x522C20 ? width : 0x55;
                                };
                                harness::script(kIconCode, {.v0 = 0x2A, .f0 = 0, .writes = {}});
                                wr16(kP + 0x1E, static_cast<u16>(player));
                                wr16(kP + 0x26, static_cast<u16>(item));
                                wr16(kP + 0x20, 0x7777);
                                wr16(kPlayers + kStride * player, static_cast<u16>(selector));  // the player's selector
                                wr32(kPairs + 0x60 * player + 0x30 * selector, 0x1B);
                                wr32(kPairs + 0x60 * player + 0x30 * selector + 4, 3);
                                wr32(kItems + 4 * item, 0x231000);
                                wr32(0x231000, 0x232000);  // the item's name
                                wr32(kGp - 0x69C0, 0x11111111);
                                wr64(kGp - 0x69B8, 0x2222222222222222ull);
                                wr32(kGp - 0x69BC, 0x33333333);
                                c.gpr[a0].lo = kP;
                                c.gpr[a1].lo = sx(static_cast<u32>(t));
                              }),
          .writes = {{kGp - 0x69C0, 4}, {kGp - 0x69B8, 8}}};
}

TEST_F(Result, TextsIconAndTheTimeSplit) {
  for (i32 t : {0, 59, 61, 3599, 3600, 359999, 360000, 360001, 0x7FFFFFFF, -61}) {
    SCOPED_TRACE(t);
    const harness::Outcome o = harness::checked_run(kResult, setup(t, 100));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kColourIndex, kIconCode, kIcon, kText, kText, kText, kText}));
    EXPECT_EQ(o.calls[0].a[0], 0x43B7F8u);
    EXPECT_EQ(o.calls[1].a[0], 0x1Bu) << "the pair at 0x440940 + 0x60 + 0x30";
    EXPECT_EQ(o.calls[1].a[1], 3u);
    EXPECT_EQ(o.calls[2].a[0], 0x2Au);
    EXPECT_EQ(o.calls[2].a[1], 0x126u);
    EXPECT_EQ(o.calls[2].a[2], 0xAEu);
    EXPECT_EQ(o.calls[2].a[3], 0u);
    EXPECT_EQ(rd32(kGp - 0x69C0), 0xFFFF0u);
    EXPECT_EQ(rd64(kGp - 0x69B8), 0x80808080ull);
    EXPECT_EQ(rd32(kGp - 0x69BC), 0x33333333u);
    const std::vector<text_stub::Text>& x = text_stub::texts();
    ASSERT_EQ(x.size(), 4u);
    EXPECT_EQ(x[0].format, 0x522C00u);
    EXPECT_EQ(x[0].x, 0x32u);
    EXPECT_EQ(x[0].y, 0x64u);
    EXPECT_EQ(x[0].a3, 0xAu);
    EXPECT_EQ(x[0].t0, 8u);
    EXPECT_EQ(x[0].t1, 0xBu);
    EXPECT_EQ(x[1].format, 0x522C20u);
    EXPECT_EQ(x[1].x, 0xAu);
    EXPECT_EQ(x[1].y, 6u);
    EXPECT_EQ(x[1].a3, 0x232000u);
    EXPECT_EQ(x[2].format, 0x522C30u);
    EXPECT_EQ(x[2].x, 270u) << "(640 - 100) / 2";
    EXPECT_EQ(x[2].y, 0xFAu);
    EXPECT_EQ(x[2].a3, 0xAu);
    EXPECT_EQ(x[2].t0, 6u);
    EXPECT_EQ(x[2].t1, 0x13u);
    EXPECT_EQ(x[2].t2, 0x232000u);
    const i32 tt = t < 360000 ? t : 360000;
    EXPECT_EQ(x[3].format, 0x522C40u);
    EXPECT_EQ(x[3].x, 0xDCu);
    EXPECT_EQ(x[3].y, 0x140u);
    EXPECT_EQ(x[3].a3, 0xAu);
    EXPECT_EQ(x[3].t0, 6u);
    EXPECT_EQ(x[3].t1, 0x17u);
    EXPECT_EQ(x[3].t2, static_cast<u32>(tt / 3600)) << "minutes";
    EXPECT_EQ(x[3].t3, static_cast<u32>((tt / 60) % 60)) << "seconds";
    EXPECT_EQ(x[3].stack[0], static_cast<u32>((tt % 60) * 100 / 60)) << "hundredths";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, 115u);
  }
  // The stated cases.
  const i32 a = 359999, b = 360000;
  EXPECT_EQ(a / 3600, 99);
  EXPECT_EQ((a / 60) % 60, 59);
  EXPECT_EQ((a % 60) * 100 / 60, 98);
  EXPECT_EQ(b / 3600, 100);
}

// A player, selector and item index with their halfwords' top bits set
// reach below the tables: they are signed.
TEST_F(Result, NegativeIndicesAreSigned) {
  const harness::Outcome o = harness::checked_run(kResult, setup(100, 100, -1, -2, -3));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kColourIndex, kIconCode, kIcon, kText, kText, kText, kText}));
  EXPECT_EQ(o.calls[1].a[0], 0x1Bu) << "the pair at 0x440940 - 0x60 - 0x60";
  EXPECT_EQ(o.calls[1].a[1], 3u);
  const std::vector<text_stub::Text>& x = text_stub::texts();
  ASSERT_EQ(x.size(), 4u);
  EXPECT_EQ(x[1].a3, 0x232000u) << "the name through the word at 0x415840 - 12";
  EXPECT_EQ(x[2].t2, 0x232000u);
  EXPECT_EQ(o.cycles, 115u);
}

// The name centred, the halving toward zero: 641 gives 0, 643 gives -1.
TEST_F(Result, NameCentredTowardZero) {
  for (const auto& [w, x] : {std::pair{0u, 320}, std::pair{639u, 0}, std::pair{641u, 0}, std::pair{642u, -1},
                             std::pair{643u, -1}, std::pair{0xFFFFFFFFu, 320}}) {
    SCOPED_TRACE(w);
    harness::checked_run(kResult, setup(100, w));
    ASSERT_EQ(text_stub::texts().size(), 4u);
    EXPECT_EQ(text_stub::texts()[2].x, static_cast<u32>(x));
  }
}

}  // namespace
