// Text measurement of unit 0x3DC000 over a fixture width table: the advance
// width of a code (0x3DF708) with the fixed widths of the space and the
// three icon ranges at and around their bounds whatever the table holds, the
// table's signed bytes for every other code, and the charge of each outcome;
// the width of a string (0x3DF768) with its escapes; the fitting of a line
// (0x3DF808): the width it measures through its escapes and sections, found
// at the fit's boundary, the break position, the justified space, the
// guarded divide and the charges of each kind of pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kWidth = 0x3DF708, kString = 0x3DF768, kFit = 0x3DF808, kTable = 0x4572C0;
constexpr u32 kText = 0x210000, kWord = 0x220000, kSelector = kGp - 0x67BA;

// The fixture's width of a table code: every entry distinct, some with the
// sign bit ('A' 74, 'B' 81, 'C' 88, '\\' 7, 'n' -123, 0x01 -118, 0xFD 110,
// 0xFE 117).
i32 table_width(u8 code) { return static_cast<i8>(code * 7 + 0x83); }

class Measure : public Fixture<0x3DC000> {};

harness::Setup setup(u64 code) {
  return {.init = from_marked(kSp, kGp,
                              [code](EeContext& c) {
                                // Every entry distinct, some with the sign bit.
                                for (u32 i = 0; i < 256; ++i) ram(kTable + i)[0] = static_cast<u8>(i * 7 + 0x83);
                                c.gpr[a0].lo = code;
                              }),
          .writes = {}};
}

TEST_F(Measure, FixedWidthsFirstThenTheTable) {
  const struct {
    u32 code;
    i32 width;  // -1: the table's byte
    u32 cycles;
  } cases[] = {
      {0xEC, 20, 6}, {0xFB, 20, 6}, {0xFC, -1, 15}, {0xEB, 16, 9}, {0xDC, 16, 9}, {0xDB, 14, 11},
      {0xDA, -1, 15}, {0x20, 4, 13}, {0x21, -1, 15}, {0x1F, -1, 15}, {0x41, -1, 15}, {0xFF, -1, 15},
      {0x00, -1, 15}, {0xFD, -1, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << k.code);
    const harness::Outcome o = harness::checked_run(kWidth, setup(k.code));
    const u64 want = k.width >= 0 ? static_cast<u64>(k.width)
                                  : sx(static_cast<u32>(static_cast<i32>(static_cast<i8>(k.code * 7 + 0x83))));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    if (k.width < 0) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.code + 0x4572E0u) << "v1 left at the code's entry + 0x20";
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.code);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}



void put_table() {
  for (u32 i = 0; i < 256; ++i) ram(kTable + i)[0] = static_cast<u8>(table_width(static_cast<u8>(i)));
}

// The string and a NUL, then bytes that must never be read as part of it.
void put_text(const std::string& t) {
  std::memcpy(ram(kText), t.data(), t.size());
  ram(kText + static_cast<u32>(t.size()))[0] = 0;
  std::memset(ram(kText + static_cast<u32>(t.size()) + 1), 'A', 16);
}

harness::Setup string_setup(const std::string& t) {
  return {.init = from_marked(kSp, kGp,
                              [t](EeContext& c) {
                                put_table();
                                put_text(t);
                                c.gpr[a0].lo = kText;
                              }),
          .writes = {}};
}


// Each pass is charged from the loop head back to it: 0xFC 5, 0xFF with
// another byte 11, a character 10 and the width's own charge (15 from the
// table, 13 the space, 11, 9, 6 the icons); 16 before the loop, 9 after it,
// 0xFF 'n' 6 to the epilogue.
TEST_F(Measure, StringWidthUpToItsNulOrLineEnd) {
  const struct {
    const char* name;
    std::string text;
    i32 width;
    u32 cycles;
  } cases[] = {
      {"empty", "", 0, 21},
      {"one character", "A", 74, 16 + 25 + 9},
      {"space", " ", 4, 16 + 23 + 9},
      {"icons", "\xDB\xDC\xEB\xEC\xFB", 14 + 16 + 16 + 20 + 20, 16 + 21 + 19 + 19 + 16 + 16 + 9},
      {"negative widths add", "\x01" "A", -118 + 74, 16 + 25 + 25 + 9},
      {"0xFD 0xFE from the table", "\xFD\xFE", 110 + 117, 16 + 25 + 25 + 9},
      {"'n' alone is a character", "n", -123, 16 + 25 + 9},
      {"0xFC skips one byte", "\xFC" "AB", 81, 16 + 5 + 25 + 9},
      {"0xFC skips a 0xFF", "\xFC\xFF" "B", 81, 16 + 5 + 25 + 9},
      {"0xFF skips another byte", "\xFF" "xB", 81, 16 + 11 + 25 + 9},
      {"0xFF skips a 0xFC", "\xFF\xFC" "B", 81, 16 + 11 + 25 + 9},
      {"0xFF 'n' ends the line", "A\xFFnB", 74, 16 + 25 + 6 + 9},
      {"0xFF 'n' first", "\xFFnB", 0, 16 + 6 + 9},
      {"backslashes are characters", "\\\\n", 7 + 7 - 123, 16 + 25 + 25 + 25 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(kString, string_setup(k.text));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.width)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (const harness::Span& st : o.stores) EXPECT_TRUE(st.addr >= kSp - 0x60 && st.addr + st.size <= kSp) << st.addr;
    EXPECT_EQ(o.stores.size(), 6u) << "the six saved registers";
  }
}


struct Fit {
  u64 v0, lo;
  u32 word, cycles;
  std::vector<std::string> lines;
};

constexpr u32 kWordMark = 0xA5C3E1F7;

Fit fit(const std::string& t, i64 w, u16 selector = 0) {
  testsupport::StderrCapture err;
  const harness::Outcome o = harness::checked_run(
      kFit, {.init = from_marked(kSp, kGp,
                                 [=](EeContext& c) {
                                   put_table();
                                   put_text(t);
                                   wr32(kWord - 4, kWordMark);
                                   wr32(kWord, kWordMark);
                                   wr32(kWord + 4, kWordMark);
                                   ram(kSelector)[0] = static_cast<u8>(selector);
                                   ram(kSelector)[1] = static_cast<u8>(selector >> 8);
                                   c.gpr[a0].lo = kWord;
                                   c.gpr[a1].lo = kText;
                                   c.gpr[a2].lo = static_cast<u64>(w);
                                 }),
             .writes = {{kWord, 4}}});
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, t1, t2, t3, t4, t5, t6, t7, t8, sp, gp, ra, a1, a2}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(rd32(kWord - 4), kWordMark);
  EXPECT_EQ(rd32(kWord + 4), kWordMark);
  for (const harness::Span& st : o.stores)
    EXPECT_TRUE(st.addr == kWord ? st.size == 4 : st.addr >= kSp - 0xA0 && st.addr + st.size <= kSp) << st.addr;
  return {o.ctx.gpr[v0].lo, o.ctx.lo.lo, rd32(kWord), static_cast<u32>(o.cycles), err.lines()};
}

// Every line the runs wrote is the report of the BREAK at `at` (0: none).
void expect_break(const Fit& f, u32 at) {
  if (at == 0) {
    EXPECT_TRUE(f.lines.empty()) << f.lines.front();
    return;
  }
  ASSERT_FALSE(f.lines.empty());
  char want[40];
  std::snprintf(want, sizeof want, "[ee] break at 0x%08X", at);
  for (const std::string& l : f.lines) EXPECT_EQ(l.substr(0, std::strlen(want)), want);
  EXPECT_EQ(f.lo, ~u64{0}) << "a zero divisor gives LO -1 for a dividend >= 0";
}


// The width the fit measures, found at its boundary: a text W wide and then
// " A" fits its space at w = W + 1 (one space counted; the line then runs
// past w with spaces - 1 = 0, the BREAK at 0x3DF9B0, v0 4, the word 1) and
// breaks before that space at w = W (no space counted, q = -w, v0 4 or -w
// where that is above 3, the word 0, no BREAK).
TEST_F(Measure, FitMeasuresCharactersEscapesAndSections) {
  const struct {
    const char* name;
    std::string text;
    u16 selector;
    i32 width;
  } cases[] = {
      {"a character", "A", 0, 74},
      {"a negative width", "n", 0, -123},
      {"backslash backslash is one backslash", "\\\\", 0, 7},
      {"two of them", "\\\\\\\\", 0, 14},
      {"backslash and another byte drops it", "\\xA", 0, 74},
      {"backslash drops a space", "\\ A", 0, 74},
      {"backslash drops a 0xFC", "\\\xFC" "A", 0, 74},
      {"0xFC skips one byte", "\xFC" "AB", 0, 81},
      {"0xFC skips a space", "\xFC B", 0, 81},
      {"0xFF skips another byte", "\xFF" "xB", 0, 81},
      {"0xFF skips a space", "\xFF B", 0, 81},
      {"0xFD and 0xFE are characters", "\xFD\xFE", 0, 110 + 117},
      {"icons", "\xDB\xDC\xEB\xEC\xFB", 0, 14 + 16 + 16 + 20 + 20},
      {"section 0 selected", "\\SA", 0, 74},
      {"section 0 not selected", "\\SA", 1, 0},
      {"before the first section always", "A\\SB\\SC", 7, 74},
      {"section 0 of two", "A\\SB\\SC", 0, 74 + 81},
      {"section 1 of two", "A\\SB\\SC", 1, 74 + 88},
      {"backslash backslash in a section", "\\S\\\\\\SA", 0, 7},
  };
  for (const auto& k : cases) {
    for (const i32 past : {1, 0}) {
      SCOPED_TRACE(testing::Message() << k.name << (past ? ", w = W + 1" : ", w = W"));
      const Fit f = fit(k.text + " A", k.width + past, k.selector);
      EXPECT_EQ(f.v0, past || -k.width <= 3 ? 4u : static_cast<u64>(-k.width)) << "q = -w where above 3";
      EXPECT_EQ(f.word, past ? 1u : 0u);
      expect_break(f, past ? 0x3DF9B0 : 0);
    }
  }
}

// The break position, the justified space and the charges. Per pass: a
// character 22 + the width's 15 (24 + 15 in the selected section, 20 not
// measured), a space 24, backslash 8, S after it 13, n after it 15, 0xFC
// 12, 0xFF 'n' 13; prologue 24 (23 empty), end of line 6 when the line
// fits and 13 with the justify, a space past w 26 with its justify, 12 the
// epilogue.
TEST_F(Measure, FitBreaksAndJustifies) {
  const struct {
    const char* name;
    std::string text;
    i64 w;
    u16 selector;
    u64 v0;
    u32 word, brk, cycles;
  } cases[] = {
      {"empty", "", 10, 0, 4, 0, 0, 23 + 6 + 12},
      {"empty at w 0", "", 0, 0, 4, 0, 0, 23 + 13 + 12},
      {"fits", "A", 75, 0, 4, 0, 0, 24 + 37 + 6 + 12},
      {"an exact fit is too long", "A", 74, 0, 4, 0, 0, 24 + 37 + 13 + 12},
      {"q = -w above 3", "A", -8, 0, 8, 0, 0, 24 + 37 + 13 + 12},
      {"two spaces fit", "A A", 1000, 0, 4, 0, 0, 24 + 37 + 24 + 37 + 6 + 12},
      {"first space past w", "A A", 74, 0, 4, 0, 0, 24 + 37 + 26 + 12},
      {"first space past w at -2^31", "A A", -0x80000000ll, 0, 4, 0, 0, 24 + 37 + 26 + 12},
      {"second space past w", "A A A", 100, 0, 4, 1, 0x3DF93C, 24 + 37 + 24 + 37 + 26 + 12},
      {"third space past w", "A A A A", 200, 0, 56, 2, 0, 24 + 3 * 37 + 2 * 24 + 26 + 12},
      {"end of line past w", "A A A", 230, 0, 86, 2, 0, 24 + 3 * 37 + 2 * 24 + 13 + 12},
      {"three spaces", "A A A A", 308, 0, 45, 3, 0, 24 + 4 * 37 + 3 * 24 + 13 + 12},
      {"space at the end", "A ", 1000, 0, 4, 0, 0, 24 + 37 + 26 + 6 + 12},
      {"backslash n ends at once", "A B\\nC D", 1000, 0, 4, 2, 0, 24 + 37 + 24 + 37 + 8 + 15 + 12},
      {"backslash n first", "\\n", 1000, 0, 4, 1, 0, 24 + 8 + 15 + 12},
      {"0xFF 'n' ends the line", "A A A\xFFnB B", 1000, 0, 4, 0, 0, 24 + 3 * 37 + 2 * 24 + 13 + 6 + 12},
      {"0xFF 'n' past w", "A A A\xFFnB B", 230, 0, 86, 2, 0, 24 + 3 * 37 + 2 * 24 + 13 + 13 + 12},
      {"0xFC", "\xFC" "AB", 1000, 0, 4, 0, 0, 24 + 12 + 37 + 6 + 12},
      {"selected section", "\\SA", 1000, 0, 4, 0, 0, 24 + 8 + 13 + 39 + 6 + 12},
      {"other section", "\\SA", 1000, 1, 4, 0, 0, 24 + 8 + 13 + 20 + 6 + 12},
      // Code 0x12 is 1 wide: seven spaces fit in 32, the eighth does not and
      // (7 x 4 + 32 - 31) / 6 justifies them to exactly 4.
      {"a justified space of exactly 4", "\x12 \x12 \x12 \x12 \x12 \x12 \x12 \x12 \x12", 32, 0, 4, 7, 0,
       24 + 8 * 37 + 7 * 24 + 26 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Fit f = fit(k.text, k.w, k.selector);
    EXPECT_EQ(f.v0, k.v0);
    EXPECT_EQ(f.word, k.word);
    expect_break(f, k.brk);
    EXPECT_EQ(f.cycles, k.cycles);
  }
  EXPECT_EQ(table_width(0x12), 1) << "the fixture's width of code 0x12";
}

}  // namespace
