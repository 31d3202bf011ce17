// The overlay's target marker of unit 0x3E4000 over the real VU0 transform
// of unit 0x348000 and a fixture world-to-screen matrix (the identity, so a
// point (x', y') lands at (16 x', 16 y')); the position queries of unit
// 0x3D8000, the lines and sprites of unit 0x3E0000 are recording stubs and
// the formatted text 0x3C6C60 a stand-in that records its arguments. Every
// run is in the three modes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

// Checks which lines, text and sprites appear at the target's screen point for each class and
// counter value. The fixture fills memory with the matrix, default point, colours and record; each
// case then scripts the two position queries, runs the routine and compares the recorded calls
// with coordinates worked out again from the same input. The drawing calls are found by their
// place after the queries, so the order of the calls is part of what is checked. The text stub
// keeps its own list, which has to be emptied before a run.
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kMarker = 0x3E45E0, kHasTarget = 0x3DB8A8, kTargetAt = 0x3DB808, kLine = 0x3E1888,
              kSprite = 0x3E0460, kText = 0x3C6C60;
constexpr u32 kMatrix = 0x4334C0, kDefault = 0x5233B0, kColours = 0x46B320, kState = 0x1FC4A40,
              kRecordWord = 0x1FC4A3C, kRecord = 0x480000;
// The routine's stack frame, 0x80 below the caller's sp. The point is at +0x00, with its w at
// +0x0C, and the screen point is at +0x10.
constexpr u32 kFrame = kSp - 0x80;

u32 f(float x) { return std::bit_cast<u32>(x); }

// One run's input and expected result. With has_target false, x and y are not used, as the default
// point takes their place. The call list is exact, in order, queries included.
struct Case {
  const char* what;
  bool has_target;
  float x, y;
  i16 cls, counter;
  std::vector<u32> calls;
  u32 own;
  u8 byte12 = 0x80, byte13 = 0x7F;  // the record's sprite numbers
};

class Marker : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    text_stub::texts().clear();
    for (u32 r = 0; r < 4; ++r)
      for (u32 k = 0; k < 4; ++k) wr32(kMatrix + 16 * r + 4 * k, f(r == k ? 1.0f : 0.0f));
    // The default point used when the target query answers 0. Its x of -2000 gives X = (200 +
    // 2000) x 16 = 0x8980, and its y of 100 gives Y = 1500 x 16 = 0x5DC0.
    wr32(kDefault + 0, f(-2000.0f));
    wr32(kDefault + 4, f(100.0f));
    wr32(kDefault + 8, f(7.0f));
    wr32(kDefault + 12, f(9.5f));  // replaced by 1.0
    for (u32 k = 0; k < 5; ++k) wr32(kColours + 4 * k, 0x11223300 + 0x01010100 * k);
    wr32(kRecordWord, kRecord);
    ram(kRecord)[0x12] = 0x80;
    ram(kRecord)[0x13] = 0x7F;
  }
  // Must follow SetUp, which puts the record's two bytes back to 0x80 and 0x7F; the case's own
  // bytes are written here.
  static harness::Setup setup(const Case& k) {
    ram(kRecord)[0x12] = k.byte12;
    ram(kRecord)[0x13] = k.byte13;
    std::vector<u8> position(12);
    const u32 p[3] = {f(k.x), f(k.y), f(5.0f)};
    std::memcpy(position.data(), p, 12);
    harness::script(kHasTarget, {.v0 = k.has_target ? 1u : 0u, .f0 = 0, .writes = {}});
    // The stub stores only the 12 bytes of x, y and z at the frame's start, so the w of 1.0
    // checked later has to come from the routine itself.
    harness::script(kTargetAt, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrame), position}}});
    // The texts are cleared in the start function too, so that the list holds one run's entries
    // and the later check for exactly one text can hold.
    return {.init = from_marked(kSp, kGp,
                                [k](EeContext& c) {
                                  c.vu0.vf[0][3] = f(1.0f);  // VF0 = (0, 0, 0, 1)
                                  text_stub::texts().clear();
                                  wr16(kState + 2, static_cast<u16>(k.counter));
                                  wr16(kState + 4, static_cast<u16>(k.cls));
                                })};
  }
};

TEST_F(Marker, EachClassDrawsItsMarkerAtTheTargetsScreenPoint) {
  const std::vector<u32> none = {kHasTarget, kTargetAt};
  const std::vector<u32> flag = {kHasTarget, kTargetAt, kLine, kLine, kText};
  // Class 0 draws at X = 0x7880 and not at 0x7870, one pixel less: x = -1728 gives 1928 x 16 =
  // 0x7880. Classes 2 and 3 draw only with bit 6 of the counter set, so 0x3F and 0xBF draw nothing
  // while 0x40 and 0x8040 do.
  const Case cases[] = {
      {"class 0 at X = 0x7880", true, -1728.0f, 1000.0f, 0, 0, flag, 97},
      {"class 0 at X = 0x7870: nothing", true, -1727.0f, 1000.0f, 0, 0x40, none, 64},
      {"class 1 at the default point", false, 0, 0, 1, 0, {kHasTarget, kLine, kLine, kText}, 97 - 2},
      {"class 2, counter bit 6 clear", true, -2000.0f, 1000.0f, 2, 0x3F, none, 71},
      {"class 2, counter bit 6 set", true, -2000.0f, 1000.0f, 2, static_cast<i16>(0x8040), flag, 103},
      {"class 3, counter bit 6 clear", true, -2000.0f, 1000.0f, 3, 0xBF, none, 74},
      {"class 3, counter bit 6 set", true, -2000.0f, 1000.0f, 3, 0x40, {kHasTarget, kTargetAt, kLine, kLine, kSprite, kSprite}, 106},
      {"class 4: nothing", true, -2000.0f, 1000.0f, 4, 0x40, none, 72},
      {"class -1: nothing", true, -2000.0f, 1000.0f, -1, 0x40, none, 72},
      // X and Y below 0: their words' top bit set, X unsigned past 0x7880, both shifted logically.
      {"class 0 at X and Y below 0", true, 300.0f, 2000.0f, 0, 0, flag, 97},
      {"class 3, the sprite numbers' top bits swapped", true, -2000.0f, 1000.0f, 3, 0x40,
       {kHasTarget, kTargetAt, kLine, kLine, kSprite, kSprite}, 106, 0x7F, 0x80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Run again for each case, so that no counter, class or recorded text of the case before
    // remains.
    SetUp();
    const harness::Setup s = setup(k);
    const harness::Outcome o = harness::checked_run(kMarker, s);
    ASSERT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    if (k.has_target) {
      EXPECT_EQ(o.calls[1].a[0], 0u);
      EXPECT_EQ(o.calls[1].a[1], kFrame);
    }
    // The transformed point, from (200 - x, 1600 - y, -z, 1).
    const float x = k.has_target ? k.x : -2000.0f, y = k.has_target ? k.y : 100.0f;
    // The cast goes through i32 because a negative float has no defined conversion to u32. For x =
    // 300 it gives -100 x 16 = -1600, the word 0xFFFFF9C0.
    const u32 X = static_cast<u32>(static_cast<i32>((200.0f - x) * 16.0f)),
              Y = static_cast<u32>(static_cast<i32>((1600.0f - y) * 16.0f));
    EXPECT_EQ(rd32(kFrame + 0x10), X);
    EXPECT_EQ(rd32(kFrame + 0x14), Y);
    EXPECT_EQ(rd32(kFrame + 0xC), f(1.0f));
    // The class picks the colour and the low byte becomes 0x80: class 3 gives 0x14253600, then
    // 0x14253680. For class -1 the value goes unused, as nothing is drawn.
    const u32 colour = (0x11223300 + 0x01010100 * static_cast<u32>(k.cls)) | 0x80;
    const auto line = [&o](u32 i) {
      const harness::StubCall& l = o.calls[i];
      return std::array<u64, 5>{l.a[0], l.a[1], l.a[2], l.a[3], l.t[0]};
    };
    // The count of query calls, and so the index of the first line. A call list no longer than
    // this means that nothing was drawn.
    const u32 first = k.has_target ? 2 : 1;
    if (k.calls.size() > first) {
      const bool below = k.cls == 3;
      // Lengths are in sixteenths of a pixel: 0x9E0 is 158 pixels, 0x4C0 is 76 and 0x380 is 56.
      // The slanted line ends where the level one starts, 24 pixels right of the point and 16
      // above it, or 16 below it for class 3.
      const u32 long_end = k.cls == 2 ? 0x4C0 : k.cls == 3 ? 0x380 : 0x9E0;
      const u32 y0 = below ? Y + 0x40 : Y, y1 = below ? Y + 0x100 : Y - 0x100;
      EXPECT_EQ(line(first), (std::array<u64, 5>{sx(X), sx(y0), sx(X + 0x180), sx(y1), colour}));
      EXPECT_EQ(line(first + 1), (std::array<u64, 5>{sx(X + 0x180), sx(y1), sx(X + long_end), sx(y1), colour}));
    }
    const auto& texts = text_stub::texts();
    if (k.cls <= 2 && k.calls.size() > first) {
      ASSERT_EQ(texts.size(), 1u);
      const text_stub::Text& t = texts[0];
      // The text position is in whole pixels: X = 0x7880 gives 0x788 - 0x6A8 = 0xE0. The shift is
      // logical, so 0xFFFFF9C0 becomes 0x0FFFFF9C.
      EXPECT_EQ((std::array<u64, 6>{t.format, t.x, t.y, t.a3, t.t0, t.t1}),
                (std::array<u64, 6>{k.cls == 2 ? 0x522FF0u : 0x5233C0u, static_cast<u32>((X >> 4) - 0x6A8),
                                    static_cast<u32>((Y >> 4) - 0x728), 11, 6, 6}));
    } else {
      EXPECT_TRUE(texts.empty());
    }
    if (k.cls == 3 && k.calls.size() > first) {
      // The sprite numbers are signed bytes: 0x80 widens to 0xFFFFFF80 and 0x7F stays 0x7F. The
      // case with the two swapped shows that each is widened by itself.
      const u64 n12 = sx(static_cast<u32>(static_cast<i8>(k.byte12)));
      const u64 n13 = sx(static_cast<u32>(static_cast<i8>(k.byte13)));
      const harness::StubCall& a = o.calls[4];
      const harness::StubCall& b = o.calls[5];
      EXPECT_EQ((std::array<u64, 6>{a.a[0], a.a[1], a.a[2], a.a[3], a.t[0], a.t[1]}),
                (std::array<u64, 6>{sx(X + 0x200), sx(Y + 0x60), 100, 100, n12, colour}));
      EXPECT_EQ((std::array<u64, 6>{b.a[0], b.a[1], b.a[2], b.a[3], b.t[0], b.t[1]}),
                (std::array<u64, 6>{sx(X + 0x2E0), sx(Y + 0x60), 100, 100, n13, colour}));
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kMarker, kMarker, kMarker + 0x280, s).own, k.own);
  }
}

}  // namespace
