// The options panel of unit 0x3F0000: the load of its working copies, the
// option value, the highlight bar, the panel's drawing and its input. The
// settings routines of the unit run real; every other unit is a recording
// stub (the help query 0x3B1468 scripted).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F0000>;
using harness::StubCall;

// The routine addresses are in ascending order, so neighbours double as range ends: the cycle
// split takes the panel as kPanel up to kInput and the input as kInput up to kFamilyEnd.
constexpr u32 kLoad = 0x3F1838, kValue = 0x3F1878, kBar = 0x3F1898, kPanel = 0x3F1968, kInput = 0x3F1CB8;
constexpr u32 kFamilyEnd = 0x3F1ED8;

constexpr u32 kQuad = 0x3BB680, kBox = 0x3DC768, kArrow = 0x3BB890, kText = 0x3C6C60, kHelpShown = 0x3B1468;
constexpr u32 kBoxBegin = 0x3DEB80, kBand = 0x3DBCF0, kHelp = 0x3E08D0, kMessage = 0x3E5268, kStop = 0x39A140;
constexpr u32 kRequest = 0x39A0C0, kCue = 0x374CD8, kSaved = 0x361968;

constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
constexpr u32 kSettings = 0x46BE6E, kTemplate = 0x4402F8, kPairs = 0x5F6A60, kOptions = 0x455D80;
constexpr u32 kSwitch = kGp - 0x747A, kCursor = kGp - 0x5FF8, kItem0 = kGp - 0x5FF6, kItem1 = kGp - 0x5FF4;
constexpr u32 kShown = kGp - 0x5FF2, kValueAt = kGp - 0x5FF0;
// The window from kGpStart to kGpEnd is 0x1560 bytes and holds both the switch and the working
// copies, so one fill in world() resets them all.
constexpr u32 kGpStart = kGp - 0x7540, kGpEnd = kGp - 0x5FE0;

// Ten bytes are five adjacent halfwords: cursor, item 0, item 1, shown flag and option value. A
// store just past the value falls outside the span.
const harness::Spans kWorking = {{kCursor, 10}};

// The game's data as fixtures: the template's bytes distinct, the two text
// pairs, the option table's request bytes with the sign bit set.
void game_data() {
  // The factor 9 is odd, so the 0x48 bytes stay distinct modulo 256 and a byte copied to the wrong
  // place shows.
  for (u32 j = 0; j < 0x48; ++j) *ram(kTemplate + j) = static_cast<u8>(0x11 + 9 * j);
  // These bytes lie just past the template. A copy that ran on would bring 0xEE into the frame,
  // where the bar test expects the 0xCC fill.
  std::memset(ram(kTemplate + 0x48), 0xEE, 8);
  wr32(kPairs, 0x00A01000), wr32(kPairs + 4, 0x00A01100);       // "off" and "on" of the first texts
  wr32(kPairs + 8, 0x00A02000), wr32(kPairs + 12, 0x00A02100);  // of the second
  // Only the low byte of the first word is the request. From entry 0x10 the sum carries out of it:
  // entry 0x14 stores 0x104, low byte 4, which gives the input cases a positive request beside the
  // negative ones such as 0xF9 of entry 9.
  for (u32 o = 0; o < 0x16; ++o) {
    wr32(kOptions + 8 * o, 0xF0 + o);  // s8: 0xF0 + o is negative
    wr32(kOptions + 8 * o + 4, 0x00B00000 + 0x10 * o);
  }
}

void world(EeContext&) {
  // The fills make untouched memory recognisable: 0xCC in the stack below sp, 0x5A in the gp
  // window. A halfword that no routine stored reads 0x5A5A.
  std::memset(ram(kSp - 0x200), 0xCC, 0x200);
  std::memset(ram(kGpStart), 0x5A, kGpEnd - kGpStart);
  game_data();
  // Four different values, so that a swapped copy is noticed. The load takes the first three; its
  // fourth working value is the constant 0x15, not 0x0303.
  wr16(kSettings, 0x0001), wr16(kSettings + 2, 0x8000), wr16(kSettings + 4, 0xFFFE), wr16(kSettings + 6, 0x0303);
}

// Builds one run: `more` adds a case's own state, and `out` lists the spans the routine may store
// to, none by default.
harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans out = {}) {
  harness::Setup s;
  // The callback is captured by value because the init runs after this function has returned.
  // world() comes first, so what a case writes replaces the fixture's defaults.
  s.init = from_marked(kSp, kGp, [more](EeContext& c) {
    world(c);
    if (more) more(c);
  });
  s.memory = {{ram(kGpStart), kGpEnd - kGpStart}, {ram(kSettings), 8}, {ram(kSp - 0x200), 0x200}};
  s.writes = out;
  return s;
}

// Compares the leading register arguments in the order a0 to a3, then t0 to t3. Registers beyond
// the list are not looked at, and a list may have at most eight entries. The compare is 64 bits
// wide, so sign extension counts.
void expect_args(const StubCall& k, std::initializer_list<u64> args, const char* what) {
  const u64 got[8] = {k.a[0], k.a[1], k.a[2], k.a[3], k.t[0], k.t[1], k.t[2], k.t[3]};
  u32 i = 0;
  for (u64 a : args) {
    EXPECT_EQ(got[i], a) << what << ": argument " << i;
    ++i;
  }
}

class Options : public UnitTest<0x3F0000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

constexpr const char* kLayout = "reconstructed layout of the unit as written; the stubs charge nothing";

TEST_F(Options, LoadCopiesTheSettings) {
  const auto o = harness::checked_run(kLoad, setup({}, kWorking));
  EXPECT_EQ(rd16(kCursor), 0u);
  EXPECT_EQ(rd16(kItem0), 0x0001u);
  EXPECT_EQ(rd16(kItem1), 0x8000u);
  EXPECT_EQ(rd16(kShown), 0xFFFEu);
  EXPECT_EQ(rd16(kValueAt), 0x15u);
  // The halfword after the value keeps its fill, which shows that the load stores 16 bits there
  // and not a word.
  EXPECT_EQ(rd16(kValueAt + 2), 0x5A5Au);
  EXPECT_EQ(o.cycles, 15u + 3 * 3) << kLayout;
  EXPECT_TRUE(o.calls.empty());
}

// With a non-zero switch, 0x8000 included, the result is a0 less 2, cut to 16 bits and returned
// zero-extended: 9 gives 7, and 0x10001 gives 0xFFFF. With the switch at 0 it is 0x15 whatever a0
// holds.
TEST_F(Options, ValueOnlyUnderTheSwitch) {
  const struct {
    u16 sw;
    u32 a0;
    u64 v0;
    u16 stored;
  } cases[] = {{1, 9, 7, 7}, {0x8000, 0x10001, 0xFFFF, 0xFFFF}, {0, 9, 0x15, 0x15}, {0, 0x80000000, 0x15, 0x15}};
  for (const auto& k : cases) {
    const auto o = harness::checked_run(kValue, setup([&](EeContext& c) {
      wr16(kSwitch, k.sw);
      c.gpr[a0].lo = k.a0;
    }, {{kValueAt, 2}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kValueAt), k.stored);
    EXPECT_EQ(o.cycles, 6u) << kLayout;
  }
}

TEST_F(Options, BarMovesTheTemplate) {
  // The bar works on a copy at the bottom of its 0x60-byte frame and hands that address to the
  // quad call. The bytes are still there after the run, because the stub leaves them alone.
  const u32 f = kSp - 0x60;
  const auto o = harness::checked_run(kBar, setup([](EeContext& c) {
    c.gpr[a0].lo = 0x123, c.gpr[a1].lo = 0xC8;
  }));
  EXPECT_EQ(o.cycles, 62u) << kLayout;
  ASSERT_EQ(call_targets(o), std::vector<u32>{kQuad});
  expect_args(o.calls[0], {f, 0xFFEF0, 1}, "quad");
  std::vector<u8> want(ram(kTemplate), ram(kTemplate) + 0x48);
  const auto put16 = [&want](u32 at, u32 v) { want[at] = static_cast<u8>(v), want[at + 1] = static_cast<u8>(v >> 8); };
  // Each of the four y halfwords is moved by 0xC8 * 16 = 0xC80 and keeps its template part: at
  // 0x0A the bytes 6B 74 read 0x746B and become 0x80EB.
  for (u32 y : {0x0Au, 0x1Au, 0x2Au, 0x3Au}) put16(y, (want[y] | want[y + 1] << 8) + 0xC80);
  // The x halfwords are replaced, not moved. The left one is fixed: 0x75B0 = 0x6C00 + 0x9B * 16,
  // with 0x9B the x at which the panel's text lines start.
  put16(0x08, 0x75B0), put16(0x28, 0x75B0);
  // The right edge follows a0: 0x123 + 0xB9 = 0x1DC, times 16 is 0x1DC0, plus 0x6C00 gives 0x89C0.
  put16(0x18, (0x123 + 0xB9) * 16 + 0x6C00), put16(0x38, (0x123 + 0xB9) * 16 + 0x6C00);
  for (u32 j = 0; j < 0x48; ++j) EXPECT_EQ(*ram(f + j), want[j]) << j;
  EXPECT_EQ(*ram(f + 0x48), 0xCC);
}

struct PanelCase {
  const char* what;
  u16 cursor, item0, item1, shown, sw, value;
  u64 help;
  // Expected cycles of the panel's own code; 0 leaves the cycle check out for that case.
  u64 own;
};

TEST_F(Options, PanelDrawsItsLines) {
  const u32 f = kSp - 0x70;
  const PanelCase cases[] = {
      {"cursor 0, option 9", 0, 1, 0, 1, 1, 9, 0, 135},
      {"cursor 2 with help", 2, 0, 1, 0x8000, 0x8000, 0xA, 1, 171},
      {"cursor 3, item 2 unavailable, help", 3, 0, 0, 0, 1, 9, 1, 111},
      {"cursor 1, no option chosen, help", 1, 1, 1, 1, 1, 0x15, 1, 160},
      {"switch off", 0, 0, 0, 1, 0, 9, 0, 0},
      // The items are signed halfwords: -1 and -0x8000 index the frame's
      // pairs from below.
      {"items -1 and 0x8000 below the pairs", 3, 0xFFFF, 0x8000, 1, 1, 9, 0, 0},
      // The option is a signed halfword: -1 reads the entry below the table.
      {"option -1 below the table", 0, 1, 0, 1, 1, 0xFFFF, 0, 0},
      // The cursor is signed: 0x8000 is below 3, so the band is drawn, with
      // no item's help.
      {"cursor 0x8000 with help", 0x8000, 1, 0, 1, 1, 9, 1, 0},
      // The help takes the item as a signed halfword.
      {"cursor 0, item 0x8000 with help", 0, 0x8000, 0, 1, 1, 9, 1, 0},
      {"cursor 1, item -1 with help", 1, 1, 0xFFFF, 1, 1, 9, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext&) {
      wr16(kCursor, k.cursor), wr16(kItem0, k.item0), wr16(kItem1, k.item1), wr16(kShown, k.shown);
      wr16(kSwitch, k.sw), wr16(kValueAt, k.value);
      wr32(kOptions - 4, 0x00B0FFF0);
      harness::script(kHelpShown, {k.help, 0, {}});
    };
    const auto split = harness::own_cycles(kPanel, kPanel, kInput, setup(more));
    const auto o = harness::checked_run(kPanel, setup(more));
    // The bar's own charge is its routine's: count only the panel's.
    u64 bars = 0;
    // The bar routine belongs to this unit and runs real, so it appears in the calls only through
    // the one quad it draws.
    for (const StubCall& c : o.calls)
      if (c.target == kQuad) ++bars;
    if (k.own) {
      EXPECT_EQ(split.own, k.own) << kLayout;
    }
    // The panel copies both text pairs into its frame, 0x10 apart, and indexes the copies. An item
    // of -1 therefore reads the word at f - 4 or f + 0xC, not the words before kPairs.
    EXPECT_EQ(rd64(f), rd64(kPairs));
    EXPECT_EQ(rd64(f + 0x10), rd64(kPairs + 8));
    expect_args(stub_calls_to(o, kBox).at(0), {0x87, 0xAC, 0x172, 0x58, 0xFFEE, 0x4040, 0x4040}, "box");
    const auto t = stub_calls_to(o, kText);
    ASSERT_EQ(t.size(), 4u);
    const u32 col[4] = {k.cursor == 0 ? 0xBu : 5u, k.cursor == 1 ? 0xBu : 5u, 0, k.cursor == 3 ? 0xBu : 5u};
    // The pair words of an item, in the frame's copy (an item below 0 reads
    // below it).
    const auto pair = [f](u16 item, u32 half) {
      return sx(rd32(f + half + 4 * static_cast<u32>(static_cast<i32>(static_cast<i16>(item)))));
    };
    expect_args(t[0], {0x523B78, 0x9B, 0xC8, 0xA, 4, col[0], pair(k.item0, 0x10), pair(k.item0, 0)}, "line 0");
    expect_args(t[1], {0x523B98, 0x9B, 0xDC, 0xA, 4, col[1], pair(k.item1, 0x10), pair(k.item1, 0)}, "line 1");
    if (k.shown == 0) {
      expect_args(t[2], {0x523BD0, 0x9B, 0xF0, 0xA, 4, 0x11}, "line 2 unavailable");
    } else {
      const bool none = k.value == 0x15 || k.sw == 0;
      // The cursor's colour wins over the one for a switched-off line, so 0x16 appears only while
      // the cursor is elsewhere.
      const u32 c2 = k.cursor == 2 ? 0xB : (k.sw == 0 ? 0x16 : 0x11);
      expect_args(t[2], {0x523BB8, 0x9B, 0xF0, 0xA, 4, c2, none ? rd32(kPairs + 8) : rd32(kPairs + 12),
                         none ? rd32(kPairs) : rd32(kOptions + 8 * static_cast<u32>(static_cast<i16>(k.value)) + 4)},
                  "line 2");
    }
    expect_args(t[3], {0x523BF0, 0x9B, 0x104, 0xA, 4, col[3]}, "line 3");
    // The cursor's arrows and bar.
    const auto a = stub_calls_to(o, kArrow);
    const u32 arrows = k.cursor == 0 || k.cursor == 1 ? 1 : (k.cursor == 2 && k.shown ? 2 : 0);
    ASSERT_EQ(a.size(), arrows);
    if (k.cursor == 0) {
      expect_args(a[0], {1, 0x1C2, 0xC8, 5}, "arrow 0");
    }
    if (k.cursor == 1) {
      expect_args(a[0], {1, 0x1E3, 0xDC, 5}, "arrow 1");
    }
    if (arrows == 2) {
      expect_args(a[0], {0, 0x128, 0xF0, 5}, "arrow 2 left");
      expect_args(a[1], {1, 0x1DB, 0xF0, 5}, "arrow 2 right");
    }
    EXPECT_EQ(bars, arrows || k.cursor == 3 ? 1u : 0u);
    // The help band: items 0 to 2 while the help is shown.
    const i64 cur = static_cast<i16>(k.cursor);
    // The test has no lower bound: a cursor of 0x8000 is -0x8000 here and still draws the band.
    const bool band = k.help && cur <= 2;
    EXPECT_EQ(stub_calls_to(o, kBand).size(), band ? 1u : 0u);
    EXPECT_EQ(stub_calls_to(o, kMessage).size(), band ? 1u : 0u);
    if (band) {
      expect_args(stub_calls_to(o, kBoxBegin).at(0), {0}, "begin");
      expect_args(stub_calls_to(o, kBand)[0], {0, 0x185, 0x280, 0x30, 0xFFFE, 0x18181860}, "band");
      // The message number is 0x6A plus the signed cursor: 0x6C for cursor 2, and a sign-extended
      // negative number for cursor 0x8000.
      expect_args(stub_calls_to(o, kMessage)[0], {0x1E, 0x186, static_cast<u64>(cur + 0x6A), 0x60606080}, "message");
      const auto h = stub_calls_to(o, kHelp);
      ASSERT_EQ(h.size(), cur == 0 || cur == 1 ? 1u : 0u);
      if (cur == 0 || cur == 1) {
        EXPECT_EQ(h[0].a[0], sx(static_cast<u32>(static_cast<i16>(k.cursor == 0 ? k.item0 : k.item1))));
      }
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, sp, gp, ra}));
  }
}

struct InputCase {
  const char* what;
  u32 dirs, buttons;
  u16 cursor, shown, sw, value;
  // Expected.
  u16 cursor_after, item0, item1, value_after;
  // The routine's answer: 1 when the panel was confirmed, otherwise 0.
  u64 r;
  std::vector<u32> calls;  // of kStop, kRequest, kCue, kSaved in order
  u64 own;
};

TEST_F(Options, InputMovesTogglesCyclesAndConfirms) {
  constexpr u32 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
  const InputCase cases[] = {
      {"nothing", 0, 0, 0, 1, 1, 9, 0, 1, 0, 9, 0, {}, 56},
      {"up from 0 gives 3", kUp, 0, 0, 1, 1, 9, 3, 1, 0, 9, 0, {kCue}, 0},
      {"down from 3 gives 0", kDown, 0, 3, 1, 1, 9, 0, 1, 0, 9, 0, {kCue}, 0},
      {"up from 3 over an unavailable 2", kUp, 0, 3, 0, 1, 9, 1, 1, 0, 9, 0, {kCue}, 0},
      {"down from 1 over an unavailable 2", kDown, 0, 1, 1, 0, 9, 3, 1, 0, 9, 0, {kCue}, 70},
      {"standing on an unavailable 2", 0, 0, 2, 0, 0, 9, 3, 1, 0, 9, 0, {}, 0},
      {"up and down cancel", kUp | kDown, 0, 1, 1, 1, 9, 1, 1, 0, 9, 0, {}, 0},
      {"down to an available 2", kDown, 0, 1, 1, 1, 9, 2, 1, 0, 9, 0, {kCue}, 0},
      {"right toggles item 0", kRight, 0, 0, 1, 1, 9, 0, 0, 0, 9, 0, {kCue}, 65},
      {"left toggles item 1", kLeft, 0, 1, 1, 1, 9, 1, 1, 1, 9, 0, {kCue}, 0},
      {"the upper bits of the word are no direction", 0xFFFF0000, 0, 0, 1, 1, 9, 0, 1, 0, 9, 0, {}, 0},
      {"left on 2 from 7 wraps to 0x15: no request", kLeft, 0, 2, 1, 1, 7, 2, 1, 0, 0x15, 0, {kStop, kCue}, 0},
      {"right on 2 from 0x15 wraps to 7", kRight, 0, 2, 1, 1, 0x15, 2, 1, 0, 7, 0, {kStop, kRequest, kCue}, 94},
      {"right on 2 from 9", kRight, 0, 2, 1, 1, 9, 2, 1, 0, 0xA, 0, {kStop, kRequest, kCue}, 0},
      {"left on 2 from 8 to 7: the bound is kept", kLeft, 0, 2, 1, 1, 8, 2, 1, 0, 7, 0, {kStop, kRequest, kCue}, 0},
      {"right on 2 from 0x8000: a negative half, below 7, wraps to 0x15", kRight, 0, 2, 1, 1, 0x8000, 2, 1, 0, 0x15, 0,
       {kStop, kCue}, 0},
      {"left on 2 from 0x8007: a negative half, below 7, wraps to 0x15", kLeft, 0, 2, 1, 1, 0x8007, 2, 1, 0, 0x15, 0,
       {kStop, kCue}, 0},
      {"a face button on 2 requests again", 0, 0x04, 2, 1, 1, 9, 2, 1, 0, 9, 0, {kStop, kRequest}, 0},
      // The request is a signed byte: entry 0x14's is positive.
      {"right on 2 from 0x13: a positive request", kRight, 0, 2, 1, 1, 0x13, 2, 1, 0, 0x14, 0, {kStop, kRequest, kCue}, 0},
      {"a face button on 2 at 0x15", 0, 0x80, 2, 1, 1, 0x15, 2, 1, 0, 0x15, 0, {kStop}, 0},
      {"right on 3: a sound-less step", kRight, 0, 3, 1, 1, 9, 3, 1, 0, 9, 0, {}, 0},
      {"a face button on 3 confirms", 0, 0x10, 3, 1, 1, 9, 3, 1, 0, 9, 1, {kCue, kSaved}, 0},
      {"a face button on 0 does not", 0, 0xFC, 0, 1, 1, 9, 0, 1, 0, 9, 0, {}, 0},
      {"START confirms", 0, 0x800, 1, 1, 1, 9, 1, 1, 0, 9, 1, {kCue, kSaved}, 66},
      {"START with a direction does not", kRight, 0x800, 1, 1, 1, 9, 1, 1, 1, 9, 0, {kCue}, 0},
      {"START in the upper half of the word only", 0, 0x8000800, 1, 1, 1, 9, 1, 1, 0, 9, 1, {kCue, kSaved}, 0},
      {"START with up does not", kUp, 0x800, 1, 1, 1, 9, 0, 1, 0, 9, 0, {kCue}, 0},
      // A cursor outside 0 ... 3 keeps the sign of C's remainder (a floored one would give 2 and 1).
      {"a cursor of -6 gives -2", 0, 0, 0xFFFA, 1, 1, 9, 0xFFFE, 1, 0, 9, 0, {}, 0},
      {"a cursor of -7 gives -3", 0, 0, 0xFFF9, 1, 1, 9, 0xFFFD, 1, 0, 9, 0, {}, 0},
      {"a cursor of 6 with down gives 3", kDown, 0, 6, 1, 1, 9, 3, 1, 0, 9, 0, {kCue}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext& c) {
      wr16(kCursor, k.cursor), wr16(kItem0, 1), wr16(kItem1, 0), wr16(kShown, k.shown);
      wr16(kSwitch, k.sw), wr16(kValueAt, k.value);
      // With the help hidden, the panel drawn by the input routine adds no band or message calls.
      harness::script(kHelpShown, {0, 0, {}});
      c.gpr[a0].lo = k.dirs, c.gpr[a1].lo = k.buttons;
    };
    // Only the first two settings halfwords may be stored. The third, the source of the shown
    // flag, has to stay 0xFFFE even on a confirmation.
    const harness::Spans out = kWorking + harness::Spans{{kSettings, 4}};
    // The range starts at kInput, so the panel and the bar, which the input routine also runs, lie
    // below it and are not part of the expected count.
    const auto split = harness::own_cycles(kInput, kInput, kFamilyEnd, setup(more, out));
    const auto o = harness::checked_run(kInput, setup(more, out));
    if (k.own) {
      EXPECT_EQ(split.own, k.own) << kLayout;
    }
    EXPECT_EQ(rd16(kCursor), k.cursor_after);
    EXPECT_EQ(rd16(kItem0), k.item0);
    EXPECT_EQ(rd16(kItem1), k.item1);
    EXPECT_EQ(rd16(kValueAt), k.value_after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.r);
    std::vector<u32> seen;
    // The panel's drawing calls are recorded in the same list; the filter keeps the four targets
    // whose order the case states.
    for (const StubCall& c : o.calls)
      if (c.target == kStop || c.target == kRequest || c.target == kCue || c.target == kSaved) seen.push_back(c.target);
    EXPECT_EQ(seen, k.calls);
    // The request is the option's byte, sign-extended: value 0xA gives 0xFFFFFFFA, while value
    // 0x14 wraps the 32-bit sum round to 4.
    for (const StubCall& c : stub_calls_to(o, kRequest)) EXPECT_EQ(c.a[0], sx(0xFFFFFFF0 + k.value_after));
    const auto cues = stub_calls_to(o, kCue);
    for (std::size_t i = 0; i < cues.size(); ++i)
      expect_args(cues[i], {k.r && i + 1 == cues.size() ? 3u : 0x103Fu, 0}, "cue");
    // The panel was drawn with the edited copies; a confirmation wrote them back.
    EXPECT_EQ(stub_calls_to(o, kBox).size(), 1u);
    // Without a confirmation the fixture's 1 and 0x8000 remain. The confirming cases all write 1
    // and 0, so it is the second halfword that tells the two outcomes apart.
    EXPECT_EQ(rd16(kSettings), k.r ? k.item0 : 1u);
    EXPECT_EQ(rd16(kSettings + 2), k.r ? k.item1 : 0x8000u);
    EXPECT_EQ(rd16(kSettings + 4), 0xFFFEu);
  }
}

// A confirmation hands the items on as signed halfwords.
TEST_F(Options, ConfirmPassesTheItemsSigned) {
  const auto more = [](EeContext& c) {
    // Both items have the sign bit set and differ from the settings' fixture values, so the
    // hand-over and both stores can be seen.
    wr16(kCursor, 1), wr16(kItem0, 0x8000), wr16(kItem1, 0xFFFF), wr16(kShown, 1), wr16(kSwitch, 1);
    wr16(kValueAt, 9);
    harness::script(kHelpShown, {0, 0, {}});
    c.gpr[a0].lo = 0, c.gpr[a1].lo = 0x800;
  };
  const auto o = harness::checked_run(kInput, setup(more, kWorking + harness::Spans{{kSettings, 4}}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  const auto saved = stub_calls_to(o, kSaved);
  ASSERT_EQ(saved.size(), 1u);
  // The call receives the items extended to 64 bits, while the settings below hold the plain
  // halfwords.
  expect_args(saved[0], {0xFFFFFFFFFFFF8000ull, 0xFFFFFFFFFFFFFFFFull}, "saved");
  EXPECT_EQ(rd16(kSettings), 0x8000u);
  EXPECT_EQ(rd16(kSettings + 2), 0xFFFFu);
  EXPECT_EQ(rd16(kSettings + 4), 0xFFFEu);
  EXPECT_EQ(rd16(kCursor), 1u);
}

TEST_F(Options, EveryEntryStartsAtItsLabel) {
  harness::Setup s = setup([](EeContext& c) {
    // An entry in the middle of a routine finds no registers prepared by the code before it, so
    // they all start from 0 before the few that matter are set.
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp, c.gpr[gp].lo = kGp, c.gpr[ra].lo = 0x1000;
    // Each doubleword of the frame holds the return address 0x1000. Whichever slot an entry's
    // ending reloads ra from, it returns to the same place as ra itself.
    for (u32 o = 0; o < 0x70; o += 8) wr64(kSp + o, 0x1000);
    wr16(kCursor, 1), wr16(kItem0, 1), wr16(kItem1, 0), wr16(kShown, 1), wr16(kSwitch, 1), wr16(kValueAt, 9);
    // The bar's copy at its last block.
    c.gpr[v1].lo = kTemplate + 0x20, c.gpr[t0].lo = kSp + 0x20, c.gpr[t1].lo = kTemplate + 0x40;
  }, kWorking + harness::Spans{{kSettings, 4}});
  // 0x70 is the panel's frame size, and the loop above fills exactly that much from sp upwards.
  s.frame = 0x70;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(harness::entries_in<U>({{kLoad, kFamilyEnd}}), s)));
}

TEST_F(Options, UnreachedWordsHoldNoCode) {
  // Four of these words lie in the gaps just before the next routine or the end of the range;
  // 0x3F1DA4 lies inside the input routine.
  EXPECT_TRUE(harness::no_code_at({0x3F1874, 0x3F1890, 0x3F1964, 0x3F1DA4, 0x3F1ED4}));
}

}  // namespace
