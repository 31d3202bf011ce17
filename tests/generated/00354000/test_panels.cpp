// The panel grid screen of unit 0x354000 (with the harness probes): its
// start, the handler of mode 12 (0x354BE0), and its frame, the handler of
// mode 13 (0x354D68), over the real grid tables, panel records and the
// float-to-unsigned conversion of unit 0x40C000, and through the mode
// dispatch together with the selection menu. The kind table at 0x522AD0,
// the allowed bytes at 0x43B968, the panel descriptions at 0x4562F0, the
// grid tables, the symbol bytes at 0x522908 and the symbol jump table at
// 0x522B10 are game data: fixtures. The units the screen calls are scripted
// stand-ins; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(00358000)
RPC_STUB_SCRIPTED_UNIT(00364000)
RPC_STUB_SCRIPTED_UNIT(00374000)
RPC_STUB_SCRIPTED_UNIT(00398000)
RPC_STUB_SCRIPTED_UNIT(0039c000)
RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(003ac000)
RPC_STUB_SCRIPTED_UNIT(003b0000)
RPC_STUB_SCRIPTED_UNIT(003b4000)
RPC_STUB_SCRIPTED_UNIT(003b8000)
RPC_STUB_SCRIPTED_UNIT(003bc000)
RPC_STUB_SCRIPTED_UNIT(003c4000)
RPC_STUB_SCRIPTED_UNIT(003c8000)
RPC_STUB_SCRIPTED_UNIT(003cc000)
RPC_STUB_SCRIPTED_UNIT(003d8000)
RPC_STUB_SCRIPTED_UNIT(003dc000)
RPC_STUB_SCRIPTED_UNIT(003e4000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kStart = 0x354BE0, kFrame = 0x354D68, kFrameEnd = 0x355C88, kDispatch = 0x3578F0;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kClosing = kGp - 0x609B, kRestart = kGp - 0x609A, kDelayB = kGp - 0x6099, kDelayC = kGp - 0x6098;
constexpr u32 kDelayA = kGp - 0x6097, kLeaving = kGp - 0x6096, kSkip = kGp - 0x6095, kHold = kGp - 0x6094;
constexpr u32 kLeaveArg = kGp - 0x6093, kFade = kGp - 0x6E44, kChosen = kGp - 0x6808, kMode = kGp - 0x74D0;
constexpr u32 kP = kGp - 0x7410, kQ = kGp - 0x7414, kBlink = kGp - 0x67EA, kBlinkStep = kGp - 0x67E8;
constexpr u32 kColour = kGp - 0x69B8, kFlag57 = kGp - 0x747A, kReturn = kGp - 0x60A4;
constexpr u32 kCursor = 0x1FC4910, kPanels = 0x4562F0, kKinds = 0x522AD0, kAllowed = 0x43B968;
constexpr u32 kWords = 0x455E50, kBits = 0x51B678, kGroups = 0x5227F8, kUnlock = 0x439C70, kSpecial = 0x439C97;
constexpr u32 kSymbols = 0x522908, kCases = 0x522B10, kModeCode = 0x43B838;
constexpr u32 kRestartCall = 0x3B8A50, kLeaveTest = 0x3B1378, kLeave = 0x3B90C0, kState = 0x3992C8;
constexpr u32 kSound = 0x374CD8, kText = 0x3C6C60, kRect = 0x3DBE98, kBox = 0x3DC768, kCount = 0x366460;
constexpr u32 kReadSpecial = 0x3BFDC8, kReadBit = 0x3BFDD8, kAllowedRead = 0x3ADA08, kPictureDraw = 0x3CE318;
constexpr u32 kLookup = 0x3CBFA0, kToMode8 = 0x3ABDA0, kLeaveTo = 0x3A9678, kAfter = 0x3BB4C0, kLeaveA = 0x39C7D8;
constexpr u32 kOneFrame = 0x3589B8;
constexpr u32 kSp = 0x1F0000;

class Panels : public u12_unit::StandIns {};

// ---- start_panel_grid ---------------------------------------------------------------------

// Table bytes by panel: 56-58 kept, an allowed byte (0 and 0xFF included)
// kept, a forbidden one 54; 59, just past 56-58, is looked up.
constexpr u8 kTableByte[40] = {56, 0xFF, 0,  20, 57, 58, 30, 21, 3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                               15, 16,   17, 18, 19, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 59};
bool allowed(u32 b) { return b == 0 || b == 0xFF || (b % 3 != 1 && b != 20); }

void place_start_tables() {
  std::memcpy(ram(kKinds), kTableByte, 40);
  for (u32 b = 0; b < 256; ++b) *ram(kAllowed + b) = allowed(b) ? static_cast<u8>(1 + b % 5) : 0;
  for (u32 i = 0; i < 41; ++i) {
    u8* d = ram(kPanels + 12 * i);
    for (u32 j = 0; j < 12; ++j) d[j] = static_cast<u8>(0xA0 + i + j);
  }
  rs::script(kAllowedRead, [](EeContext& c, const rs::Call& call, unsigned) {
    c.gpr[v0].lo = *ram(static_cast<u32>(call.arg[0] + (call.arg[1] & 0xFF)));
  });
}

u16 want_kind(u32 b) { return (b >= 56 && b <= 58) || allowed(b) ? static_cast<u16>(b) : 54; }

harness::Setup start_setup(u8 past_table) {
  return u12_unit::logged_run(
      kSp,
      [past_table](EeContext&) {
        place_start_tables();
        *ram(kSp - 0xB0 + 0x28) = past_table;  // the frame byte panel 40 reads
        std::memset(ram(kClosing), 0xEE, 8);
        wr16(kMode, 12);
      },
      u12_unit::panel_start_writes());
}

TEST_F(Panels, StartGivesEachPanelItsKindAndHidesThree) {
  for (u32 run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const harness::Outcome o = harness::checked_run(kStart, start_setup(57));
    for (u32 i = 0; i < 41; ++i) {
      SCOPED_TRACE(i);
      const u8* d = ram(kPanels + 12 * i);
      EXPECT_EQ(d[5], (i == 0 || i == 7 || i == 40) ? 0u : 1u);
      const u16 kind = static_cast<u16>(d[6] | d[7] << 8);
      EXPECT_EQ(kind, i < 40 ? want_kind(kTableByte[i]) : 57u) << "panel 40 from the frame byte after the copy";
      for (const u32 j : {0u, 1u, 2u, 3u, 4u, 8u, 9u, 10u, 11u}) EXPECT_EQ(d[j], 0xA0 + i + j) << "byte " << j;
    }
    EXPECT_EQ(*ram(0x43B800), 0u);
    EXPECT_EQ(*ram(kRestart), 1u);
    for (const u32 a : {kClosing, kDelayB, kDelayC, kDelayA, kLeaving, kSkip, kHold}) EXPECT_EQ(*ram(a), 0u);
    EXPECT_EQ(rd16(kMode), 13u);
    EXPECT_EQ(rd16(kMode + 2), 0u);
    EXPECT_EQ(rd32(kCursor + 0xC), 1u);
    EXPECT_EQ(rd32(kCursor + 4), 36u);
    EXPECT_EQ(rd32(kCursor + 8), 1u);
    EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu);
    // The calls: the reset, the fade, 0x3BFBB0, one allowed lookup for each
    // byte outside 56-58 (0xFF as 255), then the state call.
    std::vector<u32> want = {0x39A140, 0x3B4B18, 0x3BFBB0};
    u32 direct = 0;
    for (u32 i = 0; i < 41; ++i) {
      const u32 b = i < 40 ? kTableByte[i] : 57;
      if (b >= 56 && b <= 58) {
        ++direct;
      } else {
        want.push_back(kAllowedRead);
      }
    }
    want.push_back(kState);
    EXPECT_EQ(u12_unit::targets(o.calls), want);
    EXPECT_TRUE(rs::called(rs::calls_to(kAllowedRead)[0], kAllowedRead, {kAllowed, 0xFF}));
    EXPECT_TRUE(rs::called(rs::calls_to(kState)[0], kState, {0, sx(-1), 1}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The calls' blocks 14 + 13 + 3, the copy 26, 12 a panel of 56-58 and 17
    // another, the stores 15 and the return 10.
    EXPECT_EQ(o.cycles, 81u + 12u * direct + 17u * (41u - direct));
  }
}

// ---- the frame: a screen fixture ------------------------------------------------------------

constexpr u32 kNone = 40;

struct Panel {
  u8 up = kNone, right = kNone, down = kNone, left = kNone;  // +1 (0x1000), +2 (0x4000), +3 (0x8000), +4 (0x2000)
  u8 shown = 1;
  i16 kind = 0;
};

// Rows of eight; the kinds as the fixture needs them.
std::vector<Panel> screen_panels() {
  std::vector<Panel> p(41);
  for (u32 i = 0; i < 40; ++i) {
    p[i].kind = static_cast<i16>(1 + i);
    p[i].up = i >= 8 ? static_cast<u8>(i - 8) : kNone;
    p[i].down = i + 8 < 40 ? static_cast<u8>(i + 8) : kNone;
    p[i].right = i % 8 != 7 ? static_cast<u8>(i + 1) : kNone;
    p[i].left = i % 8 != 0 ? static_cast<u8>(i - 1) : kNone;
  }
  p[0].shown = p[7].shown = p[40].shown = 0;
  p[40].kind = 54;
  p[36].kind = 10;
  p[37].kind = p[38].kind = 54;
  p[39].kind = 12;
  p[35].kind = 15;
  p[28].kind = 56;
  p[29].kind = 57;
  p[30].kind = 58;
  p[32].kind = 54;
  p[32].down = kNone;
  p[24].down = 32;
  p[16].kind = p[17].kind = 54;  // a loop of empty panels
  p[9].left = 16;
  p[16].left = 17;
  p[17].left = 16;
  p[3].up = 3;  // a link to itself
  return p;
}

void place_panels(const std::vector<Panel>& p) {
  for (u32 i = 0; i < 41; ++i) {
    u8* d = ram(kPanels + 12 * i);
    d[0] = 0;
    d[1] = p[i].up;
    d[2] = p[i].right;
    d[3] = p[i].down;
    d[4] = p[i].left;
    d[5] = p[i].shown;
    std::memcpy(d + 6, &p[i].kind, 2);
    const i16 x = static_cast<i16>(80 + 60 * (i % 8)), y = static_cast<i16>(20 + 56 * (i / 8));
    std::memcpy(d + 8, &x, 2);
    std::memcpy(d + 10, &y, 2);
  }
}

// An entry of the grid: its word (0 = none), unlock bit (-1 = never), group.
void put_entry(u32 code, u32 word, i8 bit, i8 group) {
  wr32(kWords + 4 * (code >= 448 && code < 472 ? code - 176 : code), word);
  *ram(kBits + code) = static_cast<u8>(bit);
  *ram(kGroups + code) = static_cast<u8>(group);
}

// Row 10: column 0 state 1, column 1 state 2 (its group differs), column 3
// an entry whose bit is never set (state 0). Row 12: column 0. Row 36:
// column 0 (kind 15 is drawn as 36 but dark by row 15). Every unlock bit 0-7 set.
void place_grid() {
  // The word table ends where the panel descriptions begin (296 words), the
  // group bytes where the symbol bytes begin (272).
  std::memset(ram(kWords), 0, 4 * 296);
  std::memset(ram(kBits), 0xFF, 512);
  std::memset(ram(kGroups), 0xFF, 272);
  put_entry(80, 0x600100, 0, 5);
  put_entry(81, 0x600200, 1, 6);
  put_entry(83, 0x600300, -1, 5);
  put_entry(96, 0x600400, 2, -1);
  put_entry(288, 0x600500, 3, -1);
  wr64(kUnlock, 0xFF);
  *ram(kSpecial) = 1;
  std::memset(ram(kSymbols), 0, 272);
  *ram(kSymbols + 81) = 0x05;  // column 1 also answers symbols 1 and 4
  *ram(kSymbols + 83) = 0x01;  // column 3 also answers symbol 1
  for (u32 w = 1; w <= 32; ++w) {
    u32 to = 0x355878;
    switch (w) {
      case 1:
        to = 0x3557AC;
        break;
      case 2:
        to = 0x3557C0;
        break;
      case 4:
        to = 0x3557D4;
        break;
      case 8:
        to = 0x3557E8;
        break;
      case 16:
        to = 0x355814;
        break;
      case 32:
        to = 0x35584C;
        break;
      default:
        break;
    }
    wr32(kCases + 4 * (w - 1), to);
  }
  for (u32 b = 0; b < 256; ++b) *ram(kAllowed + b) = 1;
}

struct Answers {
  u64 leave_test = 0;  // 0x3B1378
  u64 count = 3;       // 0x366460: the row's entry count
};

void script_screen(const Answers& a) {
  rs::script(kLeaveTest, rs::returns(a.leave_test));
  rs::script(kCount, rs::returns(a.count));
  rs::script(kReadSpecial, [](EeContext& c, const rs::Call&, unsigned) { c.gpr[v0].lo = *ram(kSpecial); });
  rs::script(kReadBit, [](EeContext& c, const rs::Call& call, unsigned) {
    c.gpr[v0].lo = (rd64(kUnlock) >> (call.arg[0] & 63)) & 1;
  });
  rs::script(kAllowedRead, [](EeContext& c, const rs::Call& call, unsigned) {
    c.gpr[v0].lo = *ram(static_cast<u32>(call.arg[0] + (call.arg[1] & 0xFF)));
  });
  rs::script(kLookup, rs::returns(0x99));
}

// The screen's state as start_panel_grid leaves it, after its first frame.
struct Screen {
  u8 closing = 0, restart = 0, delay_b = 0, delay_c = 0, delay_a = 0, leaving = 0, skip = 0, hold = 0, leave_arg = 0;
  u16 fade = 0x40;
  i32 chosen = -1;
  u32 current = 36, frame_flag = 1;
  u8 blink = 0x80;
  i16 blink_step = 4;
  u16 flag57 = 1;
};

void put(const Screen& s) {
  const u8 bytes[9] = {s.closing, s.restart, s.delay_b, s.delay_c, s.delay_a, s.leaving, s.skip, s.hold, s.leave_arg};
  std::memcpy(ram(kClosing), bytes, 9);
  wr16(kFade, s.fade);
  wr32(kChosen, static_cast<u32>(s.chosen));
  wr32(kCursor + 4, s.current);
  wr32(kCursor + 8, s.frame_flag);
  wr32(kCursor + 0x10, 0x77);
  wr32(kCursor + 0x14, 0x55);
  *ram(kBlink) = s.blink;
  wr16(kBlinkStep, static_cast<u16>(s.blink_step));
  wr16(kFlag57, s.flag57);
  wr16(kMode, 13);
}

void place_screen(const Screen& s, const std::vector<Panel>& p = screen_panels()) {
  place_panels(p);
  place_grid();
  put(s);
}

harness::Setup frame_setup(const Screen& s, u32 p, u32 q, Answers a = {},
                           const std::vector<Panel>& panels = screen_panels()) {
  return u12_unit::logged_run(
      kSp,
      [s, p, q, a, panels](EeContext&) {
        place_screen(s, panels);
        wr32(kP, p);
        wr32(kQ, q);
        script_screen(a);
      },
      u12_unit::panel_frame_writes());
}

// Many frames, each of the three modes of a frame starting from the state
// the frame before left.
struct Driver {
  Answers answers;
  harness::Outcome frame(u32 p, u32 q) {
    const u12_unit::Saved s = u12_unit::save(u12_unit::panel_frame_writes() + harness::Spans{{kMode, 2}});
    const Answers a = answers;
    harness::Setup set = u12_unit::logged_run(
        kSp,
        [s, p, q, a](EeContext&) {
          u12_unit::restore(s);
          wr32(kP, p);
          wr32(kQ, q);
          script_screen(a);
        },
        u12_unit::panel_frame_writes());
    return harness::checked_run(kFrame, set);
  }
};

std::size_t count_of(const harness::Outcome& o, u32 target) {
  std::size_t n = 0;
  for (const harness::StubCall& c : o.calls) n += c.target == target;
  return n;
}

// The text calls that draw `text`.
std::vector<rs::Call> texts_at(u32 text) { return rs::calls_to(kText, text); }

// ---- the frame: start and end -----------------------------------------------------------

// The restart flag runs 0x3B8A50 instead of 0x3B1378 and is cleared;
// 0x3B1378's non-zero answer ends the frame after 0x3B90C0(3), nothing drawn
// and nothing else changed.
TEST_F(Panels, FrameStartRestartAndEarlyEnd) {
  {
    Screen s;
    s.restart = 1;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(s, 0, 0));
    EXPECT_EQ(o.calls[0].target, kRestartCall);
    EXPECT_EQ(count_of(o, kLeaveTest), 0u);
    EXPECT_EQ(*ram(kRestart), 0u);
    EXPECT_EQ(rd16(kFade), 0x44u);
  }
  {
    Screen s;
    Answers a;
    a.leave_test = 1;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(s, 0x2000, 0x100, a));
    EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{kLeaveTest, kLeave}));
    EXPECT_EQ(o.calls[1].a[0], 3u);
    EXPECT_EQ(rd16(kFade), 0x40u);
    EXPECT_EQ(*ram(kClosing), 0u);
    EXPECT_EQ(rd32(kCursor + 4), 36u);
    for (const harness::Span& st : o.stores)
      EXPECT_TRUE(st.addr >= kSp - 0x170 && st.addr < kSp) << std::hex << st.addr;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The prologue 15, the two calls 2 + 2 + 2, J 2 and the restores 12.
    EXPECT_EQ(o.cycles, 35u);
  }
}

// Open frames add 4 to the fade level, unclamped and wrapping; Q & 0x100
// starts closing with sound 5; closing frames subtract 4, read no input and
// the one that reaches 0 or less calls 0x3992C8(1) and 0x3B90C0(3).
TEST_F(Panels, FadeInAndCloseThroughTheExitButton) {
  Screen s;
  s.fade = 0xFFFE;
  place_screen(s);
  Driver d;
  harness::Outcome o = d.frame(0, 0);
  EXPECT_EQ(rd16(kFade), 2u) << "wraps as a halfword";
  o = d.frame(0, 0x100);
  EXPECT_EQ(rd16(kFade), 6u);
  EXPECT_EQ(*ram(kClosing), 1u);
  ASSERT_GE(rs::calls_to(kSound).size(), 1u);
  EXPECT_TRUE(rs::called(rs::calls_to(kSound)[0], kSound, {5, 0}));
  EXPECT_TRUE(rs::calls_to(kBox).empty()) << "a closing frame lists nothing";
  std::vector<u16> levels;
  for (u32 f = 0; f < 3; ++f) {
    o = d.frame(0x2000, 0x100);  // no input is read while closing
    levels.push_back(rd16(kFade));
    EXPECT_EQ(rd32(kCursor + 4), 36u);
    const bool last = f == 1;
    EXPECT_EQ(rs::calls_to(kLeave).size(), last || f == 2 ? 1u : 0u);
    if (last) {
      EXPECT_TRUE(rs::called(rs::calls_to(kState).back(), kState, {1}));
      EXPECT_TRUE(rs::called(rs::calls_to(kLeave)[0], kLeave, {3}));
    }
    EXPECT_EQ(count_of(o, kText), 0u) << "no title while closing";
  }
  EXPECT_EQ(levels, (std::vector<u16>{2, 0xFFFE, 0xFFFA}));
}

// The leaving flag skips the background, the layer and the fade calls to
// 0x3589B8; the skip flag skips the background alone.
TEST_F(Panels, LeavingAndSkipFlagsBeforeTheTitle) {
  const struct {
    u8 leaving, skip;
    std::vector<u32> want;
  } cases[] = {{0, 0, {0x3C4868, 0x3CD868, 0x3BF2F8, kOneFrame}},
               {0, 1, {0x3CD868, 0x3BF2F8, kOneFrame}},
               {1, 0, {kOneFrame}},
               {1, 1, {kOneFrame}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "leaving " << int(k.leaving) << " skip " << int(k.skip));
    Screen s;
    s.leaving = k.leaving;
    s.skip = k.skip;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(s, 0, 0));
    const std::vector<u32> got = u12_unit::targets(o.calls);
    ASSERT_GE(got.size(), 2 + k.want.size() + 1);
    EXPECT_EQ(std::vector<u32>(got.begin() + 2, got.begin() + 2 + k.want.size()), k.want);
    EXPECT_EQ(got[2 + k.want.size()], kText) << "then the title";
  }
}

// Input is read only with delays B and C and the hold at 0; a frame that
// finds the hold set clears it; negative delays count up by one.
TEST_F(Panels, InputGatedByTheDelaysAndTheHold) {
  const struct {
    u8 b, c, hold;
    bool reads;
  } cases[] = {{0, 0, 0, true}, {0, 0, 1, false}, {1, 0, 0, false}, {0, 0xFE, 0, false}, {0xFF, 0, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.b) << " " << int(k.c) << " " << int(k.hold));
    Screen s;
    s.delay_b = k.b;
    s.delay_c = k.c;
    s.hold = k.hold;
    s.delay_a = 0xFE;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(s, 0x2000, 0));
    EXPECT_EQ(rd32(kCursor + 4), k.reads ? 35u : 36u);
    EXPECT_EQ(*ram(kHold), 0u);
    EXPECT_EQ(*ram(kDelayA), 0xFFu);
    EXPECT_EQ(*ram(kDelayB), k.b == 0xFF ? 0u : k.b == 1 ? 2u : 0u);
    EXPECT_EQ(*ram(kDelayC), k.c == 0xFE ? 0xFFu : 0u);
    (void)o;
  }
}

// ---- the frame: the cursor ------------------------------------------------------------------

TEST_F(Panels, CursorWalksTheNeighbourLinks) {
  const struct {
    u32 from, p, q, to;
    bool sound;
  } cases[] = {
      {36, 0, 0x4000, 39, true},   // over two kind-54 panels
      {39, 0, 0x4000, 39, false},  // no neighbour
      {36, 0x2000, 0, 35, true},   // P's own direction
      {36, 0, 0x1000, 28, true},       {28, 0x8000, 0, 36, true},
      {24, 0x8000, 0, 24, false},       // the walk over 54 meets 40
      {9, 0x2000, 0, 9, false},         // a loop of 54 panels keeps the cursor
      {3, 0, 0x1000, 3, false},         // a link to itself
      {36, 0, 0x5000, 36, false},       // opposite bits
      {36, 0xA000, 0x4000, 36, false},  // P's opposite bits hide Q's
      {36, 0x2000, 0x4000, 35, true},   // P before Q
      {36, 0, 0, 36, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.from << " P 0x" << std::hex << k.p << " Q 0x" << k.q);
    Screen s;
    s.current = k.from;
    s.chosen = 123;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(s, k.p, k.q));
    EXPECT_EQ(rd32(kCursor + 4), k.to);
    const std::vector<rs::Call> sounds = rs::calls_to(kSound);
    EXPECT_EQ(!sounds.empty() && sounds[0].arg[0] == 3, k.sound);
    EXPECT_EQ(rd32(kCursor + 0x14), k.sound ? 0u : 0x55u);
    const bool pressed = ((k.p & 0xA000) == 0x2000 || (k.p & 0xA000) == 0x8000) ||
                         ((k.p & 0xA000) == 0 && ((k.q & 0x5000) == 0x1000 || (k.q & 0x5000) == 0x4000));
    EXPECT_EQ(static_cast<i32>(rd32(kChosen)), pressed ? -1 : 123) << "a direction resets the chosen code";
    const std::vector<Panel> panels = screen_panels();
    EXPECT_EQ(static_cast<i32>(rd32(kCursor + 0x10)), panels[k.to].kind);
    (void)o;
  }
}

// ---- the frame: the panels ------------------------------------------------------------------

// The shown panels get records at their brightness (48 for a row without
// entries, 128, 160 under the cursor with the frame flag), the outer
// rectangle, and an inner rectangle with a text or a picture.
TEST_F(Panels, PanelsDrawnByKindAndBrightness) {
  Screen s;
  s.flag57 = 0;
  harness::checked_run(kFrame, frame_setup(s, 0, 0));
  const std::vector<Panel> panels = screen_panels();
  const std::vector<rs::Call> rects = rs::calls_to(kRect);
  const std::vector<rs::Call> pictures = rs::calls_to(kPictureDraw);
  const std::vector<rs::Call> names = texts_at(0x522AC0);
  std::size_t r = 0, pic = 0, name = 0;
  for (u32 i = 0; i < 41; ++i) {
    SCOPED_TRACE(i);
    if (!panels[i].shown) continue;
    const i32 kind = panels[i].kind;
    const i32 x = 80 + 60 * static_cast<i32>(i % 8);
    ASSERT_LT(r, rects.size());
    const rs::Call& outer = rects[r++];
    EXPECT_EQ(outer.arg[4], 0xFFF9u);
    const bool wide = kind == 56 || kind == 57 || kind == 58;
    if (kind == 56)
      EXPECT_EQ(outer.arg[0], sx(x - 55));
    else
      EXPECT_EQ(outer.arg[0], sx(x - 2));
    if (wide) {
      const rs::Call& inner = rects[r++];
      if (kind == 57) {
        EXPECT_EQ(inner.arg[5], 0x20202080u);
        EXPECT_EQ(inner.sp0, 0x20202080u);
      } else {
        EXPECT_NE(inner.arg[5], 0x20202080u);
      }
      // Brightness 128 is the full colour, 160 two and a half times it.
      if (kind == 56) {
        EXPECT_EQ(inner.arg[5], sx(static_cast<i32>(0x60208080u)));
      }
      ASSERT_LT(name, names.size());
      EXPECT_EQ(names[name++].arg[5], kind == 57 ? 22u : 13u);
    } else {
      ASSERT_LT(pic, pictures.size());
      EXPECT_EQ(pictures[pic++].arg[3], sx(x)) << "at the inner rectangle";
    }
  }
  EXPECT_EQ(r, rects.size());
  EXPECT_EQ(pic + 1, pictures.size()) << "and the cursor frame";
  EXPECT_EQ(name, names.size());
  // The pictures' kinds: 15 as 36, 54 fixed, the others looked up.
  const std::vector<rs::Call> lookups = rs::calls_to(kLookup);
  EXPECT_TRUE(std::any_of(lookups.begin(), lookups.end(), [](const rs::Call& c) { return c.arg[0] == 36; }));
  EXPECT_TRUE(std::none_of(lookups.begin(), lookups.end(), [](const rs::Call& c) { return c.arg[0] == 15; }));
  EXPECT_TRUE(std::none_of(lookups.begin(), lookups.end(), [](const rs::Call& c) { return c.arg[0] == 54; }));
}

// The grey of each picture panel: 48 for a dark row (kind 15 by row 15),
// 128 for a row with entries and kind 54, 160 for the current panel while
// the frame flag is 1. Seen through the drawing colour as each picture is
// drawn.
TEST_F(Panels, PictureGreyFollowsTheRowAndTheCursor) {
  const struct {
    u32 current, flag;
    u32 panel;
    u32 grey;
  } cases[] = {{36, 1, 36, 160}, {36, 0, 36, 128}, {39, 1, 36, 128}, {36, 1, 39, 128},
               {36, 1, 35, 48},  {36, 1, 37, 128}, {37, 1, 37, 160}, {36, 1, 20, 48}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "current " << k.current << " flag " << k.flag << " panel " << k.panel);
    Screen s;
    s.current = k.current;
    s.frame_flag = k.flag;
    std::vector<u64> greys;
    const u32 panel = k.panel;
    harness::Setup set = frame_setup(s, 0, 0);
    set.init = [init = set.init, &greys](EeContext& c) {
      init(c);
      greys.clear();
      rs::script(kPictureDraw, [&greys](EeContext&, const rs::Call&, unsigned) { greys.push_back(rd64(kColour)); });
    };
    harness::checked_run(kFrame, set);
    // Pictures in panel order: count the shown non-wide panels before it.
    const std::vector<Panel> panels = screen_panels();
    std::size_t idx = 0;
    for (u32 i = 0; i < panel; ++i)
      if (panels[i].shown && !(panels[i].kind >= 56 && panels[i].kind <= 58)) ++idx;
    ASSERT_LT(idx, greys.size());
    const u64 g = k.grey;
    EXPECT_EQ(greys[idx], 0x80000000ull | g << 16 | g << 8 | g);
  }
}

// ---- the frame: the entry list and the picks ----------------------------------------------

// Row 10: the box, the count line (2 with a state of 3 existing), one line
// per existing entry of columns 0-5 with its symbols and colour.
TEST_F(Panels, EntryListOfTheCurrentRow) {
  Screen s;
  harness::checked_run(kFrame, frame_setup(s, 0, 0));
  ASSERT_EQ(rs::calls_to(kBox).size(), 1u);
  EXPECT_TRUE(rs::called(rs::calls_to(kBox)[0], kBox, {64, 290, 512, 120, 0xFFFA, 0x8080, 0x1080}));
  ASSERT_EQ(rs::calls_to(kCount).size(), 1u);
  EXPECT_EQ(rs::calls_to(kCount)[0].arg[0], 10u);
  const std::vector<rs::Call> count = texts_at(0x522A18);
  ASSERT_EQ(count.size(), 1u);
  EXPECT_TRUE(rs::called(count[0], kText, {0x522A18, 0xFFFE0, 520, 410, 6, 2, 3}));
  const std::vector<rs::Call> lines = texts_at(0x522AB0);
  ASSERT_EQ(lines.size(), 3u);
  const struct { u64 y, colour, word; } want[] = {{310, 19, 0x600100}, {330, 11, 0x600200}, {350, 22, 0x600300}};
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rs::called(lines[i], kText, {0x522AB0, 0xFFFE0, 168, want[i].y, 10, 4, want[i].colour, want[i].word}));
  }
  // Symbols: column 0 the one of 0x3557AC at (72, 310); column 1 its own (2,
  // 0x3557C0), then 1 and 4 at x + 16 each; column 3 its own 8 and 1; each
  // line 20 below the one before.
  const std::vector<rs::Call> s1 = texts_at(0x522A48), s2 = texts_at(0x522A58), s4 = texts_at(0x522A68),
                              s8 = texts_at(0x522A78);
  ASSERT_EQ(s1.size(), 3u);
  EXPECT_TRUE(rs::called(s1[0], kText, {0x522A48, 0xFFFE0, 72, 310, 11, 8}));
  ASSERT_EQ(s2.size(), 1u);
  EXPECT_TRUE(rs::called(s2[0], kText, {0x522A58, 0xFFFE0, 72, 330, 11, 8}));
  EXPECT_TRUE(rs::called(s1[1], kText, {0x522A48, 0xFFFE0, 88, 330, 11, 8}));
  ASSERT_EQ(s4.size(), 1u);
  EXPECT_TRUE(rs::called(s4[0], kText, {0x522A68, 0xFFFE0, 104, 330, 11, 8}));
  ASSERT_EQ(s8.size(), 1u);
  EXPECT_TRUE(rs::called(s8[0], kText, {0x522A78, 0xFFFE0, 72, 350, 11, 8}));
  EXPECT_TRUE(rs::called(s1[2], kText, {0x522A48, 0xFFFE0, 88, 350, 11, 8}));
}

// A button matching several entries picks the later one; a later match of
// state 0 resets fp (no action, sound 3) but the chosen code keeps the pick.
TEST_F(Panels, PickRulesOfTheEntryList) {
  const struct {
    u32 q;
    i32 chosen;
    bool acts;
    u32 sounds5;
  } cases[] = {
      {0x80, 81, false, 2},   // symbol 1: columns 0, 1 and 3 (state 0 last)
      {0x40, 81, true, 1},    // symbol 2: column 1 alone
      {0x10, 81, true, 1},    // symbol 4: column 1's extra
      {0x20, -1, false, 0},   // symbol 8: column 3 alone, state 0
      {0x800, -1, false, 0},  // symbol 16: none
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "Q 0x" << std::hex << k.q);
    Screen s;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(s, 0, k.q));
    const std::vector<rs::Call> sounds = rs::calls_to(kSound);
    u32 n5 = 0, n3 = 0;
    for (const rs::Call& c : sounds) (c.arg[0] == 5 ? n5 : n3) += 1;
    EXPECT_EQ(n5, k.sounds5);
    EXPECT_EQ(n3, k.acts ? 0u : 1u) << "an action button that picked nothing plays sound 3";
    EXPECT_EQ(count_of(o, kToMode8), k.acts ? 1u : 0u);
    if (k.acts) {
      EXPECT_TRUE(rs::called(rs::calls_to(kToMode8)[0], kToMode8, {13, 81, 81}));
      EXPECT_EQ(rd32(kModeCode), 81u);
      EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu);
      EXPECT_EQ(*ram(kSkip), 1u);
      EXPECT_EQ(*ram(kRestart), 1u);
    } else {
      EXPECT_EQ(static_cast<i32>(rd32(kChosen)), k.chosen);
    }
  }
}

// Kinds 57 and 58 pick 8 * kind with any of 0x8FC on every listed line;
// kind 56 lists column 3 only under the flag byte but counts its line.
TEST_F(Panels, WidePanelsPickTheirRowCode) {
  const struct {
    u32 current;
    u32 q;
    u8 special;
    u32 want_code;
  } cases[] = {{29, 0x04, 1, 456}, {30, 0x800, 1, 464}, {29, 0x100 | 0x00, 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.current << " Q 0x" << std::hex << k.q);
    Screen s;
    s.current = k.current;
    harness::Setup set = frame_setup(s, 0, k.q);
    set.init = [init = set.init, k](EeContext& c) {
      init(c);
      *ram(kSpecial) = k.special;
      put_entry(456, 0x720000, 0, -1);  // one listed line each
      put_entry(464, 0x730000, 0, -1);
    };
    const harness::Outcome o = harness::checked_run(kFrame, set);
    if (k.want_code == 456) {
      EXPECT_EQ(rd16(kMode), 14u) << "the menu at once";
      EXPECT_EQ(rd32(kReturn), 13u);
      EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu);
    } else if (k.want_code == 464) {
      EXPECT_EQ(*ram(kClosing), 1u);
      EXPECT_EQ(rd16(kMode), 13u);
    } else {
      EXPECT_EQ(*ram(kClosing), 1u) << "the exit button";
    }
    (void)o;
  }
}

// Kind 57 is locked while the halfword at 0x5F5C76 is 0: its text, no
// lines, nothing picked; a row kind is locked when 0x43B968 marks it not
// allowed.
TEST_F(Panels, LockedPanelsListNothing) {
  const struct {
    u32 current;
    u16 flag57;
    u8 allowed10;
    bool locked_text, lines;
  } cases[] = {{29, 0, 1, true, false}, {29, 1, 1, false, true}, {36, 0, 0, false, false}, {36, 0, 1, false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.current << " flag " << k.flag57 << " allowed " << int(k.allowed10));
    Screen s;
    s.current = k.current;
    s.flag57 = k.flag57;
    harness::Setup set = frame_setup(s, 0, 0x04);
    set.init = [init = set.init, k](EeContext& c) {
      init(c);
      put_entry(456, 0x720000, 0, -1);
      *ram(kAllowed + 10) = k.allowed10;
    };
    const harness::Outcome o = harness::checked_run(kFrame, set);
    const std::vector<rs::Call> locked = texts_at(0x522A28);
    ASSERT_EQ(locked.size(), k.locked_text ? 1u : 0u);
    if (k.locked_text) {
      EXPECT_TRUE(rs::called(locked[0], kText, {0x522A28, 0xFFFE0, 172, 310, 10, 4, 19, 12}));
    }
    EXPECT_EQ(texts_at(0x522AB0).empty(), !k.lines);
    EXPECT_EQ(rd16(kMode), k.current == 29 && k.lines ? 14u : 13u);
    (void)o;
  }
}

// Kind 56: the count line is 4 of 4 with the flag byte, 3 of 4 without;
// column 3's line is drawn only with it, but its number is used up.
TEST_F(Panels, Kind56ListsColumn3UnderTheFlagByte) {
  for (const u8 special : {u8{1}, u8{0}}) {
    SCOPED_TRACE(int(special));
    Screen s;
    s.current = 28;
    harness::Setup set = frame_setup(s, 0, 0, Answers{0, 6});
    set.init = [init = set.init, special](EeContext& c) {
      init(c);
      *ram(kSpecial) = special;
      put_entry(448, 0x700000, 0, -1);
      put_entry(449, 0x700100, 0, -1);
      put_entry(451, 0x700300, 0, -1);
      put_entry(452, 0x700400, 0, -1);
    };
    harness::checked_run(kFrame, set);
    const std::vector<rs::Call> count = texts_at(0x522A18);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].arg[5], special ? 4u : 3u);
    EXPECT_EQ(count[0].arg[6], 4u);
    std::vector<u64> ys;
    for (const rs::Call& c : texts_at(0x522AB0)) ys.push_back(c.arg[3]);
    // Columns 0, 1, 3 and 4 exist (the words of rows 34-36); column 3's line is the third.
    if (special)
      EXPECT_EQ(ys, (std::vector<u64>{310, 330, 350, 370}));
    else
      EXPECT_EQ(ys, (std::vector<u64>{310, 330, 370}));
  }
}

// The row's count (0x366460) bounds both walks over the columns: 1 lists
// column 0 alone, 0 and a negative count nothing.
TEST_F(Panels, TheRowCountBoundsTheEntryList) {
  const struct {
    u64 count;
    u64 states, existing;
  } cases[] = {{1, 1, 1}, {0, 0, 0}, {~u64{0}, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<i64>(k.count));
    Screen s;
    harness::checked_run(kFrame, frame_setup(s, 0, 0, Answers{0, k.count}));
    const std::vector<rs::Call> count = texts_at(0x522A18);
    ASSERT_EQ(count.size(), k.states != 0 ? 1u : 0u);
    if (k.states != 0) {
      EXPECT_TRUE(rs::called(count[0], kText, {0x522A18, 0xFFFE0, 520, 410, 6, k.states, k.existing}));
    }
    const std::vector<rs::Call> lines = texts_at(0x522AB0);
    ASSERT_EQ(lines.size(), k.existing);
    if (k.existing != 0) {
      EXPECT_TRUE(rs::called(lines[0], kText, {0x522AB0, 0xFFFE0, 168, 310, 10, 4, 19, 0x600100}));
      ASSERT_EQ(texts_at(0x522A48).size(), 1u) << "column 0's own symbol only";
      EXPECT_TRUE(rs::called(texts_at(0x522A48)[0], kText, {0x522A48, 0xFFFE0, 72, 310, 11, 8}));
    } else {
      EXPECT_TRUE(texts_at(0x522A48).empty());
    }
  }
}

// Kind 59, just past 57 and 58, is a row like any other: its entry of column
// 0 is counted, listed and drawn with its symbol (not the wide panels' rules).
TEST_F(Panels, Kind59ListsItsRowLikeAnyRow) {
  Screen s;
  std::vector<Panel> panels = screen_panels();
  panels[36].kind = 59;
  harness::Setup set = frame_setup(s, 0, 0, Answers{}, panels);
  set.init = [init = set.init](EeContext& c) {
    init(c);
    put_entry(472, 0x740000, 0, -1);  // column 0, available
    for (u32 code = 473; code < 478; ++code) put_entry(code, 0, -1, -1);
  };
  harness::checked_run(kFrame, set);
  ASSERT_EQ(rs::calls_to(kCount).size(), 1u);
  EXPECT_EQ(rs::calls_to(kCount)[0].arg[0], 59u);
  const std::vector<rs::Call> count = texts_at(0x522A18);
  ASSERT_EQ(count.size(), 1u);
  EXPECT_TRUE(rs::called(count[0], kText, {0x522A18, 0xFFFE0, 520, 410, 6, 1, 1}));
  const std::vector<rs::Call> lines = texts_at(0x522AB0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(rs::called(lines[0], kText, {0x522AB0, 0xFFFE0, 168, 310, 10, 4, 19, 0x740000}));
  ASSERT_EQ(texts_at(0x522A48).size(), 1u);
  EXPECT_TRUE(rs::called(texts_at(0x522A48)[0], kText, {0x522A48, 0xFFFE0, 72, 310, 11, 8}));
}

// ---- the frame: the cursor frame and the actions -----------------------------------------

// The blink level climbs by its step; out of 96-240 the step turns, the
// level that turned it drawn as it is; the frame only with flag 1 on a shown
// panel, a1 118 for the wide panels.
TEST_F(Panels, BlinkAndCursorFrame) {
  const struct {
    u8 level;
    i16 step;
    u8 want;
    i16 want_step;
  } cases[] = {{0x80, 4, 0x84, 4}, {236, 4, 240, 4}, {237, 4, 241, -4},
               {100, -4, 96, -4},  {99, -4, 95, 4},  {254, 4, 2, -4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.level) << " step " << k.step);
    Screen s;
    s.blink = k.level;
    s.blink_step = k.step;
    harness::checked_run(kFrame, frame_setup(s, 0, 0));
    EXPECT_EQ(*ram(kBlink), k.want);
    EXPECT_EQ(static_cast<i16>(rd16(kBlinkStep)), k.want_step);
    const std::vector<rs::Call> draws = rs::calls_to(kPictureDraw);
    ASSERT_EQ(draws.size(), 36u);  // 35 pictures and the frame
    const rs::Call& f = draws.back();
    EXPECT_EQ(f.arg[0], 1u);
    EXPECT_EQ(f.arg[1], 115u);
    EXPECT_EQ(f.arg[2], 117u);
    const u64 g = k.want;
    EXPECT_EQ(rd64(kColour), 0x80000000ull | g << 16 | g << 8 | g);
  }
  const struct {
    u32 current, flag;
    bool shown;
    bool drawn;
    u64 a1;
  } frames[] = {{36, 1, true, true, 115}, {29, 1, true, true, 118}, {28, 1, true, true, 118}, {30, 1, true, true, 115},
                {36, 2, true, false, 0},  {36, 0, true, false, 0},  {0, 1, false, false, 0}};
  for (const auto& k : frames) {
    SCOPED_TRACE(testing::Message() << "panel " << k.current << " flag " << k.flag);
    Screen s;
    s.current = k.current;
    s.frame_flag = k.flag;
    harness::checked_run(kFrame, frame_setup(s, 0, 0));
    const std::vector<rs::Call> d = rs::calls_to(kPictureDraw);
    const bool drawn = !d.empty() && d.back().arg[2] == 117;
    EXPECT_EQ(drawn, k.drawn);
    if (drawn) {
      EXPECT_EQ(d.back().arg[1], k.a1);
    }
  }
}

// The actions of 448-451 and 264-265 start delays that act in later frames:
// A at 4 (0x39C7D8 with the leave argument), B and C at 2 (0x3A9678 with 0
// or 1); each then counts back from -2.
TEST_F(Panels, DelayedActions) {
  const struct {
    i32 code;
    u32 delay;
    u32 frames_to_act;
    u32 call;
    u64 arg;
  } cases[] = {{448, kDelayA, 3, kLeaveA, 0}, {449, kDelayA, 3, kLeaveA, 1},  {264, kDelayA, 3, kLeaveA, 2},
               {265, kDelayA, 3, kLeaveA, 2}, {450, kDelayB, 1, kLeaveTo, 0}, {451, kDelayC, 1, kLeaveTo, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    // The picked code, put into the current row's first column: row 56-58
    // codes through their remapped words, 264-265 as row 33.
    std::vector<Panel> panels = screen_panels();
    const u32 row = static_cast<u32>(k.code) / 8, col = static_cast<u32>(k.code) % 8;
    panels[36].kind = static_cast<i16>(row);
    place_panels(panels);
    place_grid();
    put_entry(static_cast<u32>(k.code), 0x710000, 0, -1);
    *ram(kSymbols + static_cast<u32>(k.code)) = 0;
    Screen s;
    put(s);
    Driver d;
    d.answers.count = 8;
    const u32 buttons[6] = {0x80, 0x40, 0x10, 0x20, 0x800, 0x08};
    harness::Outcome o = d.frame(0, buttons[col]);
    EXPECT_EQ(*ram(k.delay), 2u) << "started at 1, counted at the frame's end";
    EXPECT_EQ(*ram(kSkip), 1u);
    EXPECT_TRUE(rs::calls_to(k.call).empty() || k.call == kLeaveTo);
    for (u32 f = 0; f < k.frames_to_act; ++f) {
      SCOPED_TRACE(f);
      EXPECT_TRUE(rs::calls_to(k.call).empty());
      o = d.frame(0, 0);
    }
    ASSERT_EQ(rs::calls_to(k.call).size(), 1u);
    EXPECT_EQ(rs::calls_to(k.call)[0].arg[0], k.arg);
    EXPECT_EQ(static_cast<i8>(*ram(k.delay)), -2);
    EXPECT_EQ(*ram(kRestart), 1u);
    EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu);
    EXPECT_EQ(*ram(kLeaving), 0u);
    if (k.call == kLeaveTo) {
      EXPECT_TRUE(rs::called(rs::calls_to(kAfter)[0], kAfter, {13}));
    }
    (void)o;
  }
}

// ---- modes 12 -> 13 -> 14 -> 15 -> 13 through the dispatch ------------------------------------

TEST_F(Panels, WalkThroughTheModeDispatch) {
  // Each mode's slot is its own (0x35792C + 16 * mode); the flags' table
  // sends every case to the flag-C step.
  for (u32 m = 0; m < 17; ++m) wr32(0x4FB970 + 4 * m, 0x35792C + 16 * m);
  for (u32 i = 0; i < 8; ++i) wr32(0x4FB950 + 4 * i, 0x3577A0);
  place_start_tables();
  for (u32 i = 0; i < 40; ++i) ram(kKinds)[i] = static_cast<u8>(i == 36 ? 57 : 20 + i % 3 * 0);
  for (u32 b = 0; b < 256; ++b) *ram(kAllowed + b) = 1;
  place_grid();
  put_entry(456, 0x720000, 0, -1);
  for (u32 n = 0; n < 22; ++n) {
    *ram(0x455D80 + 8 * n) = static_cast<u8>(n == 21 ? 0xFE : n);
    wr32(0x455D84 + 8 * n, 0x600000 + n);
  }
  wr16(kMode, 12);
  wr16(kFlag57, 1);
  const harness::Spans writes = u12_unit::panel_start_writes() + u12_unit::panel_frame_writes() +
                                u12_unit::menu_prepare_writes() + u12_unit::menu_frame_writes() +
                                harness::Spans{{0x5F6B00, 16}};
  std::vector<u16> modes;
  auto dispatch = [&](u32 p, u32 q) {
    const u12_unit::Saved saved = u12_unit::save(writes + harness::Spans{{0x4562F0, 41 * 12}});
    harness::Setup s = u12_unit::logged_run(
        kSp,
        [saved, p, q](EeContext&) {
          u12_unit::restore(saved);
          wr32(kP, p);
          wr32(kQ, q);
          script_screen(Answers{});
          rs::script(0x3984E8, rs::returns(0));
          *ram(0x43B7F8) = 0;
        },
        writes);
    harness::checked_run(kDispatch, s);
    modes.push_back(rd16(kMode));
  };
  dispatch(0, 0);  // 12: the start
  EXPECT_EQ(*ram(kPanels + 12 * 36 + 6), 57u);
  dispatch(0, 0);      // 13: the first frame
  dispatch(0, 0x04);   // 13: kind 57's pick of 456
  dispatch(0, 0);      // 14: the menu's preparation
  dispatch(0, 0);      // 15: the menu
  dispatch(0, 0x100);  // 15: the exit
  dispatch(0, 0);      // 13 again
  EXPECT_EQ(modes, (std::vector<u16>{13, 13, 14, 15, 15, 13, 13}));
}

// ---- the entry sweep -----------------------------------------------------------------------

TEST_F(Panels, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kStart, kFrameEnd}});
  EXPECT_EQ(mine.size() - 1, 77u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               place_screen(Screen{});
                                               place_start_tables();
                                               script_screen(Answers{});
                                               u12_unit::set_registers(c, {{s0, 0},
                                                                           {s1, 0},
                                                                           {s2, kPanels},
                                                                           {s3, 10},
                                                                           {s4, 80},
                                                                           {s5, 0x440000},
                                                                           {s6, 1},
                                                                           {s7, 80},
                                                                           {fp, sx(-1)},
                                                                           {t0, kPanels},
                                                                           {t1, 36},
                                                                           {t3, 2},
                                                                           {a0, 0x80},
                                                                           {a2, 1},
                                                                           {a3, kSp + 0x14},
                                                                           {v0, 0x355878}});
                                               if (harness::sweep_address() == 0x3555D8) c.gpr[t0].lo = kSp + 0x24;
                                               // s1: the start's description, else the frame's cursor record.
                                               const u32 at = harness::sweep_address();
                                               c.gpr[s1].lo = at == 0x354CC0 || at == 0x354CEC ? kPanels : kCursor;
                                               for (u32 o = 0; o < 0x170; o += 8) wr64(kSp + o, 0);
                                               wr64(kSp + 0x160, 0x1000);  // the ra the frames hold
                                               wr64(kSp + 0xA0, 0x1000);
                                             }),
                         .max_dispatches = 100000,
                         .writes = u12_unit::panel_start_writes() + u12_unit::panel_frame_writes(),
                         .frame = 0x170};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
