// The formatted text printer 0x3C6C60 of unit 0x3C4000 (with the harness
// probes) with its font set-up, glyph layout and queue real beside it; unit
// 0x3CC000 is the test's stand-in (its BCD and digit count answer as the
// game's, its drawing calls are recorded), 0x3C0098 a recording stub. The
// fonts, the digits and the conversion table are the test's fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/halting_run.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace text_fixture;

constexpr u32 kStrings = kFormats + 0x400;  // string arguments
constexpr u32 kEntryDepth = 0x00ABCDE0, kPastQueue = 0x5EB71E1;
// What the printer may leave changed: v0, v1, a0-a3, t0-t9 (and sp, gp, ra
// as the run sets them).
const std::initializer_list<u32> kTemporaries = {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, gp, ra};
constexpr i32 kX0 = 100, kY0 = 200, kLineX = 40, kLineY = 60;

// One print: the format, its arguments (a1..t3, then the caller's slots)
// and what the run left.
struct Printed {
  harness::Outcome o;
  std::string text;
  u64 v0;
  i32 x, y, line_x, line_y;
};

void fixtures(const std::string& format, const std::vector<u64>& args) {
  game_data();
  std::memset(ram(kFormats), 0, 0x800);
  std::memcpy(ram(kFormats), format.c_str(), format.size() + 1);
  std::memcpy(ram(kStrings), "abc\0\0xyz", 8);
  std::memset(ram(kSp - 0x400), 0xCC, 0x500);
  for (std::size_t i = 7; i < args.size(); ++i) wr64(kSp + 8 * static_cast<u32>(i - 7), args[i]);
  std::memset(ram(kQueue), 0xAB, kCapacity * kEntryBytes);
  wr32(kQueue + kCapacity * kEntryBytes, kPastQueue);
  const i32 cursor[4] = {kX0, kY0, kLineX, kLineY};
  std::memcpy(ram(kCursor), cursor, 16);
  wr32(kDepth, kEntryDepth);
  wr64(kColourWord, 0x1122334455667788ull);
  wr64(kDepth + 0x10, 0x0102030405060708ull);
  wr32(kFontId, 7);
  wr32(kScale, 3);
  wr32(kCount, 55);
  wr32(kPath, 9);
}

harness::Setup print_setup(const std::string& format, const std::vector<u64>& args,
                           std::function<void(EeContext&)> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [format, args, more](EeContext& c) {
                                TextTest::clear();
                                fixtures(format, args);
                                c.gpr[a0].lo = kFormats;
                                for (u32 i = 0; i < 7 && i < args.size(); ++i) c.gpr[a1 + i].lo = args[i];
                                if (more) more(c);
                              }),
          .memory = {{ram(kCursor), 16}, {ram(kQueue), kCapacity * kEntryBytes}, {ram(kDepth), 0x18},
                     {ram(kFontId), 0x10}, {ram(kSp - 0x400), 0x500}},
          .max_dispatches = 1000000,
          .writes = text_writes()};
}

i32 word(u32 a) { return static_cast<i32>(rd32(a)); }

Printed print(const std::string& format, const std::vector<u64>& args = {}, std::function<void(EeContext&)> more = {}) {
  Printed p{harness::checked_run(kPrinter, print_setup(format, args, std::move(more))), "", 0, 0, 0, 0, 0};
  p.text = text(glyphs());
  p.v0 = p.o.ctx.gpr[v0].lo;
  p.x = word(kCursor), p.y = word(kCursor + 4), p.line_x = word(kCursor + 8), p.line_y = word(kCursor + 12);
  return p;
}

class Printer : public TextTest {};

TEST_F(Printer, ConversionsPrintTheirGlyphs) {
  const u64 str = kStrings, empty = kStrings + 3;
  const struct {
    const char* what;
    const char* format;
    std::vector<u64> args;
    std::string text;
  } cases[] = {
      {"plain text", "Ab?", {}, "Ab?"},
      {"decimal 0 is one digit", "%d", {0}, "0"},
      {"unsigned above 100000000", "%u", {100000001}, "99999999"},
      {"exactly 100000000: the top digit is ten", "%u", {100000000}, "A0000000"},
      {"unsigned 0xFFFFFFFF", "%u", {sx(0xFFFFFFFF)}, "99999999"},
      {"signed above 99999999", "%d", {123456789}, "99999999"},
      {"the most negative", "%d", {sx(0x80000000)}, "-99999999"},
      {"-5 in width 3", "%3d", {sx(static_cast<u32>(-5))}, " -5"},
      {"123 in width 2", "%2d", {123}, "23"},
      {"-123 in width 2", "%2d", {sx(static_cast<u32>(-123))}, "-3"},
      {"42 in width 4, zero fill", "%04d", {42}, "0042"},
      {"-42 in width 5, zero fill", "%05d", {sx(static_cast<u32>(-42))}, "-0042"},
      {"12345 in width 3, zero fill, cut", "%03u", {12345}, "345"},
      {"the spacer", "%3w", {0x1F}, "    "},
      {"the spacer with zero fill", "%03w", {0x1F}, ""},
      {"the spacer without width", "%w", {0x1F}, ""},
      {"hexadecimal", "%X", {0xBEEF}, "BEEF"},
      {"hexadecimal 0", "%X", {0}, "0"},
      {"hexadecimal cut", "%2X", {0x1234}, "34"},
      {"hexadecimal of all ones", "%X", {sx(0xFFFFFFFF)}, "FFFFFFFF"},
      {"hexadecimal zero filled", "%08X", {0x1F}, "0000001F"},
      {"a ninth digit shifts by 32 & 31", "%09d", {7}, "700000007"},
      {"a string", "%s", {str}, "abc"},
      {"a string ignores the width", "%5s", {str}, "abc"},
      {"an empty string", "[%s]", {empty}, "[]"},
      {"a character", "%c", {0x12345641}, "A"},
      {"a character is a signed byte", "%c", {0xFFC1}, "\xC1"},
      {"a second percent", "a%%b", {}, "a%b"},
      {"a percent before the end", "ab%", {}, "ab"},
      {"the next percent clears the width", "%5d%d", {1, 2}, "    12"},
      {"a percent after a width prints itself", "%4%d", {3}, "%d"},
      {"a skipped argument", "%n%d", {1, 2}, "2"},
      // Format bytes with the top bit set, first and after each kind of case.
      {"top-bit bytes first and after plain text", "\xC1" "b\xC2", {}, "\xC1" "b\xC2"},
      {"a top-bit byte after the spacer", "%3w\xC3", {0x1F}, "    \xC3"},
      {"a top-bit byte after the digits", "%d\xC4", {7}, "7\xC4"},
      {"-5 in width 1: the sign only, then a top-bit byte", "%1d\xC5", {sx(static_cast<u32>(-5))}, "-\xC5"},
      {"a top-bit byte after a string", "%s\xC6", {str}, "abc\xC6"},
      {"a top-bit byte after the font", "%f\xC7", {11}, "\xC7"},
      {"a top-bit byte after the colour", "%h\xC8", {3}, "\xC8"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Printed p = print(k.format, k.args);
    EXPECT_EQ(p.text, k.text);
    const i32 advance = kW11 * static_cast<i32>(k.text.size());
    EXPECT_EQ(p.v0, static_cast<u64>(advance)) << "the sum of the advances";
    EXPECT_EQ(p.x, kX0 + advance);
    EXPECT_EQ(p.y, kY0);
    EXPECT_EQ(word(kCount), std::count_if(k.text.begin(), k.text.end(), [](char ch) { return ch != ' '; }))
        << "spaces are not queued";
    for (const Glyph& g : glyphs()) {
      EXPECT_EQ(g.scale, 10);
      EXPECT_EQ(g.measure, 0u);
    }
  }
}

// Where the printer's rules and the C library's agree: no width cut, no
// spacer, zero fill of non-negative numbers.
TEST_F(Printer, NumbersStringsAndCharactersMatchTheHostsPrintf) {
  struct Case {
    std::string format;
    u64 arg;
    std::string want;
  };
  std::vector<Case> cases;
  char buf[64];
  // Every width the printer does not cut, with and without zero fill.
  const auto add = [&](const char* conv, u64 arg, bool negative, const std::function<std::string(const std::string&)>& host) {
    const int digits = static_cast<int>(host("").size());
    for (int w = 0; w <= 9; ++w) {
      for (const bool zero : {false, true}) {
        if (w != 0 && w < digits) continue;
        if (zero && (w == 0 || negative || w > 8)) continue;  // a ninth digit is nibble 0 again
        const std::string spec = std::string(zero ? "0" : "") + (w ? std::to_string(w) : "");
        cases.push_back({"%" + spec + conv, arg, host(spec)});
      }
    }
  };
  for (const i32 v : {0, 7, 42, 123, 99999, 12345678, -5, -42, -1234567}) {
    add("d", sx(static_cast<u32>(v)), v < 0, [&buf, v](const std::string& spec) {
      std::snprintf(buf, sizeof buf, ("%" + spec + "d").c_str(), v);
      return std::string(buf);
    });
  }
  for (const u32 v : {0u, 9u, 500u, 99999999u}) {
    add("u", v, false, [&buf, v](const std::string& spec) {
      std::snprintf(buf, sizeof buf, ("%" + spec + "u").c_str(), v);
      return std::string(buf);
    });
  }
  for (const u32 v : {0u, 0xAu, 0x1F0u, 0x89ABCDEFu, 0x00FF00FFu}) {
    add("X", sx(v), false, [&buf, v](const std::string& spec) {
      std::snprintf(buf, sizeof buf, ("%" + spec + "X").c_str(), v);
      return std::string(buf);
    });
  }
  for (const auto& [s, at] : {std::pair<const char*, u32>{"abc", kStrings}, {"xyz", kStrings + 5}, {"", kStrings + 3}})
    cases.push_back({"%s", at, s});
  for (const char ch : {'A', '0', '~'}) cases.push_back({"%c", static_cast<u64>(0x7700 | static_cast<u8>(ch)), std::string(1, ch)});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format + " -> '" + k.want + "'");
    const Printed p = print(k.format, {k.arg});
    EXPECT_EQ(p.text, k.want);
    EXPECT_EQ(p.v0, kW11 * k.want.size());
    if (HasFailure()) return;
  }
}

// The digit characters are copied from the table and handed on as signed
// bytes: a table with a top-bit character prints it as such.
TEST_F(Printer, DigitCharactersWithTheTopBitSetPrintAsSignedBytes) {
  const Printed p = print("%X%X", {0xF1, 0x1F}, [](EeContext&) { *ram(kDigits + 0xF) = 0xC1; });
  EXPECT_EQ(p.text, "\xC1" "11\xC1");
  EXPECT_EQ(p.v0, 4u * kW11);
  EXPECT_EQ(word(kCount), 4);
  EXPECT_EQ(rd32(kQueue + 8) & 0xFFFF, static_cast<u32>(kX0));
}

TEST_F(Printer, ArgumentsPastT3ComeFromTheCallersSlots) {
  std::vector<u64> args;
  for (u64 v = 10; v < 20; ++v) args.push_back(v);
  args[7] |= 0xFFFFFFFF00000000ull;  // the slot's low word is the number
  const Printed p = print("%d%d%d%d%d%d%d%d%d%d", args);
  EXPECT_EQ(p.text, "10111213141516171819");
  EXPECT_EQ(p.v0, 20u * kW11);
  EXPECT_EQ(p.o.ctx.gpr[sp].lo, kSp);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd64(kSp + 8 * i), args[7 + i]) << "the caller's slots are only read";
  // The argument registers were saved as doublewords just below them.
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd64(kSp - 0x38 + 8 * i), args[i]);
}

TEST_F(Printer, TheNormalExitDrawsTheQueueBetweenTheStateCallsAndRestoresTheDepth) {
  const Printed p = print("AB");
  EXPECT_EQ(service_targets(), (std::vector<u32>{kGsA, kGsB, kSprite, kSprite, kGsA, kGsB}));
  const auto& k = draw_services::calls();
  const u64 gs[][2] = {{1, 1}, {1, 5}, {}, {}, {1, 1}, {1, 1}};
  for (u32 i : {0u, 1u, 4u, 5u}) {
    EXPECT_EQ(k[i].r[0], gs[i][0]) << "call " << i << ": the packet path word";
    EXPECT_EQ(k[i].r[1], gs[i][1]) << "call " << i;
  }
  // Last first: B (x + 12), then A.
  EXPECT_EQ(k[2].r[3], static_cast<u64>(kX0 + kW11));
  EXPECT_EQ(k[3].r[3], static_cast<u64>(kX0));
  EXPECT_EQ(k[3].r[1], sx(kExtra11));
  EXPECT_EQ(k[3].r[2], sx(colour11(kColourNumber11)));
  EXPECT_EQ(rd32(kDepth), kEntryDepth) << "restored";
  EXPECT_EQ(rd64(kColourWord), 0x80808080u);
  EXPECT_EQ(rd64(kDepth + 0x10), 0x0102030405060708ull) << "gp-0x69B0 untouched";
  EXPECT_EQ(word(kFontId), 11);
  EXPECT_EQ(word(kScale), 10);
  EXPECT_EQ(word(kCount), 2) << "not reset by the draw";
  EXPECT_EQ(word(kPath), 1);
  EXPECT_EQ(p.v0, 24u);
  EXPECT_TRUE(harness::registers_kept(p.o.ctx, kTemporaries));
  // An empty format: the state calls, nothing drawn.
  const Printed e = print("");
  EXPECT_EQ(service_targets(), (std::vector<u32>{kGsA, kGsB, kGsA, kGsB}));
  EXPECT_EQ(e.v0, 0u);
  EXPECT_EQ(word(kCount), 0);
  EXPECT_EQ(rd32(kDepth), kEntryDepth);
}

TEST_F(Printer, AConversionByteOutsideTheTableEndsAtOnce) {
  for (const char* format : {"ab%/cd", "ab%ycd", "ab%qcd"}) {
    SCOPED_TRACE(format);
    const Printed p = print(format);
    EXPECT_EQ(p.v0, 0u);
    EXPECT_EQ(p.text, "ab");
    EXPECT_TRUE(draw_services::calls().empty()) << "nothing flushed or drawn";
    EXPECT_EQ(rd32(kDepth), 0xFFFF0u) << "the depth word not restored";
    EXPECT_EQ(word(kPath), 1);
    EXPECT_EQ(word(kCount), 2);
    EXPECT_EQ(p.x, kX0 + 2 * kW11);
    EXPECT_EQ(p.o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(p.o.ctx, kTemporaries)) << "s0-s7 and fp restored";
  }
}

TEST_F(Printer, AConversionWordThatIsNoEntryLeavesThroughTheDispatcher) {
  halting_run::run(kPrinter, print_setup("x%jy", {}), "missing code at 0x003C6D4C (ra 0x003C7164)");
}

TEST_F(Printer, LineFeedsAndPositionsMoveTheCursor) {
  // A line feed: x back to the line start, the line start y down by the
  // glyph height at the scale (18 x 15 / 10 = 27).
  Printed p = print("%kA\nB", {15});
  EXPECT_EQ(p.text, "AB");
  EXPECT_EQ(p.x, kLineX + kW11 * 15 / 10);
  EXPECT_EQ(p.y, kLineY + 27);
  EXPECT_EQ(p.line_y, kLineY + 27);
  EXPECT_EQ(p.line_x, kLineX);
  EXPECT_EQ(p.v0, 2u * 18) << "two glyphs of 12 at 1.5";
  // x, y - 20, column and row of cells (y 20 above the row).
  p = print("%x%YA", {300, 50});
  EXPECT_EQ(p.x, 300 + kW11);
  EXPECT_EQ(p.line_x, 300);
  EXPECT_EQ(p.y, 30);
  EXPECT_EQ(p.line_y, 30);
  EXPECT_EQ(rd16(kQueue + 8), 300u);
  EXPECT_EQ(rd16(kQueue + 10), 30u);
  p = print("%C%R", {5, 3});
  EXPECT_EQ(p.x, 5 * kW11);
  EXPECT_EQ(p.line_x, 5 * kW11);
  EXPECT_EQ(p.y, 3 * kH11 - 20);
  EXPECT_EQ(p.line_y, 3 * kH11 - 20);
  EXPECT_EQ(p.o.ctx.hi.lo, 0u) << "the row's product in LO and HI";
  // Negative column and row: signed products.
  p = print("%C%R", {sx(static_cast<u32>(-5)), sx(static_cast<u32>(-3))});
  EXPECT_EQ(p.x, -5 * kW11);
  EXPECT_EQ(p.line_x, -5 * kW11);
  EXPECT_EQ(p.y, -3 * kH11 - 20);
  EXPECT_EQ(p.line_y, -3 * kH11 - 20);
  EXPECT_EQ(p.o.ctx.hi.lo, sx(0xFFFFFFFF)) << "the row's signed product's upper word";
  // A negative scale: the line start y moves up by 18 x -15 / 10 = -27 and
  // the glyph's advance is negative.
  p = print("%k\nA", {sx(static_cast<u32>(-15))});
  EXPECT_EQ(p.text, "A");
  EXPECT_EQ(p.y, kLineY - 27);
  EXPECT_EQ(p.line_y, kLineY - 27);
  EXPECT_EQ(p.x, kLineX - kW11 * 15 / 10);
  EXPECT_EQ(p.v0, sx(static_cast<u32>(-18)));
  // A negative y before the cell rows.
  p = print("%Y", {sx(5)});
  EXPECT_EQ(p.y, -15);
}

TEST_F(Printer, FontScaleColourAndMeasureSwitchWithinOneFormat) {
  const Printed p = print("A%fA%k%hA%mAB%c", {10, 5, 3, 'A'});
  EXPECT_EQ(p.text, "AAAABA");
  std::vector<i32> scales;
  for (const Glyph& g : glyphs()) scales.push_back(g.scale);
  EXPECT_EQ(scales, (std::vector<i32>{10, 10, 5, 5, 5, 5}));
  EXPECT_EQ(glyphs()[3].measure, 1u) << "measure-only from %m on";
  EXPECT_EQ(word(kFontId), 10);
  EXPECT_EQ(word(kScale), 5);
  // Queued: A in font 11, A in font 10 (colour number 1), A in font 10 with
  // colour 3; the measured ones not.
  EXPECT_EQ(word(kCount), 3);
  EXPECT_EQ(rd32(kQueue + 4), colour11(kColourNumber11));
  EXPECT_EQ(rd32(kQueue + kEntryBytes), kExtra10);
  EXPECT_EQ(rd32(kQueue + kEntryBytes + 4), colour10(kColourNumber10));
  EXPECT_EQ(rd32(kQueue + 2 * kEntryBytes + 4), colour10(3));
  // Font 10 'A' (glyph 0, advance 5): at scale 10 x moves back 6 first, at 5
  // by 3; the advances are 5 x scale / 10.
  const i32 a10 = advance10(0), b10 = advance10(glyph10('B'));
  const i32 want = kW11 + a10 + 3 * (a10 * 5 / 10) + b10 * 5 / 10;
  EXPECT_EQ(p.v0, static_cast<u64>(want));
  EXPECT_EQ(p.x, kX0 + want - 6 - 3) << "the 'A' steps of the queued glyphs only";
}

TEST_F(Printer, TheDepthConversionsSetTheWordAndThePacketPath) {
  Printed p = print("%DA", {0x5550});
  EXPECT_EQ(rd32(kDepth), kEntryDepth) << "restored at the end";
  EXPECT_EQ(draw_services::calls()[2].target, kSprite);
  harness::script(kDepthSource, {.v0 = 0x0123, .f0 = 0, .writes = {}});
  p = print("%PA");
  EXPECT_EQ(call_targets(p.o).front(), kDepthSource);
  EXPECT_EQ(rd32(kDepth), kEntryDepth);
  for (const draw_services::Call& k : draw_services::calls()) EXPECT_EQ(k.r[0], 0u) << "packet path 0";
  // Without the finish, the word stays as the conversion set it.
  p = print("%D%q", {0x5550});
  EXPECT_EQ(rd32(kDepth), 0x5550u);
  p = print("%P%q");
  EXPECT_EQ(rd32(kDepth), 0x1230u);
  EXPECT_EQ(word(kPath), 0);
}

TEST_F(Printer, TheHundredAndFirstGlyphIsNotQueued) {
  std::string many;
  for (int i = 0; i < 101; ++i) many += static_cast<char>('A' + i % 26);
  const Printed p = print(many);
  EXPECT_EQ(p.text, many);
  EXPECT_EQ(word(kCount), 100);
  EXPECT_EQ(p.x, kX0 + 101 * kW11);
  EXPECT_EQ(p.v0, 101u * kW11);
  u32 sprites = 0;
  for (const draw_services::Call& k : draw_services::calls()) sprites += k.target == kSprite;
  EXPECT_EQ(sprites, 100u);
  EXPECT_EQ(draw_services::calls()[2].r[3], static_cast<u64>(kX0 + 99 * kW11)) << "the last queued first";
  EXPECT_EQ(rd32(kQueue + kCapacity * kEntryBytes), kPastQueue) << "past the queue untouched";
}

// The printer's own charges (its callees' are their own tests').
constexpr u64 kEntry = 52 + 6, kEnd = 3 + 3 + 2 + 3 + 3 + 3 + 12;
constexpr u64 kOrdinary = 3 + 2 + 4 + 3 + 2 + 2 + 3;  // to the emit, the call, its return, the fetch
constexpr u64 kPercent = 3 + 2 + 4 + 5 + 3;             // '%', the start, the fetch
constexpr u64 kDispatch = 3 + 2 + 4 + 7 + 7;

u64 own(const std::string& format, const std::vector<u64>& args) {
  return harness::own_cycles(kPrinter, kPrinter, kPrinterEnd, print_setup(format, args)).own;
}

TEST_F(Printer, ChargesFollowTheBlocksOfEachPath) {
  EXPECT_EQ(own("", {}), kEntry + kEnd);
  EXPECT_EQ(own("A", {}), kEntry + kOrdinary + kEnd);
  // '3': the width case and a fetch; 'd' non-negative with the two calls;
  // the number: width set, not cut, no zero fill, two spaces, one digit.
  const u64 number = 5 + 7 + 3 + 3 + 5 + 2 + 2 * (5 + 4) + 2 + 3 + 2 + 2 + 1 + (11 + 2) + 2 + 2;
  EXPECT_EQ(own("%3d", {5}), kEntry + kPercent + kDispatch + 5 + 3 + kDispatch + 7 + 4 + number + kEnd);
  // A negative number: the negation's 4 more and the sign's call.
  const u64 negative = 5 + 7 + 3 + 3 + 5 + 2 + (5 + 4) + 2 + 3 + (5 + 4) + 2 + 1 + (11 + 2) + 2 + 2;
  EXPECT_EQ(own("%3d", {sx(static_cast<u32>(-5))}),
            kEntry + kPercent + kDispatch + 5 + 3 + kDispatch + 7 + 4 + 4 + negative + kEnd);
  // A string of two: the case, two passes of the loop and the exit.
  EXPECT_EQ(own("%s", {kStrings + 1}), kEntry + kPercent + kDispatch + 5 + 2 + (4 + 4) + (4 + 4 + 2) + 2 + kEnd);
  // The failure exit: '%', the dispatch's first half, the case, the epilogue.
  EXPECT_EQ(own("%/", {}), kEntry + kPercent + 3 + 2 + 4 + 7 + 2 + 12);
}

}  // namespace
