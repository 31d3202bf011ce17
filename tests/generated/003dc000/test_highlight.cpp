// The selection highlight 0x3DD3C8 of unit 0x3DC000, the formatted-text
// routine 0x3C6C60 a stand-in that records each text and the rectangle
// routine 0x3DBCF0 of unit 0x3D8000 a recording stub: the bar and captions
// by mode, the triangle pulse of the counter at gp - 0x74D8 in the two bands'
// colours (a fixture colour table), both sides, the charge of each path.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()

namespace {

using namespace services_test;

// The colour table has 8 bytes per state, header word first and body word second, so state 7
// starts at 0x38.
constexpr u32 kHighlight = 0x3DD3C8, kRect = 0x3DBCF0, kColours = 0x4564F0;

class Highlight : public Fixture<0x3DC000, 0x3C4000, 0x3D8000> {};

// Init empties the text list, so each run's captions are counted from zero. The mode goes into a1
// sign-extended, which makes -1 and -2 negative for the routine too.
harness::Setup setup(u64 side, i64 m, u16 h) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                text_stub::texts().clear();
                                wr16(kGp - 0x74D8, h);
                                // States 7 and 8: header and body colours, every byte distinct.
                                wr32(kColours + 0x38, 0x71727304);
                                wr32(kColours + 0x3C, 0x75767708);
                                wr32(kColours + 0x40, 0x81828310);
                                wr32(kColours + 0x44, 0x85868780);
                                c.gpr[a0].lo = side;
                                c.gpr[a1].lo = static_cast<u64>(m);
                              })};
}

// Bit 4 picks the falling half and the low four bits give the step, so the wave repeats every 32
// counts. 0x25 gives 10 and 0xFFFF gives 1. Even values come on the way up and odd ones on the way
// down.
u32 pulse(u16 h) { return (h & 0x10) ? 31 - 2 * (h & 0xF) : 2 * (h & 0xF); }

struct Rect {
  u32 x, y, w, h, z, colour;
};

// The rectangle routine takes six arguments in registers: position and size in a0 to a3, depth and
// colour in t0 and t1.
std::vector<Rect> rects(const harness::Outcome& o) {
  std::vector<Rect> r;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kRect)
      r.push_back({static_cast<u32>(k.a[0]), static_cast<u32>(k.a[1]), static_cast<u32>(k.a[2]),
                   static_cast<u32>(k.a[3]), static_cast<u32>(k.t[0]), static_cast<u32>(k.t[1])});
  return r;
}

TEST_F(Highlight, BarCaptionsAndBandsByMode) {
  for (u64 side : {0u, 1u}) {
    // The left edge of the chosen side; captions and bands are placed relative to it, while the
    // bar ignores it.
    const u32 x = side ? 0x150 : 0x14;
    for (i64 m : {0, 1, 2, 3, 4, 5, 6, 7, -1, -2}) {
      for (u16 h : {0x00, 0x0F, 0x10, 0x1F, 0x25, 0xFFFF}) {
        SCOPED_TRACE(testing::Message() << "side " << side << " m " << m << " h " << h);
        const harness::Outcome o = harness::checked_run(kHighlight, setup(side, m, h));
        const std::vector<Rect> r = rects(o);
        const std::vector<text_stub::Text>& t = text_stub::texts();
        // The two conditions are independent. Modes below 4, negatives included, get the bar, and
        // modes with bit 1 clear get the bands. So 0 and 1 have both, 4 and 5 only the bands, 2,
        // 3, -1 and -2 only the bar, and 6 and 7 neither.
        const bool low = m < 4, lit = (m & 2) == 0;
        // k counts the rectangles drawn before the bands and n the captions expected, so the later
        // checks can index past them.
        u32 k = 0, n = 0;
        u64 cycles = 0;
        if (low) {
          ASSERT_GE(r.size(), 1u);
          EXPECT_EQ(r[0].x, 0u);
          EXPECT_EQ(r[0].y, 0x19Au);
          EXPECT_EQ(r[0].w, 0x280u);
          EXPECT_EQ(r[0].h, 0xAu);
          EXPECT_EQ(r[0].z, 0xFFFFu);
          EXPECT_EQ(r[0].colour, 0x18181860u);
          k = 1;
          cycles = 20;
          // Only mode 0 has this caption, and it comes before the one all low modes share.
          if (m == 0) {
            ASSERT_GE(t.size(), 1u);
            EXPECT_EQ(t[0].format, 0x522BB0u);
            EXPECT_EQ(t[0].x, x + 0x1E);
            EXPECT_EQ(t[0].y, 0x1AFu);
            EXPECT_EQ(t[0].a3, 0xBu);
            EXPECT_EQ(t[0].t0, 8u);
            EXPECT_EQ(t[0].t1, 6u);
            EXPECT_EQ(t[0].t2, 8u);
            EXPECT_EQ(t[0].t3, 6u);
            n = 1;
            cycles += 12 + 1;
          } else {
            cycles += 2;
          }
          ASSERT_GT(t.size(), n);
          EXPECT_EQ(t[n].format, 0x522BC8u);
          EXPECT_EQ(t[n].x, x + 0x96);
          EXPECT_EQ(t[n].y, 0x1AFu);
          EXPECT_EQ(t[n].a3, 0xBu);
          EXPECT_EQ(t[n].t0, 8u);
          EXPECT_EQ(t[n].t1, 6u);
          EXPECT_EQ(t[n].t2, 8u);
          EXPECT_EQ(t[n].t3, 6u);
          ++n;
          cycles += 9 + 2;
        } else if ((m & 1) == 0) {
          // Modes 4 and 6 draw two captions at the top of the side; 5 and 7 draw none.
          ASSERT_EQ(t.size(), 2u);
          EXPECT_EQ(t[0].format, 0x522BE0u);
          EXPECT_EQ(t[0].x, x + 0x3F);
          EXPECT_EQ(t[0].y, 0x6Eu);
          EXPECT_EQ(t[0].a3, 0xBu);
          EXPECT_EQ(t[0].t0, 8u);
          EXPECT_EQ(t[1].format, 0x522BF0u);
          EXPECT_EQ(t[1].x, x + 0x57);
          EXPECT_EQ(t[1].y, 0x6Eu);
          EXPECT_EQ(t[1].a3, 9u);
          EXPECT_EQ(t[1].t0, 6u);
          n = 2;
          cycles = 22 + 7 + 1;
        } else {
          cycles = 15;
        }
        // An exact count, so a caption too many fails as well.
        EXPECT_EQ(t.size(), n);
        cycles += 2;
        if (lit) {
          ASSERT_EQ(r.size(), k + 2);
          // Even modes use state 7 and odd ones state 8. The pulse puts p between 0x60 and 0x7F.
          const u32 e = 0x38 + 8 * static_cast<u32>(m & 1), p = 0x60 + pulse(h);
          EXPECT_EQ(r[k].x, x - 5);
          EXPECT_EQ(r[k].y, 0x6Du);
          EXPECT_EQ(r[k].w, 0x129u);
          EXPECT_EQ(r[k].h, 0x12u);
          EXPECT_EQ(r[k].z, 0xFFFFu);
          // The pulse is ORed into the table colour, not added. With h = 0x0F, p is 0x7E, so the
          // low byte 0x04 becomes 0x7E where a sum would give 0x82.
          EXPECT_EQ(r[k].colour, rd32(kColours + e) | p);
          EXPECT_EQ(r[k + 1].x, x - 5);
          // The body starts where the header ends: 0x6D + 0x12 = 0x7F.
          EXPECT_EQ(r[k + 1].y, 0x7Fu);
          EXPECT_EQ(r[k + 1].w, 0x129u);
          EXPECT_EQ(r[k + 1].h, 0x36u);
          EXPECT_EQ(r[k + 1].z, 0xFFFFu);
          EXPECT_EQ(r[k + 1].colour, rd32(kColours + e + 4) | p);
          // The falling half of the pulse costs two cycles more than the rising half.
          cycles += ((h & 0x10) ? 24 : 22) + 15;
        } else {
          EXPECT_EQ(r.size(), k);
          cycles += 6;
        }
        // Mode 0 with h = 0 adds up to 20 + 13 + 11 + 2 + 22 + 15 = 83, and mode 7 to 15 + 2 + 6 =
        // 23.
        EXPECT_EQ(o.cycles, cycles);
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        for (u32 reg : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[reg].lo, harness::register_mark(reg));
        EXPECT_TRUE(o.stores.empty() || o.stores.front().addr < kSp) << "only the frame";
      }
    }
  }
  // The triangle wave: 0, 2, ..., 30, 31, 29, ..., 1.
  EXPECT_EQ(pulse(0x0F), 30u);
  // These checks pin the test's own helper at the turn and at the end of the wave.
  EXPECT_EQ(pulse(0x10), 31u);
  EXPECT_EQ(pulse(0x1F), 1u);
}

}  // namespace
