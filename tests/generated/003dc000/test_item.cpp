// The item panel 0x3DD188 of unit 0x3DC000 with the formatted text renderer
// 0x3DFA00 real (over fixture width and escape tables and fixture format
// strings whose escapes put their arguments into the text globals), the
// string skip 0x3DB8E8 of unit 0x3D8000 answered call by call with the ends
// of the fixture list's strings and its rectangle routine recorded: the row
// state from the escapes met while skipping and at the item, the bands'
// colours with alpha 0x60, the texts' arguments, the count test, the charges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00398000/e_00398000.h"
#include "generated/units/003d8000/e_003d8000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"

ANSWERS_IN_TURN_UNIT(003d8000)
ANSWERS_IN_TURN_UNIT(00398000)

namespace {

using namespace services_test;

constexpr u32 kItem = 0x3DD188, kItemEnd = 0x3DD3C8, kRect = 0x3DBCF0, kSkip = 0x3DB8E8;
constexpr u32 kD = 0x250000, kColours = 0x4564F0, kWidths = 0x4572C0, kEscapes = 0x522D20;
constexpr u32 kX0 = kGp - 0x6090, kColour = kGp - 0x6088, kField = kGp - 0x67C0, kHighlights = kGp - 0x67BE;

class Item : public Fixture<0x3DC000, 0x3D8000, 0x398000, 0x40C000> {};

// The list: count 3, the title, then two strings per item.
const std::vector<std::string> kStrings = {"T",  "\xFC\x05" "a0", "b0", "a1", "b1", "\xFC\xFE" "a2", "b2",
                                           "\xFC\x02" "z", "Bq"};

u32 string_at(u32 k) {
  u32 a = kD + 1;
  for (u32 i = 0; i < k; ++i) a += static_cast<u32>(kStrings[i].size()) + 1;
  return a;
}

i32 width(u8 c) { return 5 + (c & 7); }

// The pen of each glyph drawn: the glyph routine asks 0x399520 for the packet
// buffer with the renderer's pen record in a0 (x, then y).
struct Pen {
  u32 x, y;
  bool operator==(const Pen&) const = default;
};
std::vector<Pen> g_glyphs;
void note_glyph(EeContext& c, u32 target) {
  if (target == 0x399520 && c.gpr[ra].lo == 0x3DEDF4) {
    const u32 pen = static_cast<u32>(c.gpr[a0].lo);
    g_glyphs.push_back({rd16(pen), rd16(pen + 2)});
  }
}

// The list record of the player's list h (signed), item 0's escape value b0.
harness::Setup setup(u32 x, u32 y, u32 j, i64 n, u32 v, u8 b0 = 0x05, i16 h = 2, u8 count = 3) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                // The player's list record and its data.
                                wr16(0x879640 + 0xB8A0 * j + 0x22, static_cast<u16>(h));
                                wr32(0x1FC4930 + 16 * h, kD);
                                ram(kD)[0] = count;
                                for (u32 k = 0; k < kStrings.size(); ++k) {
                                  std::memcpy(ram(string_at(k)), kStrings[k].data(), kStrings[k].size());
                                  ram(string_at(k) + static_cast<u32>(kStrings[k].size()))[0] = 0;
                                }
                                ram(string_at(1) + 1)[0] = b0;
                                // Row colours, every byte distinct; 0xFC the state of the escape 0xFD.
                                for (u32 t : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFCu}) {
                                  wr32(kColours + 8 * t, 0x10203040u + 0x01010101u * t);
                                  wr32(kColours + 8 * t + 4, 0x90A0B0C0u + 0x01010101u * t);
                                }
                                g_glyphs.clear();
                                answers_in_turn::observe = note_glyph;
                                // The renderer's tables and the three format strings.
                                for (u32 i = 0; i < 256; ++i)
                                  ram(kWidths + i)[0] = static_cast<u8>(width(static_cast<u8>(i)));
                                for (u32 k = 0; k < 48; ++k) wr32(kEscapes + 4 * k, 0x3DFC6C);
                                wr32(kEscapes + 4 * ('X' - 0x48), 0x3DFBD0);
                                wr32(kEscapes + 4 * ('Y' - 0x48), 0x3DFBE0);
                                wr32(kEscapes + 4 * ('K' - 0x48), 0x3DFC40);
                                wr32(kEscapes + 4 * ('w' - 0x48), 0x3DFC2C);
                                wr32(kEscapes + 4 * ('H' - 0x48), 0x3DFC58);
                                std::memcpy(ram(0x5F6920), "\xFFK\xFFw", 5);
                                std::memcpy(ram(0x5F6918), "\xFFX\xFFY", 5);
                                std::memcpy(ram(0x5F6928), "\xFFX\xFFY\xFFH", 7);
                                wr32(kX0, 0);
                                wr32(kX0 + 4, 0);
                                wr32(kColour, 0);
                                wr16(kField, 0x7FFF);
                                wr16(kHighlights, 0);
                                harness::script(0x399520, {.v0 = 0, .f0 = 0, .writes = {}});
                                // The skip answers the end of each string in turn.
                                std::vector<answers_in_turn::Answer> ends;
                                for (u32 k = 0; k < kStrings.size(); ++k) ends.push_back({string_at(k + 1), 0});
                                answers_in_turn::answers[kSkip] = ends;
                                answers_in_turn::restart();
                                c.gpr[a0].lo = x;
                                c.gpr[a1].lo = y;
                                c.gpr[a2].lo = j;
                                c.gpr[a3].lo = static_cast<u64>(n);
                                c.gpr[t0].lo = v;
                              }),
          .writes = {{kX0, 12}, {kField, 6}}};
}

struct Want {
  i64 n;
  u32 t;        // the row state
  u32 line;     // the index of the item's first string
  bool skip2;   // the item's first string starts with its escape
  u64 loop;     // the skip loop's charge
  u64 escape;   // the item's escape test
  u8 b0 = 0x05;  // the byte after item 0's escape
  i16 h = 2;     // the player's list
  u8 count = 3;  // the list's count byte
};

TEST_F(Item, StateBandsAndTexts) {
  const Want cases[] = {
      {0, 4, 1, true, 10, 10},
      {1, 4, 3, false, 10 + 16 + 10, 4},
      {2, 4, 5, false, 10 + 16 + 10 + 10 + 10, 7},
      {3, 1, 7, true, 10 + 16 + 10 + 10 + 10 + 14 + 10, 10},
      {-1, 0, 0, false, 0, 4},
      // The escape's largest value, 0xFD: state 0xFC, at the item and while skipping.
      {0, 0xFC, 1, true, 10, 10, 0xFD},
      {1, 0xFC, 3, false, 10 + 16 + 10, 4, 0xFD},
      // A list of the player's with the halfword's top bit set.
      {1, 4, 3, false, 10 + 16 + 10, 4, 0x05, -3},
      {3, 1, 7, true, 10 + 16 + 10 + 10 + 10 + 14 + 10, 10, 0x05, -0x7FF},
      // A count byte with its top bit set is unsigned: 0x83 items.
      {1, 4, 3, false, 10 + 16 + 10, 4, 0x05, 2, 0x83},
  };
  const u32 x = 0x40, y = 0x60, v = 0xABCD1234;
  for (const Want& w : cases) {
    SCOPED_TRACE(testing::Message() << w.n << ", b0 " << int{w.b0} << ", h " << w.h << ", count " << int{w.count});
    const harness::Setup s = setup(x, y, 1, w.n, v, w.b0, w.h, w.count);
    const harness::Outcome o = harness::checked_run(kItem, s);
    std::vector<harness::StubCall> rects;
    u32 skips = 0;
    for (const harness::StubCall& k : o.calls) {
      if (k.target == kRect) rects.push_back(k);
      if (k.target == kSkip) ++skips;
    }
    EXPECT_EQ(skips, w.n >= 0 ? 2 * w.n + 1 : 0);
    ASSERT_EQ(rects.size(), 2u);
    const u32 hdr = (rd32(kColours + 8 * w.t) & 0xFFFFFF00u) | 0x60,
              body = (rd32(kColours + 8 * w.t + 4) & 0xFFFFFF00u) | 0x60;
    EXPECT_EQ(rects[0].a[0], x);
    EXPECT_EQ(rects[0].a[1], y);
    EXPECT_EQ(rects[0].a[2], 300u);
    EXPECT_EQ(rects[0].a[3], 18u);
    EXPECT_EQ(rects[0].t[0], 0xFFFEu);
    EXPECT_EQ(static_cast<u32>(rects[0].t[1]), hdr);
    EXPECT_EQ(rects[1].a[0], x);
    EXPECT_EQ(rects[1].a[1], y + 18);
    EXPECT_EQ(rects[1].a[2], 300u);
    EXPECT_EQ(rects[1].a[3], 42u);
    EXPECT_EQ(rects[1].t[0], 0xFFFEu);
    EXPECT_EQ(static_cast<u32>(rects[1].t[1]), body);
    // The texts' arguments, as the format strings' escapes left them; the
    // second line drawn from x + 8, y + 21.
    const std::string second = w.line == 0 ? kStrings[0] : kStrings[w.line + 1];
    const std::string first = w.line == 0 ? "" : kStrings[w.line];
    u32 pen = x + 8;
    for (unsigned char ch : (w.n < 0 ? kStrings[1] : second)) pen += static_cast<u32>(width(ch));
    if (w.n >= 0) {
      EXPECT_EQ(rd16(kX0), x + 8);
      EXPECT_EQ(rd16(kX0 + 2), y + 21);
      EXPECT_EQ(rd16(kX0 + 4), pen);
      EXPECT_EQ(rd16(kX0 + 6), y + 21);
      // The glyphs: the first line from x + 8, y + 1 (the second text call's
      // place, which the fourth overwrites), the second from x + 8, y + 21.
      const std::string line1 = w.skip2 ? first.substr(2) : first;
      std::vector<Pen> want;
      u32 px = x + 8;
      for (unsigned char ch : line1) want.push_back({px, y + 1}), px += static_cast<u32>(width(ch));
      px = x + 8;
      for (unsigned char ch : second) want.push_back({px, y + 21}), px += static_cast<u32>(width(ch));
      bool plain = true;
      for (unsigned char ch : line1) plain = plain && ch < 0x80;
      if (plain) {
        EXPECT_EQ(g_glyphs, want);
      } else {  // the first line's escape bytes are the renderer's to draw: its second line only
        ASSERT_GE(g_glyphs.size(), second.size());
        EXPECT_EQ(std::vector<Pen>(g_glyphs.end() - static_cast<std::ptrdiff_t>(second.size()), g_glyphs.end()),
                  std::vector<Pen>(want.end() - static_cast<std::ptrdiff_t>(second.size()), want.end()));
      }
    }
    EXPECT_EQ(rd32(kColour), 0x73737380u);
    EXPECT_EQ(rd16(kField), 0x118);
    EXPECT_EQ(rd16(kHighlights), 0x1234);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(harness::own_cycles(kItem, kItem, kItemEnd, s).own,
              34u + 6 + w.loop + w.escape + 17 + 10 + 6 + 5 + 2 + 7 + 13);
  }
}

TEST_F(Item, AnItemPastTheCountDrawsNothing) {
  const harness::Setup s = setup(0x40, 0x60, 0, 4, 7);
  const harness::Outcome o = harness::checked_run(kItem, s);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd16(kField), 0x7FFF);
  EXPECT_EQ(o.cycles, 29u + 12);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

}  // namespace
