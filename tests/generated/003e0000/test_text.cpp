// The text drawer with escapes and sections 0x3E06A0 of unit 0x3E0000 with
// its real callees in unit 0x3DC000 (the state, glyph and terminator
// packets and the line fitting) over a fixture width table, a packet buffer
// that moves on between packets (a stand-in for unit 0x398000): every packet
// word in the buffer, the record written back to the globals, the section
// rule against the selector, the escapes, the breaks, v0 and the charges of
// each kind of byte; the selector's setter 0x3E08D0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/overlay_packets.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/services_test.h"

PACKET_BUFFER_UNIT()

namespace {

using namespace services_test;
using namespace overlay_packets;

constexpr u32 kText = 0x3E06A0, kTextEnd = 0x3E08D0, kSelect = 0x3E08D0;
constexpr u32 kGet = packet_buffer::kGet, kClose = packet_buffer::kClose;
constexpr u32 kWidths = 0x4572C0, kString = 0x210000, kB = 0x220000, kArea = 0x1000;
constexpr u8 kMark = 0xEE;
constexpr u32 kX0 = kGp - 0x6090, kY0 = kGp - 0x608E, kPenX = kGp - 0x608C, kPenY = kGp - 0x608A,
              kColour = kGp - 0x6088, kField = kGp - 0x67C0, kSelector = kGp - 0x67BA;

class Text : public Fixture<0x3E0000, 0x3DC000, 0x398000> {};

// The width table's fixture: 'A' 10, 'B' 11, 'C' 12, the backslash 9, 'z'
// with the sign bit, every other code 7 to 10.
i32 width(u8 c) {
  switch (c) {
    case 'A': return 10;
    case 'B': return 11;
    case 'C': return 12;
    case '\\': return 9;
    case 'z': return -7;
    default: return 7 + (c & 3);
  }
}

struct Pen {
  u16 x0 = 40, y0 = 60, x = 100, y = 200;
  u32 colour = 0x90B0D0F0;
};

bool operator==(const Pen& a, const Pen& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x == b.x && a.y == b.y && a.colour == b.colour;
}
std::ostream& operator<<(std::ostream& o, const Pen& p) {
  return o << std::dec << "{x0 " << p.x0 << " y0 " << p.y0 << " x " << p.x << " y " << p.y << std::hex
           << " colour 0x" << p.colour << "}";
}

Pen read_pen() { return {rd16(kX0), rd16(kY0), rd16(kPenX), rd16(kPenY), rd32(kColour)}; }

harness::Setup setup(const std::string& text, u16 field, i16 selector, const Pen& pen = {}) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kB), kMark, kArea);
                                packet_buffer::start(kB);
                                for (u32 i = 0; i < 256; ++i)
                                  ram(kWidths + i)[0] = static_cast<u8>(width(static_cast<u8>(i)));
                                wr16(kX0, pen.x0);
                                wr16(kY0, pen.y0);
                                wr16(kPenX, pen.x);
                                wr16(kPenY, pen.y);
                                wr32(kColour, pen.colour);
                                wr32(kX0 - 4, 0x5A5A5A5A);
                                wr32(kColour + 4, 0xA5A5A5A5);
                                wr16(kField, field);
                                wr16(kSelector, static_cast<u16>(selector));
                                std::memcpy(ram(kString), text.data(), text.size());
                                ram(kString + static_cast<u32>(text.size()))[0] = 0;
                                std::memset(ram(kString + static_cast<u32>(text.size()) + 1), 'A', 16);
                                c.gpr[a0].lo = kString;
                                const u32 regs[7] = {a1, a2, a3, t0, t1, t2, t3};
                                for (u32 i = 0; i < 7; ++i) c.gpr[regs[i]].lo = 0x8000000000007100ull + i;
                              }),
          .memory = {{ram(kB), kArea}},
          .writes = {{kB, kArea}, {kX0, 12}}};
}

const std::vector<u64> kStateWords = {0x118B000000000004ull, 0xEEEE, 0x44, 0x43, 0, 0x09, 1, 0x15, 0x5000D, 0x48};
const std::vector<u64> kTerminatorWords = {0x018B000000008000ull, 0};

struct Glyph {
  i16 x, y;
  u8 code;
};

struct Case {
  const char* name;
  std::string text;
  u16 field;
  i16 selector;
  std::vector<Glyph> glyphs;
  Pen after;
  u64 own;  // charged in the routine itself
};

// 35 + 5 + 6 before the loop (4 + 35 + 5 for an empty string), 11 + 13 after it.
constexpr u64 kOpen = 46, kEnd = 24;

void expect_case(const Case& k, const Pen& before = {}) {
  SCOPED_TRACE(k.name);
  const harness::Setup s = setup(k.text, k.field, k.selector, before);
  const harness::Outcome o = harness::checked_run(kText, s);
  std::vector<u64> want = kStateWords;
  for (const Glyph& g : k.glyphs) {
    const std::vector<u64> w = glyph_words(g.x, g.y, g.code, Pen{}.colour);
    want.insert(want.end(), w.begin(), w.end());
  }
  want.insert(want.end(), kTerminatorWords.begin(), kTerminatorWords.end());
  for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(rd64(kB + 8 * i), want[i]) << std::hex << "word at B+0x" << 8 * i;
  for (u32 i = 8 * static_cast<u32>(want.size()); i < kArea; ++i) ASSERT_EQ(ram(kB)[i], kMark) << "B+" << i;
  EXPECT_EQ(read_pen(), k.after);
  EXPECT_EQ(rd32(kX0 - 4), 0x5A5A5A5Au);
  EXPECT_EQ(rd32(kColour + 4), 0xA5A5A5A5u);
  EXPECT_EQ(rd16(kField), k.field);
  EXPECT_EQ(rd16(kSelector), static_cast<u16>(k.selector));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kString + k.text.size() + 1) << "just past the NUL";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd64(kSp - 0x140 + 0x108 + 8 * i), 0x8000000000007100ull + i) << "slot " << i;
  // The get and close of the state, of each glyph and of the terminator.
  EXPECT_EQ(o.calls.size(), 2 * (k.glyphs.size() + 2));
  EXPECT_EQ(harness::own_cycles(kText, kText, kTextEnd, s).own, k.own);
}

TEST_F(Text, EmptyStringOpensAndClosesThePacket) {
  expect_case({"empty", "", 300, -1, {}, Pen{}, kOpen - 2 + kEnd});
  const harness::Outcome o = harness::checked_run(kText, setup("", 300, -1));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGet, kClose, kGet, kClose}));
}

// Per byte: a glyph 24 (26 once a section is open), a space 20 (22), a
// backslash opening an escape 8, 'S' 13, 'n' 27, another escaped byte 13, a
// byte of another section 11; a backslash glyph 8 + 27.
TEST_F(Text, GlyphsSpacesAndEscapes) {
  const auto pen = [](u16 x0, u16 y0, u16 x, u16 y) { return Pen{x0, y0, x, y, Pen{}.colour}; };
  const Case cases[] = {
      {"glyphs", "AzB", 300, 0, {{100, 200, 'A'}, {110, 200, 'z'}, {103, 200, 'B'}}, pen(40, 60, 114, 200),
       kOpen + 24 * 3 + kEnd},
      {"a space", "A B", 300, 0, {{100, 200, 'A'}, {114, 200, 'B'}}, pen(40, 60, 125, 200),
       kOpen + 24 + 20 + 24 + kEnd},
      {"two backslashes", "\\\\A", 300, 0, {{100, 200, '\\'}, {109, 200, 'A'}}, pen(40, 60, 119, 200),
       kOpen + 8 + 27 + 24 + kEnd},
      {"a backslash swallows another byte", "A\\xB", 300, 0, {{100, 200, 'A'}, {110, 200, 'B'}},
       pen(40, 60, 121, 200), kOpen + 24 + 8 + 13 + 24 + kEnd},
      {"a backslash swallows a space", "A\\ B", 300, 0, {{100, 200, 'A'}, {110, 200, 'B'}}, pen(40, 60, 121, 200),
       kOpen + 24 + 8 + 13 + 24 + kEnd},
      {"new line", "A\\nB", 300, 0, {{100, 200, 'A'}, {40, 80, 'B'}}, pen(40, 80, 51, 80),
       kOpen + 24 + 8 + 27 + 24 + kEnd},
      {"a trailing backslash", "A\\", 300, 0, {{100, 200, 'A'}}, pen(40, 60, 110, 200), kOpen + 24 + 8 + kEnd},
  };
  for (const Case& k : cases) expect_case(k);
}

// With selector 1, "A\SB\SC" draws A (before the first mark), not B
// (section 0), and C (section 1). Breaks happen in every section: the
// hidden one's moves the pen down too.
TEST_F(Text, SectionsAgainstTheSelector) {
  const auto pen = [](u16 x0, u16 y0, u16 x, u16 y) { return Pen{x0, y0, x, y, Pen{}.colour}; };
  const Case cases[] = {
      {"selector 1", "A\\SB\\SC", 300, 1, {{100, 200, 'A'}, {110, 200, 'C'}}, pen(40, 60, 122, 200),
       kOpen + 24 + 8 + 13 + 11 + 8 + 13 + 26 + kEnd},
      {"selector 0", "A\\SB\\SC", 300, 0, {{100, 200, 'A'}, {110, 200, 'B'}}, pen(40, 60, 121, 200),
       kOpen + 24 + 8 + 13 + 26 + 8 + 13 + 11 + kEnd},
      {"a negative selector hides every section", "A\\SB", 300, -1, {{100, 200, 'A'}}, pen(40, 60, 110, 200),
       kOpen + 24 + 8 + 13 + 11 + kEnd},
      {"a break in a hidden section", "\\SA\\S\\nB", 300, 0, {{100, 200, 'A'}}, pen(40, 80, 40, 80),
       kOpen + 8 + 13 + 26 + 8 + 13 + 8 + 27 + 11 + kEnd},
      {"spaces of a shown section", "\\SA A", 300, 0, {{100, 200, 'A'}, {114, 200, 'A'}}, pen(40, 60, 124, 200),
       kOpen + 8 + 13 + 26 + 22 + 26 + kEnd},
      {"spaces of a hidden section", "\\S\\SA A", 300, 0, {}, pen(40, 60, 100, 200),
       kOpen + 8 + 13 + 8 + 13 + 11 * 3 + kEnd},
  };
  for (const Case& k : cases) expect_case(k);
}

// With the field width 65 and 'A' 10 wide, "AAA AAA AAA" fits two spaces
// at 9 pixels each (65 + 2 x 4 - 64 over one gap); the second space breaks
// (30, 32 in a section) and the rest is fitted anew.
TEST_F(Text, WrappingSpacesBreakTheLine) {
  std::vector<Glyph> g;
  for (i16 x : {100, 110, 120, 139, 149, 159}) g.push_back({x, 200, 'A'});
  for (i16 x : {40, 50, 60}) g.push_back({x, 80, 'A'});
  expect_case({"break", "AAA AAA AAA", 65, 0, g, Pen{40, 80, 70, 80, Pen{}.colour}, kOpen + 24 * 9 + 20 + 30 + kEnd});
  expect_case({"break in a section", "\\SAAA AAA AAA", 65, 0, g, Pen{40, 80, 70, 80, Pen{}.colour},
               kOpen + 8 + 13 + 26 * 9 + 22 + 32 + kEnd});
}

// A pen, a start and a field width with their halfwords' top bits set, and
// bytes from 0x80 up: the field is unsigned (every line fits), the pen's
// halfwords wrap as signed coordinates and each byte reads its own width
// and cell.
TEST_F(Text, HighHalfwordsAndBytes) {
  const Pen before{0xFFD8, 0xFFC4, 0xFF9C, 0xFF38, Pen{}.colour};  // -40, -60, -100, -200
  const std::vector<Glyph> g = {{-100, -200, 0xC1}, {-92, -200, 'A'}, {-78, -200, 0xC2}, {-40, -40, 'C'},
                                {-28, -40, 0xC3}};
  expect_case({"high", "\xC1" "A \xC2\\nC\xC3", 0xFF00, 0, g, Pen{0xFFD8, 0xFFD8, 0xFFEE, 0xFFD8, Pen{}.colour},
               kOpen + 24 * 2 + 20 + 24 + 8 + 27 + 24 * 2 + kEnd},
              before);
}

// The cursor written back is where the next call starts: after "A\nB" the
// pen stands behind B on the new line, and a following "C" is drawn there.
TEST_F(Text, TheNextCallContinuesWhereThisOneStopped) {
  harness::checked_run(kText, setup("A\\nB", 300, 0));
  const Pen after = read_pen();
  ASSERT_EQ(after, (Pen{40, 80, 51, 80, Pen{}.colour}));
  const harness::Setup s = setup("C", 300, 0, after);
  harness::checked_run(kText, s);
  std::vector<u64> want = kStateWords;
  const std::vector<u64> g = glyph_words(51, 80, 'C', Pen{}.colour);
  want.insert(want.end(), g.begin(), g.end());
  want.insert(want.end(), kTerminatorWords.begin(), kTerminatorWords.end());
  for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(rd64(kB + 8 * i), want[i]) << std::hex << "word at B+0x" << 8 * i;
  EXPECT_EQ(read_pen(), (Pen{40, 80, 63, 80, Pen{}.colour}));
}

TEST_F(Text, SelectorSetterStoresTheLowHalf) {
  const harness::Outcome o = harness::checked_run(kSelect, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                              wr16(kSelector - 2, 0x1111);
                                                              wr16(kSelector, 0x2222);
                                                              wr16(kSelector + 2, 0x3333);
                                                              c.gpr[a0].lo = 0xFFFF12345678ABCDull;
                                                            }),
                                                            .writes = {{kSelector, 2}}});
  EXPECT_EQ(rd16(kSelector), 0xABCD);
  EXPECT_EQ(rd16(kSelector - 2), 0x1111);
  EXPECT_EQ(rd16(kSelector + 2), 0x3333);
  EXPECT_EQ(o.stores.size(), 1u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 2u);
}

}  // namespace
