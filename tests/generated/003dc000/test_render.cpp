// The formatted text renderer 0x3DFA00 of unit 0x3DC000 with its real
// callees (the state, glyph, icon and terminator packets, the string width
// and the line fitting) over fixture width and escape tables, a packet
// buffer that moves on between packets (a stand-in for unit 0x398000) and
// the game's exit 0x40C078 a recording stub: every packet word in the
// buffer, the globals written back, the pen, the highlighting, the breaks,
// the right alignment, the escape handlers and their arguments, v0, the
// renderer's own charges; the two accessors of its highlight globals.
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

constexpr u32 kRender = 0x3DFA00, kRenderEnd = 0x3DFF20, kLast = 0x3DFF20, kCount = 0x3DFF28;
constexpr u32 kGet = packet_buffer::kGet, kClose = packet_buffer::kClose, kExit = 0x40C078;
constexpr u32 kWidths = 0x4572C0, kEscapes = 0x522D20;
constexpr u32 kFormat = 0x210000, kArg = 0x211000, kB = 0x220000, kArea = 0x1000;
constexpr u8 kMark = 0xEE;
// The text globals.
constexpr u32 kX0 = kGp - 0x6090, kY0 = kGp - 0x608E, kPenX = kGp - 0x608C, kPenY = kGp - 0x608A,
              kColour = kGp - 0x6088, kField = kGp - 0x67C0, kHighlights = kGp - 0x67BE, kLastIcon = kGp - 0x67BC;

class Render : public Fixture<0x3DC000, 0x398000, 0x40C000> {};

// The width table's fixture: a few chosen widths (one with the sign bit),
// every other code 7 to 10.
i32 width(u8 c) {
  switch (c) {
    case 'A': return 10;
    case 'B': return 11;
    case 'C': return 12;
    case '(': return 5;
    case ')': return 6;
    case 0xFF: return -3;
    case 'z': return -7;
    default: return 7 + (c & 3);
  }
}

// The escape table's fixture: letters to handlers, every other slot the default.
constexpr u32 kDefault = 0x3DFC6C;
struct Letter {
  char c;
  u32 handler;
};
constexpr Letter kLetters[] = {{'H', 0x3DFC58}, {'n', 0x3DFB40}, {'N', 0x3DFB40}, {'s', 0x3DFB8C},
                               {'X', 0x3DFBD0}, {'Y', 0x3DFBE0}, {'c', 0x3DFBF0}, {'r', 0x3DFC0C},
                               {'w', 0x3DFC2C}, {'K', 0x3DFC40}};

struct Globals {
  u16 x0 = 40, y0 = 60, x = 100, y = 200;
  u32 colour = 0xC0A08060;
  u16 field = 300, highlights = 0, last = 0xBEEF;
};

struct Args {
  u64 r[7] = {0x7101, 0x7102, 0x7103, 0x7104, 0x7105, 0x7106, 0x7107};  // a1, a2, a3, t0, t1, t2, t3
};

void put_globals(const Globals& g) {
  wr16(kX0, g.x0);
  wr16(kY0, g.y0);
  wr16(kPenX, g.x);
  wr16(kPenY, g.y);
  wr32(kColour, g.colour);
  wr16(kField, g.field);
  wr16(kHighlights, g.highlights);
  wr16(kLastIcon, g.last);
  // Neighbours no one may write.
  wr32(kX0 - 4, 0x5A5A5A5A);
  wr32(kColour + 4, 0xA5A5A5A5);
  wr16(kField - 2, 0x6B6B);
  wr16(kLastIcon + 2, 0x7C7C);
}

Globals read_globals() {
  return {rd16(kX0), rd16(kY0), rd16(kPenX), rd16(kPenY), rd32(kColour), rd16(kField), rd16(kHighlights),
          rd16(kLastIcon)};
}

bool operator==(const Globals& a, const Globals& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x == b.x && a.y == b.y && a.colour == b.colour && a.field == b.field &&
         a.highlights == b.highlights && a.last == b.last;
}

std::ostream& operator<<(std::ostream& o, const Globals& g) {
  return o << std::dec << "{x0 " << g.x0 << " y0 " << g.y0 << " x " << g.x << " y " << g.y << std::hex << " colour 0x"
           << g.colour << std::dec << " field " << g.field << " highlights " << g.highlights << " last 0x" << std::hex
           << g.last << "}";
}

// A case's own widths over the table's fixture.
using Widths = std::vector<std::pair<u8, i8>>;

harness::Setup setup(const std::string& text, const Globals& g, const Args& args = {}, u32 refusals = 0,
                     const std::string& arg_text = "xy", const Widths& widths = {}) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kB), kMark, kArea);
                                packet_buffer::start(kB, refusals);
                                put_cells();
                                for (u32 i = 0; i < 256; ++i)
                                  ram(kWidths + i)[0] = static_cast<u8>(width(static_cast<u8>(i)));
                                for (const auto& [code, w] : widths) ram(kWidths + code)[0] = static_cast<u8>(w);
                                for (u32 k = 0; k < 48; ++k) wr32(kEscapes + 4 * k, kDefault);
                                for (const Letter& l : kLetters) wr32(kEscapes + 4 * (l.c - 0x48), l.handler);
                                put_globals(g);
                                std::memcpy(ram(kFormat), text.data(), text.size());
                                ram(kFormat + static_cast<u32>(text.size()))[0] = 0;
                                std::memset(ram(kFormat + static_cast<u32>(text.size()) + 1), 'A', 16);
                                std::memcpy(ram(kArg), arg_text.data(), arg_text.size());
                                ram(kArg + static_cast<u32>(arg_text.size()))[0] = 0;
                                c.gpr[a0].lo = kFormat;
                                const u32 regs[7] = {a1, a2, a3, t0, t1, t2, t3};
                                for (u32 i = 0; i < 7; ++i) c.gpr[regs[i]].lo = args.r[i];
                              }),
          .memory = {{ram(kB), kArea}},
          .writes = {{kB, kArea}, {kX0, 12}, {kField, 6}}};
}

const std::vector<u64> kStateWords = {0x118B000000000004ull, 0xEEEE, 0x44, 0x43, 0, 0x09, 1, 0x15, 0x5000D, 0x48};
const std::vector<u64> kTerminatorWords = {0x018B000000008000ull, 0};

// The packets a run should leave, in order.
struct Packets {
  std::vector<u64> w = kStateWords;
  Packets& glyph(i16 x, i16 y, u8 code, u32 colour = Globals{}.colour) {
    const std::vector<u64> g = glyph_words(x, y, code, colour);
    w.insert(w.end(), g.begin(), g.end());
    return *this;
  }
  Packets& icon16(i16 x, i16 y, u32 code) {
    const std::vector<u64> g = icon15_words(false, x, y + 2, code, true);
    w.insert(w.end(), g.begin(), g.end());
    return *this;
  }
  Packets& icon20(i16 x, i16 y, u32 code) {
    const std::vector<u64> g = icon19_words(false, x, y + 2, code, 0x71E);
    w.insert(w.end(), g.begin(), g.end());
    return *this;
  }
  std::vector<u64> done() const {
    std::vector<u64> all = w;
    all.insert(all.end(), kTerminatorWords.begin(), kTerminatorWords.end());
    return all;
  }
};

struct Case {
  const char* name;
  std::string text;
  Globals before;
  Globals after;
  std::vector<u64> words;
  u64 own;  // the renderer's own charge
  Args args = {};
  std::string arg_text = "xy";
  Widths widths = {};
};

// Fixed charges: 37 + 6 + 5 before the walk, 11 + 13 after it; an escape's
// 0xFF 13 and its letter's way to the handler 16.
constexpr u64 kOpen = 48, kClose2 = 24, kEscape = 13 + 16;

void expect_case(const Case& k, u32 refusals = 0) {
  SCOPED_TRACE(k.name);
  const harness::Setup s = setup(k.text, k.before, k.args, refusals, k.arg_text, k.widths);
  const harness::Outcome o = harness::checked_run(kRender, s);
  for (u32 i = 0; i < k.words.size(); ++i)
    EXPECT_EQ(rd64(kB + 8 * i), k.words[i]) << std::hex << "word at B+0x" << 8 * i;
  for (u32 i = 8 * static_cast<u32>(k.words.size()); i < kArea; ++i) ASSERT_EQ(ram(kB)[i], kMark) << "B+" << i;
  EXPECT_EQ(read_globals(), k.after);
  EXPECT_EQ(rd32(kX0 - 4), 0x5A5A5A5Au);
  EXPECT_EQ(rd32(kColour + 4), 0xA5A5A5A5u);
  EXPECT_EQ(rd16(kField - 2), 0x6B6B);
  EXPECT_EQ(rd16(kLastIcon + 2), 0x7C7C);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kFormat + k.text.size() + 1) << "just past the NUL";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  // The arguments on the frame, as 64-bit slots.
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd64(kSp - 0x140 + 0x108 + 8 * i), k.args.r[i]) << "slot " << i;
  const harness::OwnCycles own = harness::own_cycles(kRender, kRender, kRenderEnd, s);
  EXPECT_EQ(own.own, k.own);
}

TEST_F(Render, EmptyStringWritesStateAndTerminatorOnly) {
  Globals after;
  after.last = 0;
  expect_case({"empty", "", {}, after, Packets{}.done(), kOpen - 1 + kClose2});
  const harness::Outcome o = harness::checked_run(kRender, setup("", {}));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGet, kClose, kGet, kClose}));
  EXPECT_EQ(o.calls[1].a[0], kB + 80);
  EXPECT_EQ(o.calls[3].a[0], kB + 96);
}

// Per pass: an ordinary character 43, a space that does not break 34; a
// lone 0xFF 13 and 0xFF drawn after it 45; 0xFC with another byte 13.
TEST_F(Render, CharactersAdvanceThePenByTheirSignedWidths) {
  Globals g, a;
  a.last = 0;
  const auto with_x = [&](u16 x) {
    Globals r = a;
    r.x = x;
    return r;
  };
  Globals off = g;
  off.x = 0xFFF6;  // -10
  off.y = 0xFFEC;  // -20
  const auto off_after = [&](u16 x) {
    Globals r = with_x(x);
    r.y = off.y;
    return r;
  };
  const Case cases[] = {
      {"two characters", "AB", g, with_x(121), Packets{}.glyph(100, 200, 'A').glyph(110, 200, 'B').done(),
       kOpen + 43 * 2 + kClose2},
      {"a negative width", "zA", g, with_x(103), Packets{}.glyph(100, 200, 'z').glyph(93, 200, 'A').done(),
       kOpen + 43 * 2 + kClose2},
      {"0xFF 0xFF draws 0xFF", "\xFF\xFF", g, with_x(97), Packets{}.glyph(100, 200, 0xFF).done(),
       kOpen + 13 + 45 + kClose2},
      {"a lone 0xFF before the NUL", "A\xFF", g, with_x(110), Packets{}.glyph(100, 200, 'A').done(),
       kOpen + 43 + 13 + kClose2},
      {"0xFC skips the next byte", "\xFC" "AB", g, with_x(111), Packets{}.glyph(100, 200, 'B').done(),
       kOpen + 13 + 43 + kClose2},
      {"spaces take the fitted width", "A A", g, with_x(124),
       Packets{}.glyph(100, 200, 'A').glyph(114, 200, 'A').done(), kOpen + 43 + 34 + 43 + kClose2},
      {"0xDB is cell icon 0x20, 14 wide", "\xDB" "A", g, with_x(124),
       Packets{}.icon16(100, 200, 0x20).glyph(114, 200, 'A').done(), kOpen + 38 + 43 + kClose2},
      {"parentheses are glyphs of their own widths", "()", g, with_x(111),
       Packets{}.glyph(100, 200, '(').glyph(105, 200, ')').done(), kOpen + 33 + 34 + kClose2},
      // A pen left of and above the screen: its halfwords are signed.
      {"a pen at negative x and y", "AB", off, off_after(11),
       Packets{}.glyph(-10, -20, 'A').glyph(0, -20, 'B').done(), kOpen + 43 * 2 + kClose2},
      {"an icon at negative x and y", "\xDB" "A", off, off_after(14),
       Packets{}.icon16(-10, -20, 0x20).glyph(4, -20, 'A').done(), kOpen + 38 + 43 + kClose2},
  };
  for (const Case& k : cases) expect_case(k);
}

TEST_F(Render, AnEmptyBufferDrawsNothingButThePenMoves) {
  Globals a;
  a.last = 0;
  a.x = 121;
  const Case k{"no buffer", "AB", {}, a, {}, kOpen + 43 * 2 + kClose2};
  expect_case(k, 100);
  const harness::Outcome o = harness::checked_run(kRender, setup("AB", {}, {}, 100));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGet, kGet, kGet, kGet}));
}

// 16-pixel icons: plain 28 inside parentheses, 31 with no count, 34 counted,
// 36 when the count runs out; 20-pixel ones 31, 34, 37, 40.
TEST_F(Render, HighlightCountMarksIconsUntilItRunsOut) {
  Globals g;
  g.highlights = 2;
  Globals a16 = g, a20 = g, inside = g;
  a16.highlights = 0, a16.last = 0x11, a16.x = 148;
  a20.highlights = 0, a20.last = 0x21, a20.x = 160;
  const Case cases[] = {
      {"16-pixel icons", "\xDC\xDD\xDE", g, a16,
       Packets{}.icon16(100, 200, 0x10).icon16(116, 200, 0x11).icon16(132, 200, 0x02).done(),
       kOpen + 34 + 36 + 31 + kClose2},
      {"20-pixel icons", "\xEC\xED\xEE", g, a20,
       Packets{}.icon20(100, 200, 0x10).icon20(120, 200, 0x11).icon20(140, 200, 0x02).done(),
       kOpen + 37 + 40 + 34 + kClose2},
  };
  for (const Case& k : cases) expect_case(k);
  // Inside parentheses the count is left alone; after ')' it counts again.
  g.highlights = 1;
  inside = g;
  inside.highlights = 0, inside.last = 0x23, inside.x = 167;
  expect_case({"icons inside parentheses", "(\xEB\xFB)\xEF", g, inside,
               Packets{}.glyph(100, 200, '(').icon16(105, 200, 0x0F).icon20(121, 200, 0x0F).glyph(141, 200, ')')
                   .icon20(147, 200, 0x13)
                   .done(),
               kOpen + 33 + 28 + 31 + 34 + 40 + kClose2});
}

// With the field width 65 and 'A' 10 wide, "AAA AAA AAA" fits two spaces at
// 9 pixels each (65 + 2 x 4 - 64 over one gap); the second space breaks, the
// rest fits anew at 4. A break pass is 42 besides the fitting.
TEST_F(Render, ABreakReplacesASpaceAndRefitsTheRest) {
  Globals g;
  g.field = 65;
  Globals a = g;
  a.last = 0, a.y0 = 80, a.x = 70, a.y = 80;
  Packets p;
  for (i16 x : {100, 110, 120, 139, 149, 159}) p.glyph(x, 200, 'A');
  for (i16 x : {40, 50, 60}) p.glyph(x, 80, 'A');
  expect_case({"break", "AAA AAA AAA", g, a, p.done(), kOpen + 43 * 9 + 34 + 42 + kClose2});
}

// 0xFC 0xFF aligns the rest of the line right (23 and the width's call),
// and so does every later explicit new line (34 with the letter's way);
// automatic breaks start at x0.
TEST_F(Render, RightAlignmentStaysForTheCall) {
  Globals g;
  g.field = 100;
  Globals a = g;
  a.last = 0, a.y0 = 80, a.x = 140, a.y = 80;
  // "AB" is 21 wide: 40 + 100 - 21; "C" 12: 40 + 100 - 12.
  expect_case({"explicit new lines", "\xFC\xFF" "AB\xFFn" "C", g, a,
               Packets{}.glyph(119, 200, 'A').glyph(129, 200, 'B').glyph(128, 80, 'C').done(),
               kOpen + 23 + 43 * 2 + 13 + 34 + 43 + kClose2});
  g.field = 65;
  a = g;
  a.last = 0, a.y0 = 80, a.x = 70, a.y = 80;
  // The whole 98 wide: 40 + 65 - 98 = 7; the break starts at x0.
  Packets p;
  for (i16 x : {7, 17, 27, 46, 56, 66}) p.glyph(x, 200, 'A');
  for (i16 x : {40, 50, 60}) p.glyph(x, 80, 'A');
  expect_case({"automatic break", "\xFC\xFF" "AAA AAA AAA", g, a, p.done(),
               kOpen + 23 + 43 * 9 + 34 + 42 + kClose2});
}

// An explicit new line keeps the count of spaces and the break position:
// fitted with 'N' read as a letter, "A\xFFNA A A" breaks at its second
// space (45 + 8 - 34 = 19 a space). A line that fits up to 0xFF 'n' gives
// break position 0: no automatic break follows.
TEST_F(Render, ExplicitNewLinesKeepTheBreakPosition) {
  Globals g;
  g.field = 45;
  Globals a = g;
  a.last = 0, a.y0 = 100, a.x = 50, a.y = 100;
  expect_case({"kept", "A\xFFNA A A", g, a,
               Packets{}.glyph(100, 200, 'A').glyph(40, 80, 'A').glyph(69, 80, 'A').glyph(40, 100, 'A').done(),
               kOpen + 43 + kEscape + 13 + 43 + 34 + 43 + 42 + 43 + kClose2});
  g.field = 35;
  a = g;
  a.last = 0, a.y0 = 80, a.x = 138, a.y = 80;
  Packets p;
  for (i16 x : {100, 110, 120}) p.glyph(x, 200, 'A');
  for (i16 x : {40, 50, 60, 74, 84, 94, 108, 118, 128}) p.glyph(x, 80, 'A');
  expect_case({"no break after a fitting line end", "AAA\xFFn" "AAA AAA AAA", g, a, p.done(),
               kOpen + 43 * 3 + kEscape + 13 + 43 * 9 + 34 * 2 + kClose2});
}

// The argument handlers take the slots in order, each 8 bytes on: X and Y
// 10, columns 11, rows 12, the field width and the count 9, the colour 10.
TEST_F(Render, EscapesTakeTheirArgumentsInOrder) {
  Globals g;
  Args args;
  args.r[0] = 0xFFFFFFFF12340150ull;  // x 0x150
  args.r[1] = 0x000000000000FFF6ull;  // y -10
  args.r[2] = 5;                      // column 5: 80
  args.r[3] = 0xFFFFFFFF00000003ull;  // row 3: 60
  Globals a = g;
  a.last = 0, a.x0 = 80, a.y0 = 60, a.x = 91, a.y = 60;
  expect_case({"positions", "\xFFX\xFFY" "A\xFF" "c\xFFr" "B", g, a,
               Packets{}.glyph(0x150, -10, 'A').glyph(80, 60, 'B').done(),
               kOpen + (kEscape + 10) * 2 + 43 + (kEscape + 11) + (kEscape + 12) + 43 + kClose2, args});
  args.r[0] = 0x11223344;             // colour
  args.r[1] = 0xFFFFFFFF00030001ull;  // count 1
  args.r[2] = 0xABCD0123;             // field width 0x123
  a = g;
  a.colour = 0x11223344, a.highlights = 0, a.last = 0x10, a.field = 0x123, a.x = 126;
  expect_case({"colour, count and width", "\xFFK" "A\xFFH\xDC\xFFw", g, a,
               Packets{}.glyph(100, 200, 'A', 0x11223344).icon16(110, 200, 0x10).done(),
               kOpen + (kEscape + 10) + 43 + (kEscape + 9) + 36 + (kEscape + 9) + kClose2, args});
  // The seventh argument is t3, the slot at +0x138.
  args = {};
  for (u32 i = 0; i < 6; ++i) args.r[i] = 7;
  args.r[6] = 0xFFFF8005;
  a = g;
  a.last = 0, a.x0 = 0x8005, a.x = 0x8005;
  expect_case({"seventh", "\xFFX\xFFX\xFFX\xFFX\xFFX\xFFX\xFFX", g, a, Packets{}.done(),
               kOpen + (kEscape + 10) * 7 + kClose2,
               args});
}

// A string argument draws every byte at the pen without moving it: 12 and
// 8 a character; empty 11.
TEST_F(Render, StringArgumentsDrawAtThePen) {
  Globals g, a;
  a.last = 0, a.x = 110;
  Args args;
  args.r[0] = kArg;
  expect_case({"two bytes", "\xFFs" "A", g, a,
               Packets{}.glyph(100, 200, 'x').glyph(100, 200, 'y').glyph(100, 200, 'A').done(),
               kOpen + kEscape + 12 + 8 * 2 + 43 + kClose2, args});
  SCOPED_TRACE("empty");
  const harness::Setup s = setup("\xFFs", g, args, 0, "");
  const harness::Outcome o = harness::checked_run(kRender, s);
  a.x = 100;
  EXPECT_EQ(read_globals(), a);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGet, kClose, kGet, kClose}));
  EXPECT_EQ(harness::own_cycles(kRender, kRender, kRenderEnd, s).own, kOpen + kEscape + 11 + kClose2);
}

// A new line: 13 without right alignment.
TEST_F(Render, NewLineStartsTheNextRowAtX0) {
  Globals g, a;
  a.last = 0, a.y0 = 80, a.y = 80, a.x = 50;
  expect_case({"new line", "A\xFFn" "A", g, a, Packets{}.glyph(100, 200, 'A').glyph(40, 80, 'A').done(),
               kOpen + 43 + kEscape + 13 + 43 + kClose2});
}

// Letters below 'H', above 'w' and slots the table gives the default call
// the game's exit with a0 = 0; were it to return, the letter is drawn (48
// after the 0xFF's 13 outside the table, 53 through its slot). 'H' and 'w'
// are the table's first and last slots.
TEST_F(Render, OtherLettersCallTheExit) {
  for (const auto& [t, cost] : {std::pair{"\xFFG", 48u}, std::pair{"\xFFx", 48u}, std::pair{"\xFFI", 53u}}) {
    SCOPED_TRACE(t);
    Globals g, a;
    a.last = 0;
    const u8 letter = static_cast<u8>(t[1]);
    a.x = static_cast<u16>(100 + width(letter));
    expect_case({"default", t, g, a, Packets{}.glyph(100, 200, letter).done(), kOpen + 13 + cost + kClose2});
    const harness::Outcome o = harness::checked_run(kRender, setup(t, g));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet, kClose, kExit, kGet, kClose, kGet, kClose}));
    EXPECT_EQ(o.calls[2].a[0], 0u);
  }
}

// Halfwords with their top bits set: a start and pen left of and above the
// screen wrap as signed coordinates through new lines, right alignment,
// breaks and icons; a field width from 0x8000 up is unsigned to the line
// fitting (the line fits, spaces take 4), whether at the start, for the
// right alignment or for a break's refit; a count from 0x8000 up marks
// every icon. Bytes from 0x80 up in a string argument, a negative row and
// parentheses of negative widths.
TEST_F(Render, HighHalfwordsAndBytes) {
  Globals off;  // every pen halfword 0x100 (y 0x100) less than the default
  off.x0 = 0xFF28, off.y0 = 0xFF3C, off.x = 0xFF64, off.y = 0xFFC8;  // -216, -196, -156, -56
  Globals a = off;
  a.last = 0, a.y0 = 0xFF50, a.y = 0xFF50;  // -176
  std::vector<Case> cases;
  {
    Globals f = off;
    f.field = 100;
    Globals r = a;
    r.field = 100, r.x = 0xFF8C;  // -116
    // "AB" 21 wide: -216 + 100 - 21; "C" 12: -216 + 100 - 12.
    cases.push_back({"right alignment at a negative start", "\xFC\xFF" "AB\xFFn" "C", f, r,
                     Packets{}.glyph(-137, -56, 'A').glyph(-127, -56, 'B').glyph(-128, -176, 'C').done(),
                     kOpen + 23 + 43 * 2 + 13 + 34 + 43 + kClose2});
  }
  {
    Globals r = a;
    r.x = 0xFF32;  // -206
    cases.push_back({"a new line at a negative start", "A\xFFn" "A", off, r,
                     Packets{}.glyph(-156, -56, 'A').glyph(-216, -176, 'A').done(),
                     kOpen + 43 + kEscape + 13 + 43 + kClose2});
  }
  {
    // Fitted at 65 the second space breaks (9 a space); 'w' sets the field
    // 0xFF00 before it, so the rest fits and its space takes 4.
    Globals f = off;
    f.field = 65;
    Globals r = a;
    r.field = 0xFF00, r.x = 0xFF54;  // -172
    Packets p;
    for (i16 x : {-156, -146, -136, -117, -107, -97}) p.glyph(x, -56, 'A');
    for (i16 x : {-216, -206, -196, -182}) p.glyph(x, -176, 'A');
    Case k{"a break refitted at a field from 0x8000", "AAA AAA\xFFw AAA A", f, r, p.done(),
           kOpen + 43 * 10 + 34 + kEscape + 9 + 42 + 34 + kClose2};
    k.args.r[0] = 0xFF00;
    cases.push_back(k);
  }
  {
    // The field 0xFF00 from the start: "A B" 25 wide, -256 - 25 from x0 40.
    Globals f;
    f.field = 0xFF00;
    Globals r = f;
    r.last = 0, r.y0 = 80, r.y = 80, r.x = 0xFF28;  // 40 - 256 - 12 + 12
    cases.push_back({"right alignment in a field from 0x8000", "\xFC\xFF" "A B\xFFn" "C", f, r,
                     Packets{}.glyph(-241, 200, 'A').glyph(-227, 200, 'B').glyph(-228, 80, 'C').done(),
                     kOpen + 23 + 43 + 34 + 43 + 13 + 34 + 43 + kClose2});
  }
  {
    Globals h = off;
    h.highlights = 0x8002;
    Globals r16 = h, r20 = h;
    r16.last = 0, r16.highlights = 0x7FFF, r16.x = 0xFF94;  // -108
    r20.last = 0, r20.highlights = 0x7FFF, r20.x = 0xFFA0;  // -96
    cases.push_back({"16-pixel icons at a negative pen, counted from 0x8002", "\xDC\xDD\xDE", h, r16,
                     Packets{}.icon16(-156, -56, 0x10).icon16(-140, -56, 0x11).icon16(-124, -56, 0x12).done(),
                     kOpen + 34 * 3 + kClose2});
    cases.push_back({"20-pixel icons at a negative pen, counted from 0x8002", "\xEC\xED\xEE", h, r20,
                     Packets{}.icon20(-156, -56, 0x10).icon20(-136, -56, 0x11).icon20(-116, -56, 0x12).done(),
                     kOpen + 37 * 3 + kClose2});
  }
  {
    Globals g, r;
    r.last = 0, r.x = 110, r.y0 = 0xFFD8, r.y = 0xFFD8;  // row -2: -40
    Case k{"bytes from 0x80 in a string argument and a negative row", "\xFFs\xFFr" "A", g, r,
           Packets{}.glyph(100, 200, 0xC1).glyph(100, 200, 0xC2).glyph(100, -40, 'A').done(),
           kOpen + kEscape + 12 + 8 * 2 + kEscape + 12 + 43 + kClose2};
    k.args.r[0] = kArg;
    k.args.r[1] = 0xFFFFFFFEull;
    k.arg_text = "\xC1\xC2";
    cases.push_back(k);
  }
  {
    Globals g, r;
    r.last = 0, r.x = 89;
    Case k{"parentheses of negative widths", "()", g, r, Packets{}.glyph(100, 200, '(').glyph(95, 200, ')').done(),
           kOpen + 33 + 34 + kClose2};
    k.widths = {{'(', -5}, {')', -6}};
    cases.push_back(k);
  }
  for (const Case& k : cases) expect_case(k);
}

TEST_F(Render, AccessorsReadTheHighlightGlobals) {
  for (const auto& [start, at] : {std::pair{kLast, kLastIcon}, std::pair{kCount, kHighlights}}) {
    const harness::Outcome o = harness::checked_run(start, {.init = from_marked(kSp, kGp, [at = at](EeContext&) {
                                                               wr16(at - 2, 0x1111);
                                                               wr16(at, 0x8001);
                                                               wr16(at + 2, 0x2222);
                                                             })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8001u) << "zero-extended";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 2u);
  }
}

}  // namespace
