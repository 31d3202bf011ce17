// The panel picture (0x355C88) and the selection menu's frame, the handler
// of mode 15 (0x355D90), of unit 0x354000 (with the harness probes). The
// entry table at 0x455D80 and the trail colours at 0x522148 are game data:
// fixtures. The units of the texts, the menu's state calls, the leave test,
// the picture lookup, the rectangle, the end mark and the chosen mark are
// scripted stand-ins; every other
// unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(003c4000)
RPC_STUB_SCRIPTED_UNIT(00398000)
RPC_STUB_SCRIPTED_UNIT(003b0000)
RPC_STUB_SCRIPTED_UNIT(003c8000)
RPC_STUB_SCRIPTED_UNIT(003d8000)
RPC_STUB_SCRIPTED_UNIT(003e4000)
RPC_STUB_SCRIPTED_UNIT(003b8000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kPicture = 0x355C88, kFrame = 0x355D90, kEnd = 0x3564C8;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kCursor = kGp - 0x68B0, kCounter = kGp - 0x68B1, kLength = kGp - 0x609C, kChosen = kGp - 0x60A0;
constexpr u32 kReturn = kGp - 0x60A4, kMode = kGp - 0x74D0, kP = kGp - 0x7410, kQ = kGp - 0x7414;
constexpr u32 kDepth = kGp - 0x69C0, kSkip = kGp - 0x6095;
constexpr u32 kEntries = 0x455D80, kTrail = 0x1FC48E0, kColours = 0x522148;
constexpr u32 kText = 0x3C6C60, kBackground = 0x3C4868, kSound = 0x374CD8, kBox = 0x3DC768, kRect = 0x3DBE98;
constexpr u32 kMark = 0x3E54F0, kChosenMark = 0x3BB7F0, kChoose = 0x39A0C0, kReset = 0x39A140;
constexpr u32 kWalk = 0x3984E8, kLeaveTest = 0x3B1378, kLeave = 0x3B90C0, kLookup = 0x3CBFA0, kDraw = 0x3CE318;
constexpr u32 kSp = 0x1F0000;
constexpr i32 kExitEntry = 20;  // the fixture's entry of code -2

i32 code_of(i32 n) { return n == kExitEntry ? -2 : 0x20 + n; }
u32 text_of(i32 n) { return 0x00600000u + 0x40u * static_cast<u32>(n); }
u32 w0_of(u32 k) { return 0x80102000u + k; }
u32 w1_of(u32 k) { return 0x90304000u + k; }

void place_tables() {
  for (i32 n = 0; n < 22; ++n) {
    std::memset(ram(kEntries + 8 * n), 0, 8);
    *ram(kEntries + 8 * n) = static_cast<u8>(code_of(n));
    wr32(kEntries + 8 * n + 4, text_of(n));
  }
  for (u32 k = 0; k < 11; ++k) {
    wr32(kColours + 8 * k, w0_of(k));
    wr32(kColours + 8 * k + 4, w1_of(k));
  }
}

// What the frame may write besides its stack.
const harness::Spans kFrameWrites = u12_unit::menu_frame_writes();

struct Menu {
  i32 cursor = 0;
  i32 counter = 0;
  i32 length = 0;
  i32 chosen = -1;
  u32 trail[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

void put(const Menu& m) {
  *ram(kCursor) = static_cast<u8>(m.cursor);
  *ram(kCounter) = static_cast<u8>(m.counter);
  *ram(kLength) = static_cast<u8>(m.length);
  wr32(kChosen, static_cast<u32>(m.chosen));
  for (u32 k = 0; k < 11; ++k) wr32(kTrail + 4 * k, m.trail[k]);
}

struct Answers {
  u64 skip = 0;     // the byte 0x3543F0 returns
  u64 walk = 0;     // 0x3984E8
  u64 leave = 0;    // 0x3B1378
  u64 width = 100;  // the cursor line's end, from 0x3C6C60
};

harness::Setup frame_setup(const Menu& m, u32 p, u32 q, Answers a = {}) {
  return u12_unit::logged_run(
      kSp,
      [m, p, q, a](EeContext&) {
        place_tables();
        put(m);
        wr32(kP, p);
        wr32(kQ, q);
        wr16(kMode, 15);
        wr32(kReturn, 0xABCD0013);
        *ram(kSkip) = static_cast<u8>(a.skip);
        rs::script(kWalk, rs::returns(a.walk));
        rs::script(kLeaveTest, rs::returns(a.leave));
        rs::script(kText, rs::returns(a.width));
      },
      kFrameWrites);
}

class MenuFrame : public u12_unit::StandIns {};

// The text calls that draw `text`.
std::vector<rs::Call> texts_at(u32 text) { return rs::calls_to(kText, text); }

// ---- 0x355C88 ---------------------------------------------------------------------------------

// Kind 54 draws its fixed picture; any other kind the one 0x3CBFA0 gives for
// it; both at (a1, a2) through a tail jump, with the depth stored first.
TEST_F(MenuFrame, PanelPictureFixedForKind54ElseLookedUp) {
  const struct {
    i64 kind;
    u64 want_a1, want_a2;
    bool looks_up;
    u64 cycles;
  } cases[] = {{54, 0xA5, 0xA3, false, 25}, {36, 0x77, 0x84, true, 26}, {0, 0x77, 0x84, true, 26}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    const i64 kind = k.kind;
    const harness::Outcome o =
        harness::checked_run(kPicture, u12_unit::logged_run(kSp,
                                                            [kind](EeContext& c) {
                                                              c.gpr[a0].lo = static_cast<u64>(kind);
                                                              c.gpr[a1].lo = 300;
                                                              c.gpr[a2].lo = sx(-20);
                                                              rs::script(kLookup, rs::returns(0x77));
                                                            },
                                                            {{kDepth, 4}}));
    EXPECT_EQ(rd32(kDepth), 0xFFFA0u);
    const std::vector<u32> want = k.looks_up ? std::vector<u32>{kLookup, kDraw} : std::vector<u32>{kDraw};
    ASSERT_EQ(u12_unit::targets(o.calls), want);
    if (k.looks_up) {
      EXPECT_EQ(o.calls[0].a[0], u64(kind));
      EXPECT_EQ(o.calls[0].a[1], 300u);
      EXPECT_EQ(o.calls[0].a[2], sx(-20));
    }
    const harness::StubCall& d = o.calls.back();
    EXPECT_EQ(d.a[0], 1u);
    EXPECT_EQ(d.a[1], k.want_a1);
    EXPECT_EQ(d.a[2], k.want_a2);
    EXPECT_EQ(d.a[3], 300u);
    EXPECT_EQ(d.t[0], sx(-20));
    EXPECT_EQ(d.t[1], 51u);
    EXPECT_EQ(d.t[2], 52u);
    EXPECT_EQ(d.depth, 0u) << "a tail jump, not a call";
    if (k.looks_up) {
      EXPECT_EQ(o.calls[0].depth, 1u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- menu_frame: the cursor ---------------------------------------------------------------------

TEST_F(MenuFrame, CursorStepsWrapAndJumpsClamp) {
  const struct {
    i32 from;
    u32 p, q;
    i32 to;
  } cases[] = {
      {0, 0x1000, 0, 21}, {21, 0x4000, 0, 0},       {15, 0, 0x2000, 21},      {5, 0, 0x8000, 0},
      {9, 0x4000, 0, 10}, {10, 0, 0x2000, 21},      {11, 0, 0x8000, 0},       {16, 0, 0x8000, 5},
      {7, 0x5000, 0, 7},  {7, 0, 0xA000, 7},        {10, 0x4000, 0x2000, 21}, {0, 0x1000, 0x8000, 10},
      {3, 0, 0, 3},       {21, 0x4000, 0x2000, 11}, {20, 0x1000, 0, 19},
      // A cursor byte outside 0-21 at entry: below 0 (top bit set) goes to 21, above to 0.
      {-1, 0, 0, 21},     {-128, 0, 0, 21},         {22, 0, 0, 0},            {127, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.from << " P 0x" << std::hex << k.p << " Q 0x" << k.q);
    Menu m;
    m.cursor = k.from;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, k.p, k.q));
    EXPECT_EQ(static_cast<i8>(*ram(kCursor)), k.to);
    std::size_t n = 0;
    for (const harness::StubCall& c : o.calls) n += c.target == kSound;
    EXPECT_EQ(n, k.to != k.from ? 1u : 0u) << "the sound only for a real move";
    if (n == 1) {
      for (const harness::StubCall& c : o.calls)
        if (c.target == kSound) {
          EXPECT_EQ(c.a[0], 3u);
          EXPECT_EQ(c.a[1], 0u);
        }
    }
    EXPECT_EQ(rd32(kChosen), 0xFFFFFFFFu) << "a move alone chooses nothing";
    EXPECT_EQ(rd16(kMode), 15u);
  }
}

// ---- menu_frame: the drawing ----------------------------------------------------------------

// The title, two boxes, the texts by the cursor, 22 lines in two columns and
// the cursor line with its end mark; nothing chosen, no trail.
TEST_F(MenuFrame, DrawsTwoColumnsOfElevenAndTheCursorLine) {
  Menu m;
  m.cursor = 13;
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, 0, 0));
  const std::vector<u32> head = {kBackground, 0x3CD868, 0x3BF2F8, kText, kBox, kBox};
  std::vector<u32> got = u12_unit::targets(o.calls);
  ASSERT_GE(got.size(), head.size());
  EXPECT_EQ(std::vector<u32>(got.begin(), got.begin() + 6), head);
  EXPECT_TRUE(rs::called(rs::calls_to(kText)[0], kText, {0x5220B8, 192, 40, 10, 5, 13}));
  const harness::StubCall& b1 = o.calls[4];
  EXPECT_EQ((std::vector<u64>{b1.a[0], b1.a[1], b1.a[2], b1.a[3], b1.t[0], b1.t[1], b1.t[2]}),
            (std::vector<u64>{64, 56, 512, 264, 0xFFFA, 0xFF40, 0x3030}));
  const harness::StubCall& b2 = o.calls[5];
  EXPECT_EQ((std::vector<u64>{b2.a[0], b2.a[1], b2.a[2], b2.a[3], b2.t[0], b2.t[1], b2.t[2]}),
            (std::vector<u64>{64, 350, 512, 40, 0xFFFE, 0xFF40, 0x3030}));
  EXPECT_TRUE(texts_at(0x5220D0).empty());
  ASSERT_EQ(texts_at(0x5220F8).size(), 1u);
  EXPECT_TRUE(rs::called(texts_at(0x5220F8)[0], kText, {0x5220F8, 80, 372, 11, 8}));
  EXPECT_TRUE(rs::called(texts_at(0x522108)[0], kText, {0x522108, 196, 372, 10, 4, 5}));
  EXPECT_TRUE(rs::called(texts_at(0x522120)[0], kText, {0x522120, 80, 392, 11, 8}));
  EXPECT_TRUE(rs::called(texts_at(0x522130)[0], kText, {0x522130, 196, 392, 10, 4, 5}));
  const std::vector<rs::Call> lines = texts_at(0x5221B0);
  ASSERT_EQ(lines.size(), 22u);
  for (i32 n = 0; n < 22; ++n) {
    SCOPED_TRACE(n);
    const u64 x = n < 11 ? 80 : 336, y = 75 + 24 * static_cast<u64>(n % 11);
    const u64 colour = n == 13 ? 11 : 5;
    EXPECT_TRUE(rs::called(lines[n], kText, {0x5221B0, x, y, 10, 4, colour, text_of(n)}));
  }
  const std::vector<rs::Call> cur = texts_at(0x5221A0);
  ASSERT_EQ(cur.size(), 1u);
  EXPECT_TRUE(rs::called(cur[0], kText, {0x5221A0, 336, 75 + 48, 10, 4, 11, text_of(13)}));
  ASSERT_EQ(rs::calls_to(kMark).size(), 1u);
  EXPECT_TRUE(rs::called(rs::calls_to(kMark)[0], kMark, {336, 123, 180, 0xFFFF0}));
  EXPECT_TRUE(rs::calls_to(kChosenMark).empty());
  EXPECT_TRUE(rs::calls_to(kRect).empty());
  EXPECT_EQ(rs::calls_to(kWalk).size(), 22u);
  EXPECT_EQ(rd32(kDepth), 0xFFF80u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
}

// The background only without the skip flag; the single text for the last
// entry; the end mark's x by the line's width (signed, below 141).
TEST_F(MenuFrame, BackgroundTextsAndEndMarkVariants) {
  const struct {
    u64 skip;
    i32 cursor;
    u64 width, mark_x;
  } cases[] = {{0, 21, 140, 220}, {1, 21, 141, 220}, {0, 2, 60, 140}, {1, 4, sx(-5), 75}, {0, 4, 0x7FFF, 220}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "skip " << k.skip << " cursor " << k.cursor << " width " << k.width);
    Menu m;
    m.cursor = k.cursor;
    Answers a;
    a.skip = k.skip;
    a.width = k.width;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, 0, 0, a));
    const std::vector<u32> got = u12_unit::targets(o.calls);
    EXPECT_EQ(std::count(got.begin(), got.end(), kBackground), k.skip ? 0 : 1);
    EXPECT_EQ(texts_at(0x5220D0).size(), k.cursor == 21 ? 1u : 0u);
    EXPECT_EQ(texts_at(0x5220F8).size(), k.cursor == 21 ? 0u : 1u);
    if (k.cursor == 21) {
      EXPECT_TRUE(rs::called(texts_at(0x5220D0)[0], kText, {0x5220D0, 80, 372, 10, 4, 5}));
    }
    ASSERT_EQ(rs::calls_to(kMark).size(), 1u);
    EXPECT_EQ(rs::calls_to(kMark)[0].arg[2], k.mark_x);
  }
}

// ---- menu_frame: choosing, the trail and leaving --------------------------------------------

// Driven over many frames: each frame starts, in all three modes, from the
// state the one before left.
struct Driver {
  harness::Outcome frame(u32 p, u32 q, Answers a = {}) {
    const u12_unit::Saved s = u12_unit::save(kFrameWrites + harness::Spans{{kCounter, 1}});
    harness::Setup set = u12_unit::logged_run(
        kSp,
        [s, p, q, a](EeContext&) {
          u12_unit::restore(s);
          wr32(kP, p);
          wr32(kQ, q);
          *ram(kSkip) = static_cast<u8>(a.skip);
          rs::script(kWalk, rs::returns(a.walk));
          rs::script(kLeaveTest, rs::returns(a.leave));
          rs::script(kText, rs::returns(a.width));
        },
        kFrameWrites);
    return harness::checked_run(kFrame, set);
  }
  static std::vector<u32> trail() {
    std::vector<u32> t;
    for (u32 k = 0; k < 11; ++k) t.push_back(rd32(kTrail + 4 * k));
    return t;
  }
};

// A choice calls 0x39A0C0 with the code, keeps it, fills the trail with the
// eleven entries before it and zeroes its length; every fourth frame after
// it moves the trail one entry on and lengthens it, up to eleven.
TEST_F(MenuFrame, ChoiceRebuildsTheTrailThatStepsEveryFourthFrame) {
  place_tables();
  Menu m;
  m.cursor = 3;
  m.counter = 1;
  put(m);
  wr16(kMode, 15);
  Driver d;
  harness::Outcome o = d.frame(0, 0x40);
  ASSERT_EQ(rs::calls_to(kChoose).size(), 1u);
  EXPECT_EQ(rs::calls_to(kChoose)[0].arg[0], u64(code_of(3)));
  EXPECT_EQ(static_cast<i32>(rd32(kChosen)), code_of(3));
  std::vector<u32> want;
  for (i32 k = 0; k < 11; ++k) want.push_back(static_cast<u32>((3 + k - 11 + 22) % 22));
  EXPECT_EQ(Driver::trail(), want);
  EXPECT_EQ(*ram(kLength), 0u);
  EXPECT_EQ(*ram(kCounter), 2u);
  ASSERT_EQ(texts_at(0x5221B0).size(), 22u);
  EXPECT_EQ(texts_at(0x5221B0)[3].arg[5], 11u) << "the cursor's line";
  EXPECT_EQ(rs::calls_to(kChosenMark).size(), 1u) << "the chosen entry's mark, stored before its line";
  // Frames 2 and 3 count; frame 4 (counter 4) steps.
  u32 steps = 0;
  for (u32 f = 0; f < 60; ++f) {
    SCOPED_TRACE(f);
    const u8 before = *ram(kCounter);
    const i32 len = static_cast<i8>(*ram(kLength));
    const std::vector<u32> t0 = Driver::trail();
    Answers a;
    a.walk = 1;
    o = d.frame(0, 0, a);
    if (static_cast<i8>(before + 1) >= 4) {
      ++steps;
      for (u32 k = 0; k < 11; ++k) EXPECT_EQ(Driver::trail()[k], t0[k] + 1 > 21 ? 0 : t0[k] + 1);
      EXPECT_EQ(*ram(kCounter), 0u);
      EXPECT_EQ(static_cast<i8>(*ram(kLength)), len <= 10 ? len + 1 : len);
    } else {
      EXPECT_EQ(Driver::trail(), t0);
      EXPECT_EQ(*ram(kCounter), static_cast<u8>(before + 1));
    }
    // The visible elements: k >= 11 - length, each drawn once at its entry.
    u32 visible = 0;
    for (u32 k = 0; k < 11; ++k) visible += static_cast<i32>(k) >= 11 - len;
    const auto rects = rs::calls_to(kRect);
    ASSERT_EQ(rects.size(), visible);
    for (const rs::Call& c : rects) {
      EXPECT_EQ(c.arg[2], 240u);
      EXPECT_EQ(c.arg[3], 24u);
      EXPECT_EQ(c.arg[4], 0xFFFDu);
      EXPECT_EQ(c.arg[5], c.arg[7]) << "t1 and t3 are the pair's first word";
      EXPECT_EQ(c.arg[6] - w1_of(0), c.arg[5] - w0_of(0)) << "t2 its second";
      EXPECT_EQ(c.sp0, static_cast<u32>(c.arg[6]));
    }
  }
  EXPECT_EQ(steps, 15u);
  EXPECT_EQ(*ram(kLength), 11u);
  EXPECT_EQ(static_cast<i32>(rd32(kChosen)), code_of(3));
}

// The trail rectangles: the element k drawn on entry n = trail[k] at the
// entry's position, with pair k of the colours.
TEST_F(MenuFrame, TrailElementsDrawnAtTheirEntries) {
  Menu m;
  m.cursor = 0;
  m.chosen = code_of(6);
  m.length = 3;
  m.counter = 0;
  const u32 t[11] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 21, 12};
  std::memcpy(m.trail, t, sizeof t);
  Answers a;
  a.walk = 1;
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, 0, 0, a));
  const auto rects = rs::calls_to(kRect);
  // Entries in order: 12 gets elements 8 and 10, 21 element 9.
  ASSERT_EQ(rects.size(), 3u);
  const struct { u32 k, n; } want[] = {{8, 12}, {10, 12}, {9, 21}};
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const u64 x = want[i].n < 11 ? 80 : 336, y = 75 + 24 * (want[i].n % 11);
    const u64 w0 = sx(static_cast<i32>(w0_of(want[i].k))), w1 = sx(static_cast<i32>(w1_of(want[i].k)));
    EXPECT_TRUE(rs::called(rects[i], kRect, {x, y - 21, 240, 24, 0xFFFD, w0, w1, w0}));
    EXPECT_EQ(rects[i].sp0, w1_of(want[i].k));
  }
  ASSERT_EQ(rs::calls_to(kChosenMark).size(), 1u);
  EXPECT_TRUE(rs::called(rs::calls_to(kChosenMark)[0], kChosenMark, {1, 80 - 16, 75 + 24 * 6, 5}));
  ASSERT_EQ(texts_at(0x5221B0).size(), 22u);
  EXPECT_EQ(texts_at(0x5221B0)[6].arg[5], 16u) << "the chosen entry's line";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Without a choice the length stays 0 and the counter runs on; read as a
// signed byte it passes 127 and steps nothing until it wraps.
TEST_F(MenuFrame, CounterPastOneHundredTwentySevenStepsNothing) {
  const struct {
    i32 counter, chosen;
    u8 want_counter;
    bool steps;
  } cases[] = {{126, 5, 127, true}, {127, 5, 128, false}, {0xFE, 5, 0xFF, false}, {0xFF, 5, 0, false},
               {2, 5, 3, false},    {3, 5, 0, true},      {3, -1, 4, false},      {3, -2, 4, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "counter " << k.counter << " chosen " << k.chosen);
    Menu m;
    m.cursor = 1;
    m.counter = k.counter;
    m.chosen = k.chosen;
    m.length = 4;
    Answers a;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, 0, 0, a));
    EXPECT_EQ(*ram(kCounter), k.steps ? 0u : k.want_counter);
    EXPECT_EQ(rd32(kTrail), k.steps ? 1u : 0u);
    EXPECT_EQ(*ram(kLength), k.chosen < 0 ? 0u : k.steps ? 5u : 4u);
    (void)o;
  }
}

// Q & 0xBC resets the choice; Q & 0x100 or an exit entry returns to the
// recorded mode in the same call, with sound 5; the leave test's answer
// starts 0x3B90C0(3).
TEST_F(MenuFrame, ResetExitAndLeave) {
  const struct {
    i32 cursor;
    u32 q;
    u64 leave;
    bool exits;
    i32 chosen;
  } cases[] = {{4, 0x04, 0, false, -1},      {4, 0x100, 0, true, 7},         {kExitEntry, 0x800, 0, true, -2},
               {kExitEntry, 0, 0, false, 7}, {4, 0x100 | 0x80, 0, true, -1}, {4, 0, 1, false, 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << k.cursor << " Q 0x" << std::hex << k.q);
    Menu m;
    m.cursor = k.cursor;
    m.chosen = 7;
    Answers a;
    a.leave = k.leave;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, 0, k.q, a));
    EXPECT_EQ(rd16(kMode), k.exits ? 0x13u : 15u);
    EXPECT_EQ(static_cast<i32>(rd32(kChosen)), k.chosen);
    const std::vector<u32> got = u12_unit::targets(o.calls);
    std::vector<u32> tail(got.end() - (k.leave ? 2 : 1), got.end());
    EXPECT_EQ(tail.front(), kLeaveTest);
    if (k.leave) {
      EXPECT_EQ(o.calls.back().target, kLeave);
      EXPECT_EQ(o.calls.back().a[0], 3u);
    }
    if (k.exits) {
      const std::size_t i = got.size() - 1 - (k.leave ? 1 : 0) - 2;
      EXPECT_EQ(got[i], kReset);
      EXPECT_EQ(got[i + 1], kSound);
      EXPECT_EQ(o.calls[i + 1].a[0], 5u);
    }
    EXPECT_TRUE(rs::calls_to(kChoose).empty()) << "an exit entry is never chosen";
  }
}

// Own cycles of one frame: cursor 4, nothing pressed, the background on,
// no trail walk, nothing chosen, no leave.
TEST_F(MenuFrame, FrameCycles) {
  Menu m;
  m.cursor = 4;
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(m, 0, 0));
  // Up to the first entry 128 (with 0x3543F0's 2), the 22 entries 21 * 67
  // + 74 with two column steps of 3, the tail 34.
  EXPECT_EQ(o.cycles, 128u + 2u + 21u * 67u + 74u + 6u + 34u);
}

// ---- the entry sweep -----------------------------------------------------------------------

TEST_F(MenuFrame, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kPicture, 0x355D20}, {kFrame, kEnd}});
  EXPECT_EQ(mine.size() - 1, 2u + 32u);
  const harness::Setup s{
      .init = from_marked(
          kSp, u12_unit::kGp,
          [](EeContext& c) {
            place_tables();
            put(Menu{});
            u12_unit::set_registers(
                c, {{s1, 0}, {s2, 0}, {s3, 75}, {s4, 1}, {s5, 99}, {s7, 80}, {fp, 0}, {t4, kTrail}, {v1, 0}});
            // Each loop's own registers.
            switch (harness::sweep_address()) {
              case 0x356068:  // the trail rebuild
                u12_unit::set_registers(c, {{a0, kTrail}, {a1, 0}, {a2, 22}, {a3, 11}});
                break;
              case 0x356198:  // the colour copy
                u12_unit::set_registers(c, {{a0, kColours}, {a1, kSp + 0x10}, {a2, kColours + 64}});
                break;
              case 0x3563E0:  // the trail step
                u12_unit::set_registers(c, {{a0, kTrail}, {a1, kTrail + 44}, {t0, 0}});
                break;
              default:
                break;
            }
            for (u32 o = 0; o < 0x130; o += 16) wr64(kSp + o, 0);
            wr64(kSp + 0x120, 0x1000);  // the ra the frames hold
            wr64(kSp + 32, 0x1000);
          }),
      .max_dispatches = 100000,
      .writes = kFrameWrites,
      .frame = 0x130};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
