// The menu drawing 0x37EFB0 of unit 0x37C000 (compiled with the harness
// probes). The text output 0x3C6C60 is the recording stand-in, answering a
// printed width of its own for every text so that the right-aligned values
// and the marker after item 0 show where the widths went; every other unit
// is a recording stub. The item, help, title and value tables, the value
// handlers' table and the side blocks' halves are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

TEXT_STUB_UNIT()

namespace {

using L = kit::UnitInfo<0x37C000>;
using namespace unit_test;
namespace sd = step_records;
namespace sq = sequence_record;
using settings_fixture::marked;
using text_stub::Text;
using text_stub::texts;

constexpr u32 kMenu = 0x37EFB0, kMenuEnd = 0x37FA30;
constexpr u32 kM = sq::kMenuRecord;
constexpr u32 kWindow = 0x3DC768, kBar = 0x3E54F0, kHelpOn = 0x3B1468, kHelpClear = 0x3DEB80,
              kHelpBox = 0x3DBCF0, kHelpText = 0x3E5268, kMarker = 0x3BB890, kSideValue = 0x35C710,
              kByteShown = 0x3E08D0, kText = text_stub::kTextRoutine;
constexpr u32 kHandlers[sq::kValueHandlers] = {0x37F3E8, 0x37F4B0, 0x37F5B8, 0x37F6B4, 0x37F7AC};
constexpr u32 kX = 100, kY = 50;
constexpr u32 kColumn = kX + 8;
constexpr u32 kSideWord = 0x101100;  // where 0x35C710's answer points

// Every text's printed width: its format's low byte / 4 + 3.
u64 width_of(const Text& t) { return (t.format & 0xFF) / 4 + 3; }
u32 text_word(u32 mode, u32 item) { return 0x1000 * (mode + 1) + item; }

class Menu : public UnitTest<0x37C000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    texts().clear();
    text_stub::width() = width_of;
    for (u32 n = 0; n < sq::kValueHandlers; ++n) wr32(sq::kValueTable + 4 * n, kHandlers[n]);
    for (u32 m = 0; m < sq::kMenuModes; ++m) {
      wr32(sq::kTitles + 4 * m, 0x7100 + m);
      wr16(sq::kModeHelp + 2 * m, static_cast<u16>(0x7200 + m));
    }
  }
  void TearDown() override { text_stub::width() = nullptr; }
};

struct MenuIn {
  u8 mode = 0, cursor = 0;
  std::vector<u16> flags = {};  // by item; the rest 0
  u8 bytes[16] = {};            // +6 on (x, y and mode, cursor set apart)
  u64 help_on = 0;
  std::vector<u16> item_help = {};  // the mode's ten help halves
  u16 x = kX, y = kY;
};

void place(const MenuIn& in) {
  texts().clear();
  std::memset(ram(kM), 0, sq::kMenuBytes);
  for (u32 i = 6; i < 16; ++i) *ram(kM + i) = in.bytes[i];
  wr16(kM + sq::kMenuX, in.x);
  wr16(kM + sq::kMenuY, in.y);
  *ram(kM + sq::kMenuMode) = in.mode;
  *ram(kM + sq::kMenuCursor) = in.cursor;
  for (u32 m = 0; m < sq::kMenuModes; ++m)
    for (u32 i = 0; i < sq::kItemCounts[m]; ++i) {
      const u32 e = sq::kItemTables[m] + 8 * i;
      wr16(e, m == in.mode && i < in.flags.size() ? in.flags[i] : 0);
      wr32(e + 4, text_word(m, i));
    }
  for (u32 k = 0; k < 10; ++k)
    wr16(sq::kItemHelp + 20 * in.mode + 2 * k, k < in.item_help.size() ? in.item_help[k] : 0);
  harness::script(kHelpOn, {.v0 = in.help_on, .f0 = 0, .writes = {}});
}

harness::Setup menu_setup(const MenuIn& in) {
  return marked([in](EeContext&) { place(in); }, {{kM + sq::kMenuCursor, 1}}, {{ram(kM), sq::kMenuBytes}});
}

// The item lines, in order: the line texts at the text column.
std::vector<const Text*> lines() {
  std::vector<const Text*> v;
  for (const Text& t : texts())
    if (t.format == sq::kLineFormat && t.y == 4 && t.t0 == kColumn) v.push_back(&t);
  return v;
}

// Line k's y: y + 61, then 31 below, 21 below each further, 31 after the gap item.
u32 line_y(u32 mode, u32 k) {
  u32 y = kY + 61;
  for (u32 i = 0; i < k; ++i) y += i == 0 || i == sq::kGapItems[mode] ? 31 : 21;
  return y;
}

TEST_F(Menu, ModeFourAndAboveDrawsNothing) {
  for (const u8 mode : {u8{4}, u8{5}, u8{0xFF}}) {
    SCOPED_TRACE(int(mode));
    const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = mode, .cursor = 9}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(*ram(kM + sq::kMenuCursor), 9u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a1, gp, sp, ra}));
    // The head to the first test 20, the other tests 2 each, the restores 12.
    EXPECT_EQ(o.cycles, 20u + 4u * 2u + 12u);
  }
}

TEST_F(Menu, EveryModesLinesWindowAndTitle) {
  for (u8 mode = 0; mode < sq::kMenuModes; ++mode) {
    SCOPED_TRACE(int(mode));
    const u32 count = sq::kItemCounts[mode];
    const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = mode, .cursor = 200}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, count);
    EXPECT_EQ(*ram(kM + sq::kMenuCursor), 200u);  // no enabled item: kept
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kWindow);
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[1], kY);
    EXPECT_EQ(o.calls[0].a[2], 404u);
    EXPECT_EQ(o.calls[0].a[3], 21u * count + 68u);
    ASSERT_FALSE(texts().empty());
    const Text& title = texts()[0];
    EXPECT_EQ(title.format, sq::kLineFormat);
    EXPECT_EQ(title.x, 10u);
    EXPECT_EQ(title.y, 5u);
    EXPECT_EQ(title.a3, 7u);
    EXPECT_EQ(title.t0, kX + 28);
    EXPECT_EQ(title.t1, kY + 26);
    EXPECT_EQ(title.t2, 0x7100u + mode);
    const std::vector<const Text*> l = lines();
    ASSERT_EQ(l.size(), count);
    for (u32 k = 0; k < count; ++k) {
      EXPECT_EQ(l[k]->t1, line_y(mode, k)) << "line " << k;
      EXPECT_EQ(l[k]->a3, 5u) << "line " << k;
      EXPECT_EQ(l[k]->t2, text_word(mode, k));
    }
    for (const auto& c : o.calls) EXPECT_NE(c.target, kBar);
    // Window, title, the help test, then per line the text and the help test.
    EXPECT_EQ(o.calls.size(), 3u + 2u * count);
  }
  // Mode 2 from the head to the return: the head 20, the tests 2 and 2, mode
  // 2's block 5, the registers 8, seven counts of 10, the zero test 8, the
  // window 15, the title 13, the help test 2 and 2, the loop's set-up 5;
  // lines: 48 for item 0, 58 for the gap item 4, 57 for the others; the
  // count 1 and the restores 12.
  EXPECT_EQ(harness::own_cycles(kMenu, kMenu, kMenuEnd, menu_setup({.mode = 2})).own,
            20u + 2u + 2u + 5u + 8u + 7u * 10u + 8u + 15u + 13u + 2u + 2u + 5u + 48u + 58u + 5u * 57u + 1u + 12u);
}

TEST_F(Menu, TopBitPlaceHalvesReachTheWindowAndTitleUnsigned) {
  const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = 2, .x = 0x8010, .y = 0x9020}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kWindow);
  EXPECT_EQ(o.calls[0].a[0], 0x8010u);
  EXPECT_EQ(o.calls[0].a[1], 0x9020u);
  ASSERT_FALSE(texts().empty());
  EXPECT_EQ(texts()[0].t0, 0x8010u + 28);
  EXPECT_EQ(texts()[0].t1, 0x9020u + 26);
}

TEST_F(Menu, CursorWrapsOverTheEnabledItems) {
  const struct {
    const char* what;
    u8 mode, cursor;
    std::vector<u16> flags;
    u8 want;
    int selected;  // the highlighted line, -1 for none
  } cases[] = {
      {"7 with 5 enabled becomes 2", 1, 7, {1, 0, 1, 1, 0, 1, 0, 1}, 2, 3},
      {"below the count stays", 0, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 3},
      {"255 with 3 enabled", 2, 255, {0, 0, 1, 0, 1, 1, 0}, 0, 2},
      {"one enabled item", 3, 9, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 8},
      {"no enabled item", 1, 4, {0, 2, 0, 0, 0, 0, 0, 0}, 4, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = k.mode, .cursor = k.cursor, .flags = k.flags}));
    EXPECT_EQ(*ram(kM + sq::kMenuCursor), k.want);
    const std::vector<const Text*> l = lines();
    for (u32 i = 0; i < l.size(); ++i) EXPECT_EQ(l[i]->a3, int(i) == k.selected ? 11u : 5u) << "line " << i;
    std::vector<harness::StubCall> bars;
    for (const auto& c : o.calls)
      if (c.target == kBar) bars.push_back(c);
    ASSERT_EQ(bars.size(), k.selected < 0 ? 0u : 1u);
    if (k.selected >= 0) {
      EXPECT_EQ(bars[0].a[0], kX - 44);
      EXPECT_EQ(bars[0].a[1], line_y(k.mode, k.selected));
      EXPECT_EQ(bars[0].a[2], 412u);
      EXPECT_EQ(bars[0].a[3], 0xFFFF0u);
    }
  }
}

TEST_F(Menu, ItemZeroSelectedCarriesTheMarkerAfterItsWord) {
  const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = 3, .cursor = 0, .flags = {1}}));
  // Window, bar, item 0's line, its word and the marker, the help test...
  std::vector<u32> order;
  for (const auto& c : o.calls) order.push_back(c.target);
  ASSERT_GE(order.size(), 8u);
  EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 8),
            (std::vector<u32>{kWindow, kText, kHelpOn, kBar, kText, kText, kMarker, kHelpOn}));
  const Text& word = texts()[2];
  EXPECT_EQ(word.format, sq::kWordFormat);
  EXPECT_EQ(word.a3, text_word(3, 0));
  const harness::StubCall& m = o.calls[6];
  EXPECT_EQ(m.a[0], 1u);
  EXPECT_EQ(m.a[1], kColumn + width_of(word) + 6);
  EXPECT_EQ(m.a[2], kY + 61);
  EXPECT_EQ(m.a[3], 5u);
}

TEST_F(Menu, HelpLinesOfTheModeAndTheSelectedItem) {
  const struct {
    const char* what;
    u16 h;            // the selected item's help half
    u64 help_on;
    std::vector<u64> texts;  // the help strings passed, mode's first
    u8 value = 4;            // byte +6, indexing the value help halves
    u16 value_help = 0x3333;
  } cases[] = {
      {"help off", 5, 0, {}},
      {"h = 0: the mode's only", 0, 1, {0x7202}},
      {"h = 1: the text of byte +6", 1, 1, {0x7202, 0x3333}},
      {"another h: itself", 0x4567, 2, {0x7202, 0x4567}},
      {"a top-bit h: itself, unsigned", 0x8567, 2, {0x7202, 0x8567}},
      {"h = 1, byte +6 of 0x90 and a top-bit text", 1, 1, {0x7202, 0xB333}, 0x90, 0xB333},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    MenuIn in{.mode = 2, .cursor = 1, .flags = {0, 1, 1}, .help_on = k.help_on, .item_help = {9, 9, 9, 9}};
    in.item_help[2] = k.h;  // the selected item: the second enabled one, item 2
    in.bytes[sq::kMenuValue] = k.value;
    wr16(sq::kValueHelp + 2 * k.value, k.value_help);
    const harness::Outcome o = harness::checked_run(kMenu, menu_setup(in));
    std::vector<u64> shown;
    std::vector<u64> boxes;
    for (const auto& c : o.calls) {
      if (c.target == kHelpText) {
        EXPECT_EQ(c.a[0], 30u);
        EXPECT_EQ(c.a[3], 0x60606080u);
        shown.push_back(c.a[2]);
        boxes.push_back(c.a[1]);
      } else if (c.target == kHelpBox) {
        EXPECT_EQ(c.a[0], 0u);
        EXPECT_EQ(c.a[2], 640u);
        EXPECT_EQ(c.a[3], 48u);
      } else if (c.target == kHelpClear) {
        EXPECT_EQ(c.a[0], 0u);
      }
    }
    EXPECT_EQ(shown, k.texts);
    for (u32 i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i], i == 0 ? 376u : 396u);
  }
}

// ---- the value handlers ---------------------------------------------------------------------

constexpr u32 kAny = 0xFFFFFFFFu;

struct ValueCase {
  const char* what;
  MenuIn in;
  u32 item;  // the item with the value
  std::function<void()> more = {};
  // Expected texts after the item's line: the format, a3 (kAny: not
  // checked), t2 and t3 where non-zero.
  struct T {
    u32 format;
    u32 a3;
    u32 t2 = 0, t3 = 0;
    bool aligned = true;  // the second: t0 = s6 - the measured width + 380
  };
  std::vector<T> want;
  bool marker;
  std::vector<u32> others = {};  // further calls after the texts (targets)
};

void expect_value(const ValueCase& k) {
  SCOPED_TRACE(k.what);
  const harness::Outcome o = harness::checked_run(kMenu, [&k] {
    harness::Setup s = menu_setup(k.in);
    auto base = s.init;
    s.init = [base, &k](EeContext& c) {
      base(c);
      if (k.more) k.more();
    };
    return s;
  }());
  const u32 y = line_y(k.in.mode, k.item);
  // The texts after the item's line.
  u32 at = 0;
  while (at < texts().size() && !(texts()[at].t0 == kColumn && texts()[at].t1 == y && texts()[at].y == 4)) ++at;
  ASSERT_LT(at, texts().size());
  ASSERT_GE(texts().size(), at + 1 + k.want.size());
  for (u32 i = 0; i < k.want.size(); ++i) {
    const Text& t = texts()[at + 1 + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.format, k.want[i].format);
    if (k.want[i].a3 != kAny) {
      EXPECT_EQ(t.a3, k.want[i].a3);
    }
    if (k.want[i].t2 != 0) {
      EXPECT_EQ(t.t2, k.want[i].t2);
    }
    if (k.want[i].t3 != 0) {
      EXPECT_EQ(t.t3, k.want[i].t3);
    }
    if (i == 1 && k.want[i].aligned) {
      EXPECT_EQ(t.t0, kColumn - width_of(texts()[at + 1]) + 380);
      EXPECT_EQ(t.t1, y);
      EXPECT_EQ(t.x, 10u);
      EXPECT_EQ(t.y, 4u);
    }
  }
  u32 markers = 0;
  for (const auto& c : o.calls)
    if (c.target == kMarker) {
      ++markers;
      EXPECT_EQ(c.a[1], kColumn + 386);
      EXPECT_EQ(c.a[2], y);
    }
  EXPECT_EQ(markers, k.marker ? 1u : 0u);
  for (const u32 t : k.others) {
    bool seen = false;
    for (const auto& c : o.calls) seen = seen || c.target == t;
    EXPECT_TRUE(seen) << std::hex << t;
  }
}

constexpr u16 kValue = sq::kItemValue;
constexpr u16 handler(u32 n) { return static_cast<u16>(n << 8 | kValue); }

TEST_F(Menu, NoValueWithoutBitOneOrAtFlags0x500) {
  for (const u16 f : {u16{0x0100}, u16{0x0501}, u16{0x0502}, u16{0xFF03}}) {
    SCOPED_TRACE(f);
    const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = 1, .cursor = 0, .flags = {0, f}}));
    EXPECT_EQ(lines().size(), 8u);
    EXPECT_EQ(texts().size(), 1u + 8u);  // the title and the lines only
    for (const auto& c : o.calls) EXPECT_NE(c.target, kMarker);
  }
}

TEST_F(Menu, SideValueAndLevelHandlers) {
  const auto side = [](u32 block, i16 h26, u16 h2A) {
    return [block, h26, h2A] {
      const u32 b = sd::kSideBlock0 + sd::kSideBlockBytes * block;
      wr16(b + 0x26, static_cast<u16>(h26));
      wr16(b + 0x2A, h2A);
    };
  };
  const u32 kSideText = 0x4444;
  MenuIn h0{.mode = 0, .cursor = 2, .flags = {1, 1, handler(0) | 1}};
  h0.bytes[sq::kMenuText] = 2;
  h0.bytes[sq::kMenuSideB] = 1;
  MenuIn h0b = h0;
  h0b.bytes[sq::kMenuText] = 0;  // the side from +0xE
  h0b.bytes[sq::kMenuSideA] = 2;
  h0b.cursor = 1;
  const auto h0_more = [kSideText, side] {
    side(1, -7, 0)();
    side(0, 3, 0)();
    wr32(kSideWord, 0x5151);
    wr32(sq::kSideTexts + 4 * 2, kSideText);
    wr32(sq::kSideTexts, 0x4040);
    harness::script(kSideValue, {.v0 = kSideWord, .f0 = 0, .writes = {}});
  };
  MenuIn lv{.mode = 1, .cursor = 3, .flags = {1, 1, 1, handler(1) | 1}};
  lv.bytes[sq::kMenuLevel] = 5;
  const auto levels = [side](u16 h2A) {
    return [side, h2A] {
      side(0, 0, h2A)();
      for (u32 i = 0; i < sq::kLevelCount; ++i) *ram(sq::kLevels + i) = static_cast<u8>(i == 0 ? 0 : i % 9);
    };
  };
  // A text index and level bytes with the top bit set.
  MenuIn h0c = h0;
  h0c.bytes[sq::kMenuText] = 0x82;
  const auto h0c_more = [h0_more] {
    h0_more();
    wr32(sq::kSideTexts + 4 * 0x82, 0x8282);
  };
  const auto level_byte = [levels](u16 h2A, u8 b) {
    return [levels, h2A, b] {
      levels(h2A)();
      *ram(sq::kLevels + h2A) = b;
    };
  };
  MenuIn lv_high = lv;
  lv_high.bytes[sq::kMenuLevel] = 0x90;
  const ValueCase cases[] = {
      {"handler 0, text index 0x82: its side text, the side from +0xF", h0c, 2, h0c_more,
       {{sq::kSideMeasure, 0x5151}, {sq::kSidePrint, 20, 0x5151, 0x8282}}, true, {kSideValue}},
      {"handler 1, level byte 0x80 is below 5", lv, 3, level_byte(7, 0x80),
       {{sq::kLevelMeasure, 5}, {sq::kLevelPrint, 23}}, true},
      {"handler 1, level 8 not above byte +0xD of 0x90", lv_high, 3, levels(8),
       {{sq::kLevelMeasure, 0x90}, {sq::kLevelPrint, 23}}, true},
      {"handler 0, side from +0xF", h0, 2, h0_more,
       {{sq::kSideMeasure, 0x5151}, {sq::kSidePrint, 20, 0x5151, kSideText}}, true, {kSideValue}},
      {"handler 0, side from +0xE, off the marker row", h0b, 2, h0_more,
       {{sq::kSideMeasure, 0x5151}, {sq::kSidePrint, 20, 0x5151, 0x4040}}, false},
      {"handler 1, half 34 read as 0: no level", lv, 3, levels(34), {{sq::kNoLevelMeasure, kAny, 0, 0, false},
       {sq::kNoLevelPrint, 23}}, true},
      {"handler 1, level 8 above 5", lv, 3, levels(8), {{sq::kAboveMeasure, 6}, {sq::kAbovePrint, 23, 6}}, true},
      {"handler 1, level 4 not above 5", lv, 3, levels(4), {{sq::kLevelMeasure, 5}, {sq::kLevelPrint, 23}}, true},
  };
  for (const auto& k : cases) expect_value(k);
  // The side block handed to 0x35C710 is the one bit 0 chose.
  harness::Setup s = menu_setup(h0);
  auto base = s.init;
  s.init = [base, h0_more](EeContext& c) {
    base(c);
    h0_more();
  };
  const harness::Outcome o = harness::checked_run(kMenu, s);
  for (const auto& c : o.calls)
    if (c.target == kSideValue) {
      EXPECT_EQ(c.a[0], sx(static_cast<u32>(-7)));
    }
}

TEST_F(Menu, ByteValueHandlers) {
  const auto texts_of = [](u32 table, u32 index, u32 word) {
    return [table, index, word] { wr32(table + 4 * index, word); };
  };
  MenuIn v6{.mode = 3, .cursor = 3, .flags = {1, 1, 1, handler(2) | 1}};
  v6.bytes[sq::kMenuValue] = 6;
  MenuIn v7 = v6;
  v7.bytes[sq::kMenuValue] = 7;
  MenuIn v3 = v6;
  v3.bytes[sq::kMenuValue] = 3;
  v3.cursor = 1;
  MenuIn v8 = v6;
  v8.bytes[sq::kMenuValue] = 8;
  MenuIn v86 = v6;
  v86.bytes[sq::kMenuValue] = 0x86;
  MenuIn o3{.mode = 0, .cursor = 3, .flags = {1, 1, 1, handler(3) | 1}, .help_on = 1};
  o3.bytes[sq::kMenuOther] = 2;
  MenuIn b4{.mode = 0, .cursor = 5, .flags = {0, 0, 0, 0, 0, 0, handler(4)}};
  b4.bytes[7] = 0, b4.bytes[8] = 3, b4.bytes[9] = 1;
  MenuIn b2{.mode = 2, .cursor = 4, .flags = {0, 0, 0, handler(4), handler(4)}};
  b2.bytes[8] = 2, b2.bytes[0xB] = 0;
  // Mode 2's bytes +8 and +0xB with the top bit set index their texts unsigned.
  MenuIn b2h = b2;
  b2h.bytes[8] = 0x92, b2h.bytes[0xB] = 0x9B;
  MenuIn b2h3 = b2h;
  b2h3.cursor = 3;
  const auto b2h_texts = [] {
    wr32(sq::kByteTexts + 4 * 0x92, 0x9292);
    wr32(sq::kByteTexts + 4 * 0x9B, 0x9B9B);
  };
  // Bytes with the top bit set index their text unsigned; a cursor one off the row gets no marker.
  MenuIn m0{.mode = 0, .cursor = 5, .flags = {0, 0, 0, 0, 0, handler(4)}};
  m0.bytes[7] = 0x80, m0.bytes[8] = 1, m0.bytes[9] = 2;
  MenuIn m1{.mode = 1, .cursor = 5, .flags = {0, 0, 0, 0, 0, handler(4)}};
  m1.bytes[8] = 1, m1.bytes[9] = 0xFF;
  MenuIn m1a = m1;
  m1a.flags = {0, 0, 0, 0, handler(4)};
  MenuIn m3{.mode = 3, .cursor = 4, .flags = {0, 0, 0, 0, 0, handler(4)}};
  m3.bytes[8] = 0x81, m3.bytes[9] = 3;
  MenuIn m3b = m3;
  m3b.flags = {0, 0, 0, 0, 0, 0, handler(4)};
  m3b.bytes[9] = 0;
  const ValueCase cases[] = {
      {"handler 2, byte +6 = 6: the mark of 6", v6, 3, texts_of(sq::kValueTexts, 6, 0x6666),
       {{sq::kWordFormat, 0x6666}, {sq::kLineFormat, 20, 0x6666}, {sq::kSixMark, kColumn + 358, 0, 0, false}}, true},
      {"handler 2, byte +6 = 7: the mark of 7", v7, 3, texts_of(sq::kValueTexts, 7, 0x7777),
       {{sq::kWordFormat, 0x7777}, {sq::kLineFormat, 20, 0x7777}, {sq::kSevenMark, kColumn + 358, 0, 0, false}}, true},
      {"handler 2, byte +6 = 3: no mark, off the row", v3, 3, texts_of(sq::kValueTexts, 3, 0x3030),
       {{sq::kWordFormat, 0x3030}, {sq::kLineFormat, 20, 0x3030}}, false},
      {"handler 2, byte +6 = 8: no mark", v8, 3, texts_of(sq::kValueTexts, 8, 0x8888),
       {{sq::kWordFormat, 0x8888}, {sq::kLineFormat, 20, 0x8888}}, true},
      {"handler 3 with its help", o3, 3, texts_of(sq::kOtherTexts, 2, 0x2222),
       {{sq::kWordFormat, 0x2222}, {sq::kLineFormat, 20, 0x2222}}, true, {kHelpText}},
      {"handler 2, byte +6 = 0x86: indexed unsigned, no mark", v86, 3, texts_of(sq::kValueTexts, 0x86, 0x8686),
       {{sq::kWordFormat, 0x8686}, {sq::kLineFormat, 20, 0x8686}}, true},
      {"handler 4, mode 0 item 6: byte +8 on row 5", b4, 6, texts_of(sq::kByteTexts, 3, 0x3B3B),
       {{sq::kWordFormat, 0x3B3B}, {sq::kLineFormat, 16, 0x3B3B}}, true, {kByteShown}},
      {"handler 4, mode 2 item 4: byte +0xB = 0 on row 4", b2, 4, texts_of(sq::kByteTexts, 0, 0x0B0B),
       {{sq::kWordFormat, 0x0B0B}, {sq::kLineFormat, 22, 0x0B0B}}, true, {kByteShown}},
      {"handler 4, mode 2 item 4: byte +0xB = 0x9B on row 4", b2h, 4, b2h_texts,
       {{sq::kWordFormat, 0x9B9B}, {sq::kLineFormat, 16, 0x9B9B}}, true, {kByteShown}},
      {"handler 4, mode 2 item 3: byte +8 = 0x92 on row 3", b2h3, 3, b2h_texts,
       {{sq::kWordFormat, 0x9292}, {sq::kLineFormat, 16, 0x9292}}, true, {kByteShown}},
      {"handler 4, mode 0 item 5: byte +7 = 0x80 on row 4, the cursor 5 off it", m0, 5,
       texts_of(sq::kByteTexts, 0x80, 0x8080), {{sq::kWordFormat, 0x8080}, {sq::kLineFormat, 16, 0x8080}}, false},
      {"handler 4, mode 1 item 5: byte +9 = 0xFF on row 5", m1, 5, texts_of(sq::kByteTexts, 0xFF, 0xF0F0),
       {{sq::kWordFormat, 0xF0F0}, {sq::kLineFormat, 16, 0xF0F0}}, true, {kByteShown}},
      {"handler 4, mode 1 item 4: byte +8 on row 4, the cursor 5 off it", m1a, 4, texts_of(sq::kByteTexts, 1, 0x1111),
       {{sq::kWordFormat, 0x1111}, {sq::kLineFormat, 16, 0x1111}}, false},
      {"handler 4, mode 3 item 5: byte +8 = 0x81 on row 4", m3, 5, texts_of(sq::kByteTexts, 0x81, 0x8181),
       {{sq::kWordFormat, 0x8181}, {sq::kLineFormat, 16, 0x8181}}, true, {kByteShown}},
      {"handler 4, mode 3 item 6: byte +9 = 0 on row 5, the cursor 4 off it", m3b, 6,
       texts_of(sq::kByteTexts, 0, 0x0303), {{sq::kWordFormat, 0x0303}, {sq::kLineFormat, 22, 0x0303}}, false},
  };
  for (const auto& k : cases) expect_value(k);
  // Handler 3's help: the mode's, then the one of byte +0xA, after the marker.
  {
    harness::Setup s = menu_setup(o3);
    auto base = s.init;
    s.init = [base](EeContext& c) {
      base(c);
      wr16(sq::kOtherHelp + 2 * 2, 0x5A5A);
    };
    const harness::Outcome o = harness::checked_run(kMenu, s);
    std::vector<u64> shown;
    bool marker_first = false;
    for (const auto& c : o.calls) {
      if (c.target == kMarker) marker_first = shown.size() == 1;
      if (c.target == kHelpText) shown.push_back(c.a[2]);
    }
    EXPECT_EQ(shown, (std::vector<u64>{0x7200, 0x5A5A}));
    EXPECT_TRUE(marker_first);
  }
  // Help on, the cursor on a later item: no help of byte +0xA, no marker.
  {
    MenuIn off = o3;
    off.cursor = 4;
    off.flags = {1, 1, 1, handler(3) | 1, 1};
    harness::Setup s = menu_setup(off);
    auto base = s.init;
    s.init = [base](EeContext& c) {
      base(c);
      wr16(sq::kOtherHelp + 2 * 2, 0x5A5A);
    };
    const harness::Outcome o = harness::checked_run(kMenu, s);
    std::vector<u64> shown;
    for (const auto& c : o.calls) {
      EXPECT_NE(c.target, kMarker);
      if (c.target == kHelpText) shown.push_back(c.a[2]);
    }
    EXPECT_EQ(shown, (std::vector<u64>{0x7200}));
    EXPECT_EQ(*ram(kM + sq::kMenuCursor), 4u);
  }
  // The same with byte +0xA = 0x83 and help halves with the top bit set: the
  // byte indexes its text and help unsigned, the halves reach the help
  // routine unsigned.
  {
    MenuIn oh = o3;
    oh.bytes[sq::kMenuOther] = 0x83;
    harness::Setup s = menu_setup(oh);
    auto base = s.init;
    s.init = [base](EeContext& c) {
      base(c);
      wr32(sq::kOtherTexts + 4 * 0x83, 0x8383);
      wr16(sq::kOtherHelp + 2 * 0x83, 0x9A5A);
      wr16(sq::kModeHelp, 0xF200);
    };
    const harness::Outcome o = harness::checked_run(kMenu, s);
    std::vector<u64> shown;
    for (const auto& c : o.calls) {
      if (c.target == kHelpText) shown.push_back(c.a[2]);
    }
    EXPECT_EQ(shown, (std::vector<u64>{0xF200, 0x9A5A}));
  }
  // Handler 4 on an item it has no byte for: no value at all.
  const harness::Outcome o = harness::checked_run(kMenu, menu_setup({.mode = 1, .cursor = 0, .flags = {0, handler(4)}}));
  EXPECT_EQ(texts().size(), 1u + 8u);
  for (const auto& c : o.calls) EXPECT_NE(c.target, kByteShown);
  // ... each mode's items just below and just past its rows.
  const std::pair<u8, u32> outside[] = {{0, 4}, {0, 8}, {1, 3}, {1, 6}, {2, 2}, {2, 5}, {3, 4}, {3, 7}};
  for (const auto& [mode, item] : outside) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " item " << item);
    MenuIn in{.mode = mode, .cursor = static_cast<u8>(item), .flags = std::vector<u16>(item + 1, 0)};
    in.flags[item] = handler(4);
    for (u32 i = 7; i < 12; ++i) in.bytes[i] = 1;
    const harness::Outcome n = harness::checked_run(kMenu, menu_setup(in));
    EXPECT_EQ(texts().size(), 1u + sq::kItemCounts[mode]);
    for (const auto& c : n.calls) EXPECT_NE(c.target, kByteShown);
  }
}

// ---- the sweep and the entries left ----------------------------------------------------------

TEST_F(Menu, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = marked(
      [](EeContext& c) {
        place({.mode = 1, .cursor = 1, .flags = {1, 3, handler(4) | 1}});
        settings_fixture::sweep_frame(c, 0xB0);
        wr32(c.gpr[sp].lo + 4, 8);  // the item count
        wr32(c.gpr[sp].lo + 8, 0);
        harness::script(kSideValue, {.v0 = kSideWord, .f0 = 0, .writes = {}});
        c.gpr[fp].lo = sq::kItemTables[1];
        c.gpr[s4].lo = kM;
        c.gpr[s5].lo = 7;  // the last item: every loop ends
        c.gpr[s7].lo = 7 * 8;
        c.gpr[s1].lo = kSideWord;
        c.gpr[s2].lo = 0;
        c.gpr[a2].lo = 1;
        c.gpr[v0].lo = 0;
      },
      {{kM + sq::kMenuCursor, 1}}, {});
  s.frame = 0xB0;
  s.max_dispatches = 200;
  const std::vector<u32> mine = harness::entries_in<L>({{kMenu, kMenuEnd}});
  EXPECT_EQ(mine.size() - 1, 51u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
