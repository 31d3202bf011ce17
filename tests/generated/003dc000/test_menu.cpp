// The scrolling list panel 0x3DC9C8 of unit 0x3DC000 with the formatted text
// renderer and the textured frame real (the packet buffer answering no
// buffer), the string skip and string width of unit 0x3D8000 answered call by
// call and its rectangles and scissors recorded, the icon and effect routines
// recording stubs: the cursor input with its wrap, the scroll offset's
// damping, the rows' bands, the filler and the scroll bar, the empty list,
// and the charge of a four-item list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/003d8000/e_003d8000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"

ANSWERS_IN_TURN_UNIT(003d8000)

namespace {

using namespace services_test;

constexpr u32 kMenu = 0x3DC9C8, kMenuEnd = 0x3DD098, kRect = 0x3DBCF0, kScissor = 0x3DBAA8, kSkip = 0x3DB8E8,
              kWidth = 0x3DB9A0, kEffect = 0x374CD8, kIconCode = 0x3CF230, kIcon = 0x3CBFB8;
constexpr u32 kD = 0x250000, kList = 0x1FC4930 + 16 * 3, kColours = 0x4564F0;

class Menu : public Fixture<0x3DC000, 0x3D8000, 0x398000, 0x3CC000, 0x3C8000, 0x374000, 0x40C000> {};

struct Input {
  u32 a = 0, b = 0;
};

// Player p's list record 3 over n items "u0", "l0", ...; the widths 0x3DB9A0 answers in turn.
harness::Setup setup(u32 p, u32 n, u32 cursor, i32 scroll, Input in, std::vector<u32> widths = {5, 0, 7, 1, 2},
                     std::string first = "u0", u8 place = 7, i16 h = 3, i16 selector = 1) {
  const u32 list = static_cast<u32>(0x1FC4930 + 16 * h);
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                wr16(0x879640 + 0xB8A0 * p + 0x22, static_cast<u16>(h));
                                wr16(0x879640 + 0xB8A0 * p, static_cast<u16>(selector));
                                // The icon pair of the player's selector.
                                const u32 pair = static_cast<u32>(0x440940 + 0x60 * static_cast<i32>(p) + 0x30 * selector);
                                wr32(pair, 0x5A5A0000u + p);
                                wr32(pair + 4, 0x0000A5A5u + static_cast<u32>(selector));
                                wr32(list + 0, kD);
                                wr32(list + 4, 0x12345678);
                                wr32(list + 8, cursor);
                                wr32(list + 12, static_cast<u32>(scroll));
                                ram(kD)[0] = static_cast<u8>(n);
                                u32 at = kD + 1;
                                std::vector<std::string> strings = {"T"};
                                for (u32 i = 0; i < n; ++i) {
                                  strings.push_back(i == 0 ? first : "u" + std::to_string(i));
                                  strings.push_back("l" + std::to_string(i));
                                }
                                std::vector<answers_in_turn::Answer> ends;
                                for (const std::string& t : strings) {
                                  std::memcpy(ram(at), t.c_str(), t.size() + 1);
                                  at += static_cast<u32>(t.size()) + 1;
                                  ends.push_back({at, 0});
                                }
                                answers_in_turn::answers[kSkip] = {ends.begin() + 1, ends.end()};
                                std::vector<answers_in_turn::Answer> w;
                                for (u32 x : widths) w.push_back({x, 0});
                                answers_in_turn::answers[kWidth] = w;
                                answers_in_turn::restart();
                                wr32(0x415728 + 4 * 2, in.a);
                                wr32(0x415718 + 4 * 2, in.b);
                                ram(0x43B7F8)[0] = place;
                                for (u32 t = 0; t < 8; ++t) {
                                  wr32(kColours + 8 * t, 0x11000000u + t);
                                  wr32(kColours + 8 * t + 4, 0x22000000u + t);
                                }
                                std::memset(ram(0x522B90), 0, 8);
                                std::memset(ram(0x5F6910), 0, 16);
                                harness::script(0x399520, {.v0 = 0, .f0 = 0, .writes = {}});
                                c.gpr[a0].lo = p;
                                c.gpr[a1].lo = 2;
                              }),
          .writes = {{list + 8, 8}, {kGp - 0x69C0, 0x10}, {kGp - 0x6090, 12}, {kGp - 0x67C0, 6}}};
}

std::vector<harness::StubCall> calls_of(const harness::Outcome& o, u32 target) {
  std::vector<harness::StubCall> r;
  for (const harness::StubCall& k : o.calls)
    if (k.target == target) r.push_back(k);
  return r;
}

TEST_F(Menu, EmptyListDrawsNothing) {
  const harness::Outcome o = harness::checked_run(kMenu, setup(0, 0, 0, 0, {}));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 51u + 12);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Four items: no input, four rows, the filler of height 0, no scroll bar.
TEST_F(Menu, FourItemsFillerAndRows) {
  const harness::Setup s = setup(1, 4, 0, 0, {0x4000, 0});
  const harness::Outcome o = harness::checked_run(kMenu, s);
  EXPECT_TRUE(calls_of(o, kEffect).empty()) << "no input below five items";
  const std::vector<harness::StubCall> r = calls_of(o, kRect);
  const u32 x = 0x150, y = 0x3B, Y0 = y + 0x32;
  ASSERT_EQ(r.size(), 1u + 1 + 7);
  EXPECT_EQ(r[0].a[0], x - 8);
  EXPECT_EQ(r[0].a[1], y - 8);
  EXPECT_EQ(r[0].a[2], 300u);
  EXPECT_EQ(r[0].a[3], 58u);
  EXPECT_EQ(r[0].t[0], 0xFFFEu);
  EXPECT_EQ(static_cast<u32>(r[0].t[1]), 0x40405073u);
  EXPECT_EQ(r[1].a[1], Y0 + 72 * 4) << "the filler under the rows";
  EXPECT_EQ(r[1].a[3], 0u) << "of height 0";
  EXPECT_EQ(static_cast<u32>(r[1].t[1]), 0x22000000u);
  // Rows of widths 5, 0, 7, 1: two bands, one full band, two, two.
  EXPECT_EQ(r[2].a[1], Y0);
  EXPECT_EQ(r[2].a[3], 18u);
  EXPECT_EQ(static_cast<u32>(r[2].t[1]), 0x11000000u);
  EXPECT_EQ(r[3].a[1], Y0 + 18);
  EXPECT_EQ(r[3].a[3], 54u);
  EXPECT_EQ(r[4].a[1], Y0 + 72);
  EXPECT_EQ(r[4].a[3], 72u);
  EXPECT_EQ(static_cast<u32>(r[4].t[1]), 0x22000000u);
  EXPECT_EQ(r[5].a[1], Y0 + 144);
  EXPECT_EQ(r[7].a[1], Y0 + 216);
  const std::vector<harness::StubCall> sc = calls_of(o, kScissor);
  ASSERT_EQ(sc.size(), 2u);
  EXPECT_EQ(sc[0].a[2], Y0);
  EXPECT_EQ(sc[0].a[3], Y0 + 0x120);
  EXPECT_EQ(sc[1].a[3], 0x1BFu);
  EXPECT_EQ(calls_of(o, kIconCode).size(), 1u);
  EXPECT_EQ(calls_of(o, kIcon)[0].a[1], x - 3);
  EXPECT_EQ(rd32(kList + 8), 0u);
  EXPECT_EQ(rd32(kList + 12), 0u);
  // 51 + 11 + 12 + 8 + 3 + 21 + 7, the skipped input 3, the damping 3, q 15,
  // the wrap tests 3 + 3, the skip's set-up 5, the clip 5, the few test 3,
  // the filler 16 and its branch 2, the rows' set-up 6, the rows (6 + 45,
  // 6 + 37, 6 + 45, 6 + 45 and the wrap 4) and the end 5 + 17.
  EXPECT_EQ(harness::own_cycles(kMenu, kMenu, kMenuEnd, s).own,
            113u + 3 + 3 + 15 + 3 + 3 + 5 + 5 + 3 + 16 + 2 + 6 + (51 + 43 + 51 + 51 + 4) + 22);
}

// The cursor moves by the input and wraps; S takes 72 d before the damping.
TEST_F(Menu, CursorInputAndDamping) {
  const struct {
    const char* name;
    u32 n, cursor;
    i32 scroll;
    Input in;
    u32 cursor_after;
    i32 scroll_after;
    bool effect;
  } cases[] = {
      {"down wraps to 0", 5, 4, 0, {0x4000, 0}, 0, 72 - 25, true},
      {"up wraps to n - 1", 6, 0, 0, {0x1000, 0}, 5, -(72 - 25), true},
      {"page down", 9, 2, 0, {0x2000, 0}, 6, 288 - 97, true},
      {"page up", 9, 2, 0, {0x8000, 0}, 7, -(288 - 97), true},
      {"page down ignored under B 0x1000", 9, 2, 0, {0x2000, 0x1000}, 2, 0, false},
      {"page down ignored under B 0x4000", 9, 2, 0, {0x2000, 0x4000}, 2, 0, false},
      {"down accepted under B", 9, 2, 0, {0x4000, 0x5000}, 3, 72 - 25, true},
      {"a cursor at n counts as 0", 5, 5, 0, {0x4000, 0}, 1, 72 - 25, true},
      {"a cursor past n counts as 0", 5, 0xFFFFFFFF, 0, {0, 0}, 0, 0, false},
      {"S -1 decays to 0", 5, 1, -1, {0, 0}, 1, 0, false},
      {"S 72 decays to 47", 5, 1, 72, {0, 0}, 1, 47, false},
      {"S -72 decays to -47", 5, 1, -72, {0, 0}, 1, -47, false},
      // |S| wraps to 0x80000000: (m + 3) / 3 is signed, m less it below 0, so 0.
      {"S 0x80000000 decays to 0", 5, 1, INT32_MIN, {0, 0}, 1, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(kMenu, setup(0, k.n, k.cursor, k.scroll, k.in));
    EXPECT_EQ(rd32(kList + 8), k.cursor_after);
    EXPECT_EQ(static_cast<i32>(rd32(kList + 12)), k.scroll_after);
    const std::vector<harness::StubCall> e = calls_of(o, kEffect);
    ASSERT_EQ(e.size(), k.effect ? 1u : 0u);
    if (k.effect) {
      EXPECT_EQ(e[0].a[0], 0x103Fu);
      EXPECT_EQ(e[0].a[1], 0u);
    }
  }
  // The run of a lone 72: 47, 31, 20, 13, 8, 5, 3, 1, 0, against the stated rule.
  i32 m = 72;
  std::vector<i32> run;
  while (m != 0) {
    m = m - (m + 3) / 3;
    if (m < 0) m = 0;
    run.push_back(m);
  }
  EXPECT_EQ(run, (std::vector<i32>{47, 31, 20, 13, 8, 5, 3, 1, 0}));
}

// Five items and more: the track, the thumb of 1152 / n and its copy 288
// higher; a count byte from 0x80 up is unsigned.
TEST_F(Menu, ScrollBar) {
  for (const u32 n : {8u, 130u}) {
  SCOPED_TRACE(n);
  const harness::Outcome o = harness::checked_run(kMenu, setup(0, n, 3, 0, {}, {5, 5, 5, 5, 5, 5}));
  const std::vector<harness::StubCall> r = calls_of(o, kRect);
  const u32 x = 0x14, Y0 = 0x3B + 0x32;
  ASSERT_EQ(r.size(), 1u + 3 + 10);
  const u32 to = static_cast<u32>(static_cast<i32>((4.0f * (72 * 3)) / static_cast<float>(n)));
  EXPECT_EQ(r[1].a[0], x + 0x11E);
  EXPECT_EQ(r[1].a[1], Y0);
  EXPECT_EQ(r[1].a[2], 6u);
  EXPECT_EQ(r[1].a[3], 288u);
  EXPECT_EQ(r[1].t[0], 0xFFFDu);
  EXPECT_EQ(static_cast<u32>(r[1].t[1]), 0xFFFFFF80u);
  EXPECT_EQ(r[2].a[1], Y0 + to);
  EXPECT_EQ(r[2].a[3], 1152u / n);
  EXPECT_EQ(r[2].t[0], 0xFFFFu);
  EXPECT_EQ(static_cast<u32>(r[2].t[1]), 0xB0B0B080u);
  EXPECT_EQ(static_cast<u32>(r[3].a[1]), Y0 + to - 288);
  EXPECT_EQ(static_cast<u32>(r[3].t[1]), 0xB0B0B080u);
  // The first row: cursor 3 with S 0 puts item 3 at the top; 2 f strings skipped.
  EXPECT_EQ(calls_of(o, kSkip).size(), 6u);
  EXPECT_EQ(r[4].a[1], Y0);
  }
}

// A player, list and selector index with their top bits set, all signed:
// player -1's record, list -2 and the icon pair of selector -1.
TEST_F(Menu, NegativeIndicesAreSigned) {
  const u32 list = 0x1FC4930 - 32;
  const harness::Outcome o =
      harness::checked_run(kMenu, setup(0xFFFFFFFFu, 5, 4, 0, {0x4000, 0}, {5, 0, 7, 1, 2}, "u0", 7, -2, -1));
  EXPECT_EQ(rd32(list + 8), 0u) << "down wraps to 0";
  EXPECT_EQ(static_cast<i32>(rd32(list + 12)), 72 - 25);
  const std::vector<harness::StubCall> ic = calls_of(o, kIconCode);
  ASSERT_EQ(ic.size(), 1u);
  EXPECT_EQ(ic[0].a[0], 0x5A59FFFFu) << "the pair at 0x440940 - 0x60 - 0x30";
  EXPECT_EQ(ic[0].a[1], 0xA5A4u);
  const std::vector<harness::StubCall> r = calls_of(o, kRect);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].a[0], 0x150u - 8) << "a player other than 0";
}

// A place byte other than 7 (here with its top bit set) puts the panel at
// y 0x59 instead of 0x3B.
TEST_F(Menu, PlaceByteMovesThePanelDown) {
  const harness::Outcome o = harness::checked_run(kMenu, setup(1, 4, 0, 0, {}, {5, 0, 7, 1, 2}, "u0", 0x87));
  const std::vector<harness::StubCall> r = calls_of(o, kRect);
  const u32 y = 0x59, Y0 = y + 0x32;
  ASSERT_EQ(r.size(), 1u + 1 + 7);
  EXPECT_EQ(r[0].a[0], 0x150u - 8);
  EXPECT_EQ(r[0].a[1], y - 8);
  EXPECT_EQ(r[1].a[1], Y0 + 72 * 4) << "the filler under the rows";
  EXPECT_EQ(r[2].a[1], Y0);
  const std::vector<harness::StubCall> sc = calls_of(o, kScissor);
  ASSERT_EQ(sc.size(), 2u);
  EXPECT_EQ(sc[0].a[2], Y0);
  EXPECT_EQ(sc[0].a[3], Y0 + 0x120);
  EXPECT_EQ(calls_of(o, kIcon)[0].a[2], y - 4);
}

// The loops' charges per pass: f < 0 7, f >= n 8; the skip 9, 13 with 0xFC
// and b >= 0xFE, 16 with an escape; a row's escape test 6, 10, 14.
TEST_F(Menu, LoopCharges) {
  {
    SCOPED_TRACE("f = -1: one pass of the first loop");
    const harness::Setup s = setup(0, 4, 0, 100, {});
    EXPECT_EQ(harness::own_cycles(kMenu, 0x3DCCE0, 0x3DCD08, s).own, 7u + 3);
  }
  {
    SCOPED_TRACE("a stored cursor of 9 over 4 items: two passes of the second loop");
    const harness::Setup s = setup(0, 4, 9, 0, {});
    EXPECT_EQ(harness::own_cycles(kMenu, 0x3DCD08, 0x3DCD28, s).own, 8u * 2 + 3);
    harness::checked_run(kMenu, s);
    EXPECT_EQ(rd32(kList + 8), 9u) << "the stored cursor itself is kept below five items";
  }
  const struct {
    const char* name;
    std::string first;
    u64 skip, row;
    u32 t;
  } cases[] = {
      {"no escape", "u0", 9 + 9, 6, 0},
      {"0xFC, 0xFE", "\xFC\xFEu0", 13 + 9, 10, 0},
      {"an escape", "\xFC\x03u0", 16 + 9, 14, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Item 1 first: two strings skipped; the last row wraps to item 0.
    const harness::Setup s = setup(0, 4, 1, 0, {}, {5, 5, 5, 5}, k.first);
    EXPECT_EQ(harness::own_cycles(kMenu, 0x3DCD40, 0x3DCD80, s).own, k.skip);
    EXPECT_EQ(harness::own_cycles(kMenu, 0x3DCEE0, 0x3DCF18, s).own, 6u * 3 + k.row) << "the rows' escape tests";
    const harness::Outcome o = harness::checked_run(kMenu, s);
    const std::vector<harness::StubCall> r = calls_of(o, kRect);
    ASSERT_EQ(r.size(), 2u + 8);
    EXPECT_EQ(static_cast<u32>(r[2].t[1]), 0x11000000u + k.t) << "item 1 in the skipped escape's state";
    EXPECT_EQ(static_cast<u32>(r[8].t[1]), 0x11000000u + k.t) << "item 0 after the wrap, its own escape";
  }
}

}  // namespace
