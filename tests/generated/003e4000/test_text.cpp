// The message text library of unit 0x3E4000 over a fixture message table and
// glyph widths: the string skip, the message lookup, the width and row
// measures, the draw (its format call and the closing jump to the plain text
// routine, both in unit 0x3E0000, recording stubs here) and the ten-line
// block. Every run is in the three modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kSkip = 0x3E4FA0, kFind = 0x3E4FC8, kWidth = 0x3E5020, kRows = 0x3E5140, kDraw = 0x3E5268,
              kTenLines = 0x3E5980;
constexpr u32 kFormat = 0x3DFA00, kPlain = 0x3E06A0;
constexpr u32 kTablePointer = 0x46AF40, kGlyphs = 0x4572E0, kTable = 0x700000;

// Glyph widths of the fixture: every byte its own, some negative.
i8 glyph(u32 ch) {
  switch (ch) {
    case 'A': return 5;
    case 'B': return 7;
    case 'C': return 6;
    case 'Q': return 11;
    case 'n': return 9;
    case 'z': return 13;
    case '\\': return -3;  // a top-bit width: only an escaped backslash reads it
    case ' ': return 0x55;  // never read: a space is 4
    case 0xFF: return -20;
    default: return static_cast<i8>(0x30 + (ch & 0x1F));
  }
}

std::string times(u32 n, const std::string& s) {
  std::string r;
  for (u32 i = 0; i < n; ++i) r += s;
  return r;
}

// The fixture's messages, with the width and rows each must give.
struct Message {
  std::string text;
  i32 width, rows;
};
const std::vector<Message>& messages() {
  static const std::vector<Message> m = {
      {"AB", 12, 1},
      {"", 0, 1},                         // the scan is not entered
      {"A\\", 5, 1},                      // a lone backslash at the end
      {"A\\nBB\\nC", 14, 3},             // BB and C only
      {"BB\\nA\\nQ", 11, 3},             // not the widest line, the last two
      {"\\\\Q", 8, 1},                    // an escaped backslash has its width
      {"A B\\zC", 22, 1},                 // a space is 4, another escape nothing
      {"Q\xFF\xFF", 0, 1},                // -29 against 0: the compare is signed
      {"A\\n\xFF", 5, 2},                 // 5 against -20
      {times(44, "z") + "  ", 580, 2},    // exactly 580 adds a row
      {times(44, "z") + "B", 579, 1},     // one short of it
      {"A\\n" + times(90, "z"), 1170, 4}, // two whole widths on the last line
      {times(30, "\xFF"), 0, 0},          // -600 / 580 truncates to -1
      {"\\n", 0, 2},
      {"\\nnn", 18, 2},                   // only the escaped n breaks
      {"\\\\n", 6, 1},                    // a backslash, then a plain n
      {"\\\\" + times(44, "z"), 569, 1},  // 572 less 3: a row short of 580
  };
  return m;
}

u32 address_of(u32 index) {
  u32 a = kTable;
  for (u32 i = 0; i < index; ++i) a += static_cast<u32>(messages()[i].text.size()) + 1;
  return a;
}

class Text : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    for (u32 ch = 0x20; ch <= 0xFF; ++ch) ram(kGlyphs + ch - 0x20)[0] = static_cast<u8>(glyph(ch));
    std::memset(ram(kTable), 0xEE, 0x1000);
    for (u32 i = 0; i < messages().size(); ++i) {
      const std::string& t = messages()[i].text;
      std::memcpy(ram(address_of(i)), t.c_str(), t.size() + 1);
    }
    wr32(kTablePointer, kTable);
  }
  static harness::Setup setup(u32 index) {
    return {.init = from_marked(kSp, kGp, [index](EeContext& c) { c.gpr[a0].lo = sx(index); })};
  }
  harness::Outcome measure(u32 routine, u32 index) { return harness::checked_run(routine, setup(index)); }
};

TEST_F(Text, TheSkipEndsPastTheTerminator) {
  const struct {
    u32 at, past;
  } cases[] = {{address_of(0), address_of(1)}, {address_of(1), address_of(2)}, {address_of(9), address_of(10)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.at);
    const harness::Outcome o =
        harness::checked_run(kSkip, {.init = from_marked(kSp, kGp, [&k](EeContext& c) { c.gpr[a0].lo = k.at; })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.past);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.past);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
    EXPECT_EQ(o.cycles, 3 * (k.past - k.at) + 2) << "3 a byte with its NUL, 2 the return";
  }
}

TEST_F(Text, TheLookupCountsMessagesAndTakesTheBaseForNoneOrNegative) {
  const struct {
    u32 index, message;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {15, 15}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<i32>(k.index));
    const harness::Outcome o = measure(kFind, k.index);
    EXPECT_EQ(o.ctx.gpr[v0].lo, address_of(k.message));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
    const u32 skips = static_cast<i32>(k.index) > 0 ? k.index : 0;
    EXPECT_EQ(harness::own_cycles(kFind, kFind, kFind + 0x58, setup(k.index)).own, 16 + 6 * skips);
    EXPECT_EQ(o.calls.size(), 0u) << "the skip is this unit's own";
  }
}

TEST_F(Text, AnEscapedBackslashAddsItsSignedWidth) {
  // Messages 5 (an escaped backslash and Q) and 16 (one and 44 z, 572 wide without it): the
  // backslash's width byte either side of its sign, and at the row's 580.
  const struct {
    i8 glyph;
    u32 index;
    i32 width, rows;
  } cases[] = {{3, 5, 14, 1}, {-3, 5, 8, 1}, {0x7F, 5, 138, 1}, {-128, 5, 0, 1},  // -117 against 0
               {8, 16, 580, 2}, {7, 16, 579, 1}, {-3, 16, 569, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.glyph} << " " << k.index);
    ram(kGlyphs + '\\' - 0x20)[0] = static_cast<u8>(k.glyph);
    EXPECT_EQ(measure(kWidth, k.index).ctx.gpr[v0].lo, sx(static_cast<u32>(k.width)));
    EXPECT_EQ(measure(kRows, k.index).ctx.gpr[v0].lo, sx(static_cast<u32>(k.rows)));
  }
}

TEST_F(Text, WidthAndRowsOfEveryFixtureMessage) {
  for (u32 i = 0; i < messages().size(); ++i) {
    SCOPED_TRACE(i);
    const harness::Outcome w = measure(kWidth, i);
    EXPECT_EQ(w.ctx.gpr[v0].lo, sx(static_cast<u32>(messages()[i].width)));
    EXPECT_TRUE(harness::registers_kept(w.ctx, {v0, v1, a0, t0, t1, t2, t3, gp, sp, ra}));
    const harness::Outcome r = measure(kRows, i);
    EXPECT_EQ(r.ctx.gpr[v0].lo, sx(static_cast<u32>(messages()[i].rows)));
    EXPECT_EQ(r.ctx.gpr[v1].lo, 0x244u);
    EXPECT_TRUE(harness::registers_kept(r.ctx, {v0, v1, a0, t0, t1, t2, t3, gp, sp, ra}));
  }
  // The last line's width and its remainder stay in LO and HI.
  const harness::Outcome r = measure(kRows, 11);
  EXPECT_EQ(r.ctx.lo.lo, 2u);
  EXPECT_EQ(r.ctx.hi.lo, 1170u - 1160u);
  const harness::Outcome n = measure(kRows, 12);
  EXPECT_EQ(n.ctx.lo.lo, sx(static_cast<u32>(-1)));
  EXPECT_EQ(n.ctx.hi.lo, sx(static_cast<u32>(-20)));
}

TEST_F(Text, ANegativeIndexMeasuresTheFirstMessage) {
  for (const u32 index : {0xFFFFFFFFu, 0x80000000u}) {
    EXPECT_EQ(measure(kWidth, index).ctx.gpr[v0].lo, 12u);
    EXPECT_EQ(measure(kRows, index).ctx.gpr[v0].lo, 1u);
  }
}

TEST_F(Text, TheMeasuresChargeByTheirPaths) {
  // width: 16 the set-up, 6 a message skipped, 3 the first byte, 7 the
  // constants, 11 the end; a glyph or a space 12, a backslash 10, then its
  // escaped n 13. rows: 14, 6, 4, 6 and 12 in their places, the bytes alike.
  const struct {
    u32 routine, index, own;
  } cases[] = {
      {kWidth, 1, 16 + 6 + 3 + 11},
      {kWidth, 0, 16 + 3 + 7 + 2 * 12 + 11},
      {kWidth, 13, 16 + 6 * 13 + 3 + 7 + 10 + 13 + 11},
      {kWidth, 6, 16 + 6 * 6 + 3 + 7 + 12 + 12 + 12 + 10 + 10 + 12 + 11},  // "A B\\zC"
      {kWidth, 5, 16 + 6 * 5 + 3 + 7 + 10 + 12 + 12 + 11},                  // an escaped backslash 12
      {kRows, 1, 14 + 6 + 4 + 12},
      {kRows, 0, 14 + 4 + 6 + 2 * 12 + 12},
      {kRows, 13, 14 + 6 * 13 + 4 + 6 + 10 + 13 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << std::dec << k.index);
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine + 0x120, setup(k.index)).own, k.own);
  }
}

TEST_F(Text, TheDrawSetsTheTextStateThenJumpsToThePlainTextWithTheMessage) {
  const struct {
    u32 index, message;
  } cases[] = {{3, 3}, {0, 0}, {0xFFFFFFFE, 0}, {15, 15}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<i32>(k.index));
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp, [&k](EeContext& c) {
      c.gpr[a0].lo = sx(0xFFFFFFF0);
      c.gpr[a1].lo = 0x1C0;
      c.gpr[a2].lo = sx(k.index);
      c.gpr[a3].lo = sx(0x80818283);
    })};
    const harness::Outcome o = harness::checked_run(kDraw, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kFormat, kPlain}));
    const harness::StubCall& f = o.calls[0];
    EXPECT_EQ(f.a[0], 0x5233E0u);
    EXPECT_EQ(f.a[1], sx(0xFFFFFFF0));
    EXPECT_EQ(f.a[2], 0x1C0u);
    EXPECT_EQ(f.a[3], sx(0x80818283));
    EXPECT_EQ(f.t[0], 0x244u) << "the wrap width";
    EXPECT_EQ(o.calls[1].a[0], address_of(k.message));
    // The jump leaves this routine's frame released and its registers back.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const u32 skips = static_cast<i32>(k.index) > 0 ? k.index : 0;
    EXPECT_EQ(harness::own_cycles(kDraw, kDraw, kDraw + 0x80, s).own, 17 + 3 + 5 * skips + 6);
  }
}

TEST_F(Text, TheTenLinesStandAtTheirRows) {
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
    c.gpr[a0].lo = 0x32;
    c.gpr[a1].lo = sx(0xFFFFFFF6);
    c.gpr[a2].lo = sx(0x58585880);
  })};
  // The fixture has 16 messages; the block draws 0x2C-0x35, past them: only
  // the addresses matter here, so the table is long enough of one-byte strings.
  std::memset(ram(kTable), 'A', 0x100);
  for (u32 i = 0; i < 0x40; ++i) ram(kTable)[2 * i + 1] = 0;
  const harness::Outcome o = harness::checked_run(kTenLines, s);
  ASSERT_EQ(o.calls.size(), 20u);
  const i32 rows[] = {0, 40, 60, 80, 120, 140, 180, 200, 220, 240};
  for (u32 n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    const harness::StubCall& f = o.calls[2 * n];
    EXPECT_EQ(f.target, kFormat);
    EXPECT_EQ(f.a[1], 0x32u);
    EXPECT_EQ(f.a[2], sx(static_cast<u32>(-10 + rows[n])));
    EXPECT_EQ(f.a[3], sx(0x58585880));
    EXPECT_EQ(o.calls[2 * n + 1].target, kPlain);
    EXPECT_EQ(o.calls[2 * n + 1].a[0], kTable + 2 * (0x2C + n));
  }
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kTenLines, kTenLines, kTenLines + 0x118, s).own, 11 + 8 * 6 + 5 + 6);
}

}  // namespace
