#pragma once
// What the tests of unit 0x3C4000's text routines share: the game data the
// printer and its font set-up read (font descriptors, colour tables, the
// advance table, character lists, the digits and the conversion table),
// written as fixtures since the game's are not known here; and a probe that
// records each character laid out by 0x3C69D8 and each call of the printer
// 0x3C6C60 with its arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/unit_test.h"

namespace text_fixture {

using namespace unit_test;

inline constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
inline constexpr u32 kColour = 0x3C68A8, kFont = 0x3C68F0, kLayout = 0x3C69D8, kDrawQueue = 0x3C6BD0;
inline constexpr u32 kPrinter = 0x3C6C60, kPrinterEnd = 0x3C71F0;
inline constexpr u32 kGsA = 0x3CD918, kGsB = 0x3CD868, kSprite = 0x3CE508, kDepthSource = 0x3C0098;

// The game's globals and records these routines use.
inline constexpr u32 kDepth = kGp - 0x69C0, kColourWord = kGp - 0x69B8, kFontId = kGp - 0x627C;
inline constexpr u32 kScale = kGp - 0x6278, kCount = kGp - 0x6274, kPath = kGp - 0x6270;
inline constexpr u32 kCursor = 0x440A58, kQueue = 0x1FAC9C8, kEntryBytes = 24, kCapacity = 100;

// Fixtures: the descriptors of fonts 10 and 11, the colour tables, font 10's
// advances, the two character lists, the digits and the conversion table.
inline constexpr u32 kDescriptor10 = 0x51FFA0, kDescriptor11 = 0x51FFC0;
inline constexpr u32 kColours10 = 0x51FE30, kColours11 = 0x51FE98, kAdvances10 = 0x51FF08;
inline constexpr u32 kList10 = 0x521100, kList11 = 0x521000, kDigits = 0x520000, kTable = 0x520010;
inline constexpr u32 kFormats = 0x530000;  // the tests' format strings

// Font 11: 16 x 6 cells of 12 x 18; glyph 0 is '?', ' ' is glyph 0x1F and
// every other character from 0x21 to 0x7E is glyph c - 0x20 (0x7F last).
// Font 10: 8 x 4 cells of 16 x 15 over the list below.
inline constexpr i32 kW11 = 12, kH11 = 18, kW10 = 16, kH10 = 15;
inline constexpr char kChars10[] = "A0123456789-+ .:BCDEFGHIJKLMNOPQ";
inline constexpr u32 kExtra11 = 0xA1B2C3D4, kExtra10 = 0x0BADF00D;  // the descriptors' +0x18
inline constexpr u32 kColourNumber11 = 2, kColourNumber10 = 1;

inline u32 colour10(u32 k) { return 0x10203040u + 0x01010101u * k; }
inline u32 colour11(u32 k) { return 0x80FF0000u + 0x11u * k; }
// Font 10's advance of glyph g, signed; glyph 20 has a negative one.
inline i8 advance10(u32 g) { return g == 20 ? i8{-3} : static_cast<i8>(5 + g % 7); }

inline u32 glyph11(u8 ch) {
  if (ch == '?') return 0;
  if (ch == ' ') return 0x1F;
  if (ch >= 0x21 && ch <= 0x7E) return ch - 0x20u;
  if (ch == 0x7F) return 95;
  return 0;  // not in the list
}
inline u32 glyph10(u8 ch) {
  for (u32 g = 0; g < 32; ++g)
    if (static_cast<u8>(kChars10[g]) == ch) return g;
  return 0;
}

inline void descriptor(u32 at, u32 id, u32 cols, u32 rows, i32 w, i32 h, u32 list, u32 extra, u32 colour) {
  const u32 d[8] = {id, cols, rows, static_cast<u32>(w), static_cast<u32>(h), list, extra, colour};
  std::memcpy(ram(at), d, sizeof d);
}

// The conversion byte of each case in the tests' table; every other byte of
// 0x30-0x78 ends the walk (0x3C7148), and 'j' names a word of the unit that
// is no entry.
struct Conversion {
  char byte;
  u32 entry;
};
inline constexpr Conversion kConversions[] = {
    {'0', 0x3C6E1C}, {'u', 0x3C6E44}, {'d', 0x3C6E54}, {'w', 0x3C6E88}, {'X', 0x3C6E90}, {'s', 0x3C6FC4},
    {'c', 0x3C7008}, {'x', 0x3C7020}, {'Y', 0x3C7040}, {'C', 0x3C7058}, {'R', 0x3C7080}, {'f', 0x3C70AC},
    {'k', 0x3C70D0}, {'h', 0x3C70E4}, {'n', 0x3C7104}, {'m', 0x3C710C}, {'D', 0x3C711C}, {'P', 0x3C7130},
    {'j', 0x3C6D4C},
};

inline void game_data() {
  descriptor(kDescriptor11, 11, 16, 6, kW11, kH11, kList11, kExtra11, kColourNumber11);
  descriptor(kDescriptor10, 10, 8, 4, kW10, kH10, kList10, kExtra10, kColourNumber10);
  std::memset(ram(kDescriptor10 - 0x20), 0xEE, 0x20);  // the descriptor of id 9: never copied
  for (u32 k = 0; k < 8; ++k) {
    wr32(kColours10 + 4 * k, colour10(k));
    wr32(kColours11 + 4 * k, colour11(k));
  }
  for (u32 g = 0; g < 32; ++g) *ram(kAdvances10 + g) = static_cast<u8>(advance10(g));
  for (u32 g = 0; g < 96; ++g) *ram(kList11 + g) = static_cast<u8>(g == 0 ? '?' : g == 0x1F ? ' ' : g == 95 ? 0x7F : 0x20 + g);
  std::memcpy(ram(kList10), kChars10, 32);
  std::memcpy(ram(kDigits), "0123456789ABCDEF", 16);
  for (u32 k = 0; k < 0x49; ++k) wr32(kTable + 4 * k, 0x3C7148);
  for (char b = '1'; b <= '9'; ++b) wr32(kTable + 4 * static_cast<u32>(b - 0x30), 0x3C6E34);
  for (const Conversion& k : kConversions) wr32(kTable + 4 * static_cast<u32>(k.byte - 0x30), k.entry);
}

// One character as the printer handed it to 0x3C69D8.
struct Glyph {
  i8 ch;
  i32 scale;
  u32 measure;
};
// One call of the printer: a0-t3 and the caller's first four stack slots.
struct Print {
  u32 r[8];
  u64 slot[4];
};

inline std::vector<Glyph>& glyphs() {
  static std::vector<Glyph> g;
  return g;
}
inline std::vector<Print>& prints() {
  static std::vector<Print> p;
  return p;
}
using ProbeFn = void (*)(EeContext&, u32);
inline ProbeFn& chained() {
  static ProbeFn prev = nullptr;
  return prev;
}

inline void probe(EeContext& c, u32 addr) {
  if (addr == kLayout)
    glyphs().push_back({static_cast<i8>(c.gpr[a1].lo), static_cast<i32>(c.gpr[a2].lo), static_cast<u32>(c.gpr[a3].lo)});
  if (addr == kPrinter) {
    Print p{};
    for (u32 i = 0; i < 8; ++i) p.r[i] = static_cast<u32>(c.gpr[a0 + i].lo);
    for (u32 i = 0; i < 4; ++i) p.slot[i] = rd64(static_cast<u32>(c.gpr[sp].lo) + 8 * i);
    prints().push_back(p);
  }
  chained()(c, addr);
}

// The characters of a run as a string.
inline std::string text(const std::vector<Glyph>& g) {
  std::string s;
  for (const Glyph& k : g) s += static_cast<char>(k.ch);
  return s;
}

// Registers every unit (0x3CC000 the test's stand-in) and records the
// characters and prints of each run; clear() starts a run's records.
class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    chained() = kit::probe_hook;
    kit::probe_hook = &probe;
  }
  void TearDown() override { kit::probe_hook = chained(); }

 public:
  static void clear() {
    glyphs().clear();
    prints().clear();
    draw_services::calls().clear();
  }

  // The targets of the 0x3CC000 calls of a run.
  static std::vector<u32> service_targets() {
    std::vector<u32> t;
    for (const draw_services::Call& k : draw_services::calls()) t.push_back(k.target);
    return t;
  }
};

// The same for a test whose other units answer in turn (answers_in_turn.h):
// each test starts and ends with no answers, no observer and no scripts.
class AnsweredTextTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    harness::clear_scripts();
    answers_in_turn::forget();
  }
  void TearDown() override {
    harness::clear_scripts();
    answers_in_turn::forget();
    TextTest::TearDown();
  }
};

// What the text routines may store: the cursor, the queue, the small-data
// words and the record the caller hands over.
inline Spans text_writes() {
  return {{kCursor, 16}, {kQueue, kCapacity * kEntryBytes}, {kDepth, 0x18}, {kFontId, 0x10}};
}

}  // namespace text_fixture
