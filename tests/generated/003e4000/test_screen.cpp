// The selection screen's pieces of unit 0x3E4000: the status bytes, the
// ready query, the full-screen picture sprite, the bar sprite, the drawing
// of the screen in its cases and its opening. The formatted-text routine
// 0x3C6C60 is a stand-in that records its arguments; every other callee is
// a recording stub with scripted results. Every run is in the three modes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

// Scripted stub results go in first, then a routine is run by its address, and the memory it
// wrote, its calls in order with their arguments, and its charged cycles are compared with
// worked-out values. The fixture makes the work-area and packet-space stubs return fixed
// addresses, so the tests know where status bytes are read and packets land. The list of recorded
// texts is shared state that outlives a run, so it has to be emptied before each run whose texts
// are counted. Loops call SetUp again for each case, because a run leaves its packet and texts
// behind.
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;

// The stack and global pointers that runs start with. Tests find the routines' locals by
// subtracting frame sizes from kSp, such as the bar's copy at kSp - 0x60, and the halfword at kGp
// - 0x6E44 relative to kGp.
constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
// Entry points of the routines under test. kOpen also serves as the upper bound when the drawing's
// own cycles are counted, so it has to stay the first address after that routine.
constexpr u32 kBits = 0x3E52E8, kReady = 0x3E5350, kPicture = 0x3E5370, kBar = 0x3E54F0, kDrawScreen = 0x3E55C8,
              kOpen = 0x3E5910;
constexpr u32 kDeviceBits = 0x35EA80, kDeviceReady = 0x361B58, kPacketSpace = 0x399520, kPacketEnd = 0x399650,
              kSprite = 0x3BB680, kWorkArea = 0x3B8838, kDim = 0x3DBCF0, kBackdrop = 0x3C4868, kLayer = 0x3CD868,
              kScroll = 0x3BF2F8, kText = 0x3C6C60, kLabel = 0x40FCC8, kFrameBox = 0x3DC768, kIsNew = 0x3BFEF8,
              kSetMode = 0x3BFE78, kMenuReset = 0x3CF608, kAreaSetUp = 0x3B8A50;
// kScreen holds six consecutive halfwords: state, cursor, timer, marked, fade and a sixth. kStatus
// is an offset from kB, which the work-area stub returns, so both have to move together.
constexpr u32 kScreen = 0x1FC4A90, kB = 0x800000, kStatus = kB + 0x8E860, kColours = 0x46B4A0, kTemplate = 0x4402F8;
constexpr u32 kPacket = 0x500000, kDest = 0x510000;

// The colour index the table holds for status s.
u32 colour_of(i32 s) { return s == 2 ? 0xFFFF8023u : static_cast<u32>(0x21 + s); }

class Screen : public EveryUnitTest<kSp, kGp> {
 protected:
  // Tests with several cases call this again inside their loops. Anything a case scripts or writes
  // on top of these defaults has to come after the call, or it is overwritten.
  void SetUp() override {
    EveryUnitTest::SetUp();
    text_stub::texts().clear();
    text_stub::width() = {};
    harness::script(kWorkArea, {.v0 = kB, .f0 = 0, .writes = {}});
    harness::script(kPacketSpace, {.v0 = kPacket, .f0 = 0, .writes = {}});
    // The fill marks memory as unwritten: a byte still 0xEE after the run was not stored to, which
    // is how the end of the packet is checked.
    std::memset(ram(kPacket), 0xEE, 0x200);
    // With a zero template, the coordinates found in the bar's copy are just the offsets the
    // routine added, so the list test can compare them directly.
    std::memset(ram(kTemplate), 0, 72);
    // Signed status bytes index the colours below the table too; colour 2 has its top bit set.
    for (const i32 st : {-128, -2, -1, 0, 1, 2}) wr16(kColours + 2 * st, static_cast<u16>(colour_of(st)));
  }
  // Writes the record in memory order. The sixth halfword gets 0x5A5A, a mark that the opening
  // test uses to show that this field is left alone.
  static void screen(i16 state, i16 cursor, i16 timer, i16 marked, i16 fade) {
    const i16 f[] = {state, cursor, timer, marked, fade, 0x5A5A};
    for (u32 k = 0; k < 6; ++k) wr16(kScreen + 2 * k, static_cast<u16>(f[k]));
  }
};

TEST_F(Screen, TheThirteenStatusBitsBecomeBytes) {
  const struct {
    // The first case also sets bits 13 to 31: 0xFFFFF005 has bits 0, 2 and 12 among the low
    // thirteen, so bytes 0, 2 and 12 become 1 and the higher bits must have no effect.
    u32 bits;
    std::array<u8, 13> bytes;
  } cases[] = {
      {0xFFFFE000u | 0x1005u, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {0x0FFEu, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
      {0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bits);
    // Sixteen bytes are filled though thirteen are written, so that byte 13 can show a store past
    // the end.
    std::memset(ram(kDest), 0xEE, 16);
    harness::script(kDeviceBits, {.v0 = sx(k.bits), .f0 = 0, .writes = {}});
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = kDest; }),
                           .writes = {{kDest, 13}}};
    const harness::Outcome o = harness::checked_run(kBits, s);
    for (u32 i = 0; i < 13; ++i) EXPECT_EQ(ram(kDest)[i], k.bytes[i]) << i;
    EXPECT_EQ(ram(kDest)[13], 0xEE);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kDeviceBits}));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, gp, sp, ra}));
    // The charge does not depend on the bits: thirteen bytes at 8 cycles each and 14 around them,
    // 118 in all three cases.
    EXPECT_EQ(o.cycles, 5 + 5 + 13 * 8 + 4);
  }
}

TEST_F(Screen, TheReadyQueryPassesItsResultOn) {
  // The value has its upper half set and its low half negative, so cutting it to 32 bits, widening
  // it without sign or reducing it to 0 or 1 would show in v0.
  harness::script(kDeviceReady, {.v0 = 0xFFFFFFFF80000001ull, .f0 = 0, .writes = {}});
  const harness::Outcome o = harness::checked_run(kReady, {.init = from_marked(kSp, kGp)});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFFFFFFFF80000001ull);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kDeviceReady}));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 4 + 3);
}

TEST_F(Screen, ThePictureSpriteIs22DoublewordsThenTheJumpToThePacketEnd) {
  for (const u32 alpha : {0x47u, 0x80u, 0u}) {
    SCOPED_TRACE(alpha);
    // Restores the 0xEE fill. The second doubleword keeps bits of what was in memory, so leftovers
    // of the previous alpha's packet must not be there.
    SetUp();
    const harness::Setup s{.init = from_marked(kSp, kGp, [alpha](EeContext& c) { c.gpr[a0].lo = alpha; }),
                           .writes = {{kPacket, 0xB0}}};
    const harness::Outcome o = harness::checked_run(kPicture, s);
    // Two entries depend on more than constants. The low 20 bits of the second doubleword stay as
    // memory held them, hence the EEEEE of the fill. The eleventh, at offset 0x50, carries the
    // alpha in its upper half over a fixed 0x64: alpha 0x47 gives 0x0000004700000064.
    const u64 want[22] = {0xA1AB400000008001ull, 0x00000043431EEEEEull, 0x1, 0x15, 0x31001, 0x48,
                          0x20800002A812A300ull, 0x7, 0x0, 0x9, (u64{alpha} << 32) | 0x64, 0x43,
                          0x0000008000000080ull, 0x0000008000000080ull, 0x0000000800000008ull, 0x0,
                          0x0000720000006C00ull, 0x00000001FFFFFFFFull, 0x000037F8000027F8ull, 0x0,
                          0x0000A9F1000093F1ull, 0x00000001FFFFFFFFull};
    for (u32 i = 0; i < 22; ++i) EXPECT_EQ(rd64(kPacket + 8 * i), want[i]) << i;
    // 22 doublewords take 0xB0 bytes, so the next one must still be the fill.
    EXPECT_EQ(rd64(kPacket + 0xB0), 0xEEEEEEEEEEEEEEEEull);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kPacketSpace, kPacketEnd}));
    // The packet is closed by handing over the address just past its last doubleword, so the
    // length the next routine sees depends on this argument.
    EXPECT_EQ(o.calls[1].a[0], kPacket + 0xB0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 5 + 91);
  }
}

TEST_F(Screen, TheBarMovesTheTemplateModulo0x10000) {
  // Four vertices: x, y at +8/+0xA of each 16 bytes; every other byte its own.
  for (u32 i = 0; i < 72; ++i) ram(kTemplate)[i] = static_cast<u8>(0x40 + i);
  // Chosen to overflow 16 bits: 0xFFF0 + 0x100 is 0x100F0, and the vertex must hold 0x00F0.
  wr16(kTemplate + 0x08, 0xFFF0);
  wr16(kTemplate + 0x18, 0x5555);  // not read: x1 comes from x0
  wr16(kTemplate + 0x28, 0x1234);
  wr16(kTemplate + 0x38, 0x6666);  // nor x3
  for (const u32 y : {0x0Au, 0x1Au, 0x2Au, 0x3Au}) wr16(kTemplate + y, 0x0008 + y);
  // a0 and a1 are the x and y offsets, a2 the width, all in whole units that the routine
  // multiplies by 16: 0x10 becomes 0x100, -1 becomes -0x10 and 0x25 becomes 0x250. a3 is handed on
  // unchanged as the sprite call's second argument.
  const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
    c.gpr[a0].lo = 0x10;
    c.gpr[a1].lo = sx(0xFFFFFFFF);
    c.gpr[a2].lo = 0x25;
    c.gpr[a3].lo = 0xFF0;
  })};
  const harness::Outcome o = harness::checked_run(kBar, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSprite}));
  // The moved vertices are built in the routine's own stack frame, and that address is what the
  // sprite call receives. The copy can still be read there after the run.
  const u32 copy = kSp - 0x60;
  EXPECT_EQ(o.calls[0].a[0], copy);
  EXPECT_EQ(o.calls[0].a[1], 0xFF0u);
  EXPECT_EQ(o.calls[0].a[2], 0u);
  std::array<u8, 72> want;
  // Starting from the whole template means that the bytes other than the coordinates must have
  // been copied as they are.
  std::memcpy(want.data(), ram(kTemplate), 72);
  // Takes the first two bytes of v, the low 16 bits on a little-endian host, so sums past 0xFFFF
  // wrap as the halfword stores do.
  const auto put = [&want](u32 at, u32 v) { std::memcpy(&want[at], &v, 2); };
  put(0x08, 0xFFF0 + 0x100);
  // The right edge is the moved left x plus the width, 0xFFF0 + 0x100 + 0x250 = 0x10340, stored as
  // 0x0340. The template's own 0x5555 must not appear.
  put(0x18, 0xFFF0 + 0x100 + 0x250);
  put(0x28, 0x1234 + 0x100);
  put(0x38, 0xFFF0 + 0x100 + 0x250);
  for (const u32 y : {0x0Au, 0x1Au, 0x2Au, 0x3Au}) put(y, 0x0008 + y - 0x10);
  for (u32 i = 0; i < 72; ++i) EXPECT_EQ(ram(copy)[i], want[i]) << i;
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 10 + 2 * 12 + 28 + 3);
}

// The list with entry `cursor` highlighted: the title, twelve entries (each
// its label and its text, a bar behind the cursor's), the exit item, the
// frame, the help texts unless a picture is shown.
TEST_F(Screen, TheListDrawsEveryEntryInItsColumnRowAndColour) {
  const struct {
    i16 state, cursor;
    std::array<i8, 12> status;
    // The colour of the highlighted entry: 9 where its status is 2, as in the first case, and 11
    // for the other statuses tried. The third case has the cursor on the exit item, so no entry
    // uses its 0.
    u32 cursor_colour;
  } cases[] = {
      {2, 7, {0, 1, 2, 0, 1, 2, 0, 2, 1, 0, 1, 2}, 9},
      {2, 4, {0, 1, 2, 0, 1, 2, 0, 2, 1, 0, 1, 2}, 11},
      {6, 12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
      {-32767, 3, {-1, 2, -128, -2, 0, -1, 1, 2, -2, 0, -128, 1}, 11},  // signed bytes, a state with its top bit
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " cursor " << k.cursor);
    SetUp();
    // Marked -1 and fade 0 keep pictures out of the drawing, which leaves the backdrop as the only
    // thing beneath the list.
    screen(k.state, k.cursor, 0, -1, 0);
    for (u32 i = 0; i < 12; ++i) ram(kStatus)[i] = static_cast<u8>(k.status[i]);
    // The entry text reports a width of 0x64 and other texts report 7, so a bar sized from the
    // wrong text would come out 93 units too narrow.
    text_stub::width() = [](const text_stub::Text& t) -> u64 { return t.format == 0x523418 ? 0x64 : 7; };
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
      text_stub::texts().clear();  // the last run's texts
      c.gpr[a0].lo = 1;
    })};
    const harness::Outcome o = harness::checked_run(kDrawScreen, s);
    // The expected calls are built in drawing order. An entry's bar comes after its text, because
    // the bar's width is what the text call returned. The exit item's bar has a fixed width and
    // comes before its text.
    std::vector<u32> want = {kWorkArea, kBackdrop, kLayer, kScroll, kText};
    for (u32 i = 0; i < 12; ++i) {
      want.insert(want.end(), {kLabel, kText});
      if (static_cast<i16>(i) == k.cursor) want.push_back(kSprite);
    }
    if (k.cursor == 12) want.push_back(kSprite);
    want.insert(want.end(), {kText, kFrameBox});
    if (k.state != 6) want.insert(want.end(), {kText, kText, kText, kText});
    // A hard stop, since the checks below index the recorded calls by position.
    ASSERT_EQ(call_targets(o), want);
    // The backdrop's layer and scroll.
    EXPECT_EQ(o.calls[2].a[0], 1u);
    EXPECT_EQ(o.calls[2].a[1], 0u);
    EXPECT_EQ(o.calls[3].a[0], 0x43B7F8u);
    EXPECT_EQ(o.calls[3].a[1], kGp - 0x6E44);
    const auto& texts = text_stub::texts();
    ASSERT_EQ(texts.size(), k.state != 6 ? 18u : 14u);
    EXPECT_EQ((std::array<u32, 6>{texts[0].format, texts[0].x, texts[0].y, texts[0].a3, texts[0].t0, texts[0].t1}),
              (std::array<u32, 6>{0x5233F0, 0xF8, 0x28, 10, 5, 0x13}));
    const u32 frame = kSp - 0xE0;
    // Index of the next call to check, starting after the five calls that end with the title. It
    // moves by two for an entry, and by one more where a bar was drawn.
    u32 call = 5;
    for (u32 i = 0; i < 12; ++i) {
      SCOPED_TRACE(i);
      // Six entries per column, 32 units apart. Entry 7 is the second of the right column: x 350,
      // y 32 + 110 = 142.
      const u32 x = i <= 5 ? 100 : 350, y = (i % 6) * 32 + 0x6E;
      EXPECT_EQ(o.calls[call].a[0], frame);
      EXPECT_EQ(o.calls[call].a[1], 0x523408u);
      EXPECT_EQ(o.calls[call].a[2], i + 1);
      const text_stub::Text& t = texts[1 + i];
      const u32 colour = static_cast<i16>(i) == k.cursor ? k.cursor_colour : colour_of(k.status[i]);
      EXPECT_EQ((std::array<u32, 8>{t.format, t.x, t.y, t.a3, t.t0, t.t1, t.t2, t.t3}),
                (std::array<u32, 8>{0x523418, 0xFFF00, x, y, 10, 4, colour, frame}));
      call += 2;
      if (static_cast<i16>(i) == k.cursor) {
        // The bar at (x - 40, y), the text's width and 80 more: the template is all zeros.
        const u32 bar = kSp - 0xE0 - 0x60;
        // The bar's copy sits 0x60 below the drawing's own 0xE0 frame, because the bar routine
        // runs as a nested call.
        EXPECT_EQ(o.calls[call].a[0], bar);
        EXPECT_EQ(o.calls[call].a[1], 0xFF0u);
        EXPECT_EQ(rd16(bar + 8), (x - 40) << 4);
        // For entry 7 the left edge is 310 and the right edge 310 + 100 + 80 = 490, stored times
        // 16 as 0x1EA0.
        EXPECT_EQ(rd16(bar + 0x18), (x - 40 + 0x64 + 0x50) << 4);
        EXPECT_EQ(rd16(bar + 0xA), y << 4);
        ++call;
      }
    }
    const text_stub::Text& exit = texts[13];
    EXPECT_EQ((std::array<u32, 6>{exit.format, exit.x, exit.y, exit.a3, exit.t0, exit.t1}),
              (std::array<u32, 6>{0x523428, 350, 306, 10, 4, k.cursor == 12 ? 11u : 19u}));
    // The exit's bar runs from 310 to 450 whatever the text's width: the reported 7 plus 80 would
    // have ended it at 397.
    if (k.cursor == 12) {
      const u32 bar = kSp - 0xE0 - 0x60;
      EXPECT_EQ(rd16(bar + 8), 310u << 4);
      EXPECT_EQ(rd16(bar + 0x18), 450u << 4);
      EXPECT_EQ(rd16(bar + 0xA), 306u << 4);
      EXPECT_EQ(o.calls[call].a[1], 0xFF0u);
      ++call;
    }
    // The exit's text is at index call and the frame box follows it.
    const harness::StubCall& box = o.calls[call + 1];
    EXPECT_EQ((std::array<u64, 7>{box.a[0], box.a[1], box.a[2], box.a[3], box.t[0], box.t[1], box.t[2]}),
              (std::array<u64, 7>{100, 350, 440, 40, 0xFFFE, 0xFF40, 0x4040}));
    if (k.state != 6) {
      const std::array<u32, 6> help[] = {{0x523438, 106, 372, 11, 8, 0xFF40},
                                         {0x523448, 106, 394, 10, 3, 5},
                                         {0x523458, 196, 372, 10, 4, 5},
                                         {0x523470, 196, 392, 10, 4, 5}};
      for (u32 h = 0; h < 4; ++h) {
        const text_stub::Text& t = texts[14 + h];
        EXPECT_EQ((std::array<u32, 6>{t.format, t.x, t.y, t.a3, t.t0, t.t1}), help[h]) << h;
      }
    }
    // The state's last test leaves it in v1.
    EXPECT_EQ(o.ctx.gpr[v1].lo, static_cast<u64>(i64{k.state}));
  }
}

// Without the list: the darkened screen while a picture is being erased,
// the picture at its alpha or the backdrop, the fading picture on top.
TEST_F(Screen, WithoutTheListThePictureAndBackdropByStateMarkedAndFade) {
  const struct {
    i16 state, timer, marked, fade;
    bool dim;
    std::vector<u32> calls;
    // In state 7 with a picture marked, the alpha is 0x80 less 8 for each timer step, not below 0.
    // In the first row the fade is already 0x80, so the first picture is left out and this value
    // is the fading one's.
    i64 alpha;  // of the first picture, -1 none
    // Cycles charged inside the drawing routine itself, without those of its callees. They follow
    // from the branches taken, so a new path needs its own sum.
    u32 own;
  } cases[] = {
      // Erasing picture 3 (state 7), fade 0x80: dimmed, then the fading picture only.
      {7, 5, 3, 0x80, true, {kWorkArea, kDim, kPacketSpace, kPacketEnd}, 0x80, 52},
      // Erasing with a timer past 16: the alpha clamps at 0; no fade.
      {7, 0x20, 2, 0, true, {kWorkArea, kDim, kPacketSpace, kPacketEnd, kLayer, kScroll}, 0, 71},
      // State 7, timer 15: 0x80 - 120.
      {7, 15, 0, 0, true, {kWorkArea, kDim, kPacketSpace, kPacketEnd, kLayer, kScroll}, 8, 71},
      // A timer below 0 raises the alpha: 0x80 + 16.
      {7, -2, 0, 0, true, {kWorkArea, kDim, kPacketSpace, kPacketEnd, kLayer, kScroll}, 0x90, 71},
      // A picture in another state: full alpha.
      {3, 5, 0, 0, false, {kWorkArea, kPacketSpace, kPacketEnd, kLayer, kScroll}, 0x80, 15 + 5 + 4 + 3 + 4 + 3 + 2 + 1 + 2 + 4 + 2 + 3 + 12},
      // State 7 with no picture: the backdrop, not dimmed.
      {7, 5, -1, 0x7F, false, {kWorkArea, kBackdrop, kLayer, kScroll, kPacketSpace, kPacketEnd}, -1, 15 + 5 + 3 + 4 + 3 + 2 + 2 + 2 + 4 + 2 + 3 + 2 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " timer " << k.timer << " marked " << k.marked);
    SetUp();
    screen(k.state, 0, k.timer, k.marked, k.fade);
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 0; }),
                           .writes = {{kPacket, 0xB0}}};
    const harness::Outcome o = harness::checked_run(kDrawScreen, s);
    ASSERT_EQ(call_targets(o), k.calls);
    if (k.dim) {
      // The darkening covers 0x280 by 0x1C0 from the origin at level 0x80, and comes before the
      // picture so that it lies beneath it.
      const harness::StubCall& d = o.calls[1];
      EXPECT_EQ((std::array<u64, 6>{d.a[0], d.a[1], d.a[2], d.a[3], d.t[0], d.t[1]}),
                (std::array<u64, 6>{0, 0, 0x280, 0x1C0, 0xFFFF, 0x80}));
    }
    // The packet-space stub returns the same address for each request, so memory holds one packet.
    // Without a first picture, that packet is the fading one and carries the fade.
    const i64 alpha = k.alpha >= 0 ? k.alpha : k.fade;
    EXPECT_EQ(rd64(kPacket + 0x50) >> 32, static_cast<u64>(alpha)) << "the packet's ALPHA_2";
    EXPECT_TRUE(text_stub::texts().empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kDrawScreen, kDrawScreen, kOpen, s).own, k.own);
  }
}

TEST_F(Screen, WithNothingShownTheStateIsLeftInV1) {
  // No list, no picture, no fade: the state's first test is the last word v1 gets.
  for (const i16 state : {i16{-32767}, i16{6}}) {
    SCOPED_TRACE(state);
    SetUp();
    screen(state, 0, 5, -1, 0);
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 0; }),
                           .writes = {{kPacket, 0xB0}}};
    const harness::Outcome o = harness::checked_run(kDrawScreen, s);
    // No packet is requested here, although the setup lists the packet range as writable.
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kWorkArea, kBackdrop, kLayer, kScroll}));
    EXPECT_EQ(o.ctx.gpr[v1].lo, static_cast<u64>(i64{state}));
    EXPECT_EQ(harness::own_cycles(kDrawScreen, kDrawScreen, kOpen, s).own, 15u + 5 + 4 + 3 + 2 + 2 + 2 + 4 + 2 + 3 + 12);
  }
}

TEST_F(Screen, TheOpeningSetsTheRecordAndDrawsOnce) {
  // The third value is zero in its low 32 bits and set above them, so a test of only the low word
  // would take it for 0 and leave state 14.
  for (const u64 is_new : {0ull, 5ull, 0xFFFFFFFF00000000ull}) {
    SCOPED_TRACE(is_new);
    SetUp();
    // Each field starts with a value the opening does not store, so a missing store shows.
    screen(9, 7, 33, 4, 0x60);
    wr16(kGp - 0x6E44, 0x1234);
    harness::script(kIsNew, {.v0 = is_new, .f0 = 0, .writes = {}});
    const harness::Setup s{.init = from_marked(kSp, kGp),
                           .writes = {{kScreen, 0xA}, {kGp - 0x6E44, 2}}};
    const harness::Outcome o = harness::checked_run(kOpen, s);
    // The backdrop call shows the order of steps: the record is cleared before the drawing. With
    // the old marked 4 still in place, a packet would have been requested instead.
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kIsNew, kSetMode, kMenuReset, kWorkArea, kBackdrop, kLayer, kScroll,
                                                 kAreaSetUp}));
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[2].a[0], 0u);
    // A nonzero answer starts the machine at state 0, where the list is set up, and zero starts it
    // at state 14.
    EXPECT_EQ(rd16(kScreen + 0), is_new != 0 ? 0u : 14u);
    EXPECT_EQ(rd16(kScreen + 2), 0u);
    EXPECT_EQ(rd16(kScreen + 4), 0u);
    EXPECT_EQ(rd16(kScreen + 6), 0xFFFFu);
    EXPECT_EQ(rd16(kScreen + 8), 0u);
    EXPECT_EQ(rd16(kScreen + 0xA), 0x5A5Au) << "the choice is left";
    EXPECT_EQ(rd16(kGp - 0x6E44), 0u);
    EXPECT_TRUE(text_stub::texts().empty()) << "drawn without the list";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kOpen, kOpen, kOpen + 0x70, s).own, 4 + 8 + 9 + 2 + 4);
  }
}

}  // namespace
