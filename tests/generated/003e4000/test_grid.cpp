// The overlay's ground grid of unit 0x3E4000 over the real VU0 transform of
// unit 0x348000 with a fixture world-to-screen matrix (x scaled by 16, x and y
// leaning with z and x, y with a constant); the line routine of unit 0x3E0000 is a
// recording stub.
// Every run is in the three modes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kGrid = 0x3E4100, kLine = 0x3E1438, kMatrix = 0x4334C0, kColours = 0x46B320, kState = 0x1FC4A40;
constexpr u32 kFrame = kSp - 0xE0;

u32 f(float x) { return std::bit_cast<u32>(x); }

class Grid : public EveryUnitTest<kSp, kGp> {
 protected:
  // Rows of the matrix: x' = x + x_per_z z, y' = y_per_x x + y_per_z z + y0, z' = z, w' = 1.
  static void matrix(float y_per_z, float y0, float y_per_x = 0, float x_per_z = 0) {
    const float m[16] = {1, y_per_x, 0, 0, 0, 1, 0, 0, x_per_z, y_per_z, 1, 0, 0, y0, 0, 1};
    for (u32 i = 0; i < 16; ++i) wr32(kMatrix + 4 * i, f(m[i]));
  }
  void SetUp() override {
    EveryUnitTest::SetUp();
    wr32(kGp - 0x7860, f(100.0f));   // the z lines' left end
    wr32(kGp - 0x785C, f(3000.0f));  // and right end
    wr32(kGp - 0x7858, f(0.0f));     // the first z
    wr32(kGp - 0x7854, f(500.0f));   // the first x
    wr32(kGp - 0x7850, f(2600.0f));  // the bound of x
    for (u32 k = 0; k < 5; ++k) wr32(kColours + 4 * k, 0x01010101u * k);
    wr32(kColours + 8, 0xFEDCBA98);
    wr16(kState + 4, 2);
  }
  static harness::Setup setup() {
    return {.init = from_marked(kSp, kGp, [](EeContext& c) { c.vu0.vf[0][3] = f(1.0f); })};
  }
};

TEST_F(Grid, TwoSetsOfLinesInTheirColoursWhereBothEndsAreOnScreen) {
  const struct {
    const char* what;
    float y_per_z, y0, right;
    u32 z_lines, x_lines, own;
    float left = 100, first_x = 500, y_per_x = 0, x_per_z = 0;
    i16 cls = 2;
  } cases[] = {
      {"all on screen: z 0 .. -7000, x 500, 1500, 2500", 0, 100, 3000, 8, 3, 40 + 8 * 48 + 20 + 3 * 48 + 13},
      {"y 0 and below off: z -5000 .. -7000 only", -0.5f, -2000, 3000, 3, 0, 40 + 5 * 25 + 3 * 48 + 20 + 3 * 25 + 13},
      {"the right end at x 0x10000: no z line", 0, 100, 4096, 0, 3, 40 + 8 * 32 + 20 + 3 * 48 + 13},
      {"the right end at x 0xFFFF: on screen", 0, 100, 4095.9375f, 8, 3, 40 + 8 * 48 + 20 + 3 * 48 + 13},
      // Ends left of 0: their word has the top bit, x - 1 orders as unsigned.
      {"the left end at x -100: no z line", 0, 100, 3000, 0, 3, 40 + 8 * 23 + 20 + 3 * 48 + 13, -100},
      {"the right end at x -50: no z line", 0, 100, -50, 0, 3, 40 + 8 * 32 + 20 + 3 * 48 + 13},
      {"y at 0x13880: no line", 0, 5000, 3000, 0, 0, 40 + 8 * 27 + 20 + 3 * 27 + 13},
      // y = z / 1024 + y0: the x lines' far end at y 0, then at y -16.
      {"the x lines' far end at y 0", 1.0f / 1024, 7.8125f, 3000, 8, 0, 40 + 8 * 48 + 20 + 3 * 34 + 13},
      {"the x lines' far end below 0, the last z line at y 0", 1.0f / 1024, 6.8125f, 3000, 7, 0,
       40 + 7 * 48 + 25 + 20 + 3 * 34 + 13},
      {"the x lines' near end at y 0, every z line below 0", 1.0f / 1024, -3.90625f, 3000, 0, 0,
       40 + 8 * 25 + 20 + 3 * 25 + 13},
      {"x lines from x -1500: the two left of 0 off", 0, 100, 3000, 8, 3, 40 + 8 * 48 + 20 + 2 * 23 + 3 * 48 + 13, 100,
       -1500},
      // y leaning with x: the z lines' right end alone at y 0, below 0, at 0x10000.
      {"the z lines' right end at y 0", 0, 100, 3200, 0, 3, 40 + 8 * 34 + 20 + 3 * 48 + 13, 100, 500, -1.0f / 32},
      {"the z lines' right end below y 0, the last x line too", 0, 100, 3000, 0, 2,
       40 + 8 * 34 + 20 + 2 * 48 + 25 + 13, 100, 500, -1.0f / 16},
      {"the z lines' right end at y 0x10000, the last x line over", 0, 96, 2000, 0, 2,
       40 + 8 * 36 + 20 + 2 * 48 + 27 + 13, 100, 500, 2},
      // x leaning with z: the x lines' far end left of 0 for x 500, the z lines' left end from z -1000.
      {"the first x line's far end at x -500", 0, 100, 3000, 1, 2, 40 + 48 + 7 * 23 + 20 + 32 + 2 * 48 + 13, 100, 500,
       0, 1.0f / 8},
      {"the x lines' far end at y 0x10000", -0.25f, 2096, 3000, 8, 0, 40 + 8 * 48 + 20 + 3 * 36 + 13},
      // A signed class: -1 takes the word before the colours.
      {"class -1", 0, 100, 3000, 8, 3, 40 + 8 * 48 + 20 + 3 * 48 + 13, 100, 500, 0, 0, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    matrix(k.y_per_z, k.y0, k.y_per_x, k.x_per_z);
    wr32(kGp - 0x785C, f(k.right));
    wr32(kGp - 0x7860, f(k.left));
    wr32(kGp - 0x7854, f(k.first_x));
    wr16(kState + 4, static_cast<u16>(k.cls));
    wr32(kColours + 4 * static_cast<u32>(k.cls), 0xFEDCBA98);
    const harness::Outcome o = harness::checked_run(kGrid, setup());
    ASSERT_EQ(o.calls.size(), k.z_lines + k.x_lines);
    for (u32 i = 0; i < o.calls.size(); ++i) {
      SCOPED_TRACE(i);
      const harness::StubCall& l = o.calls[i];
      EXPECT_EQ(l.target, kLine);
      const u32 colour = 0x7F6E5D00u + (i < k.z_lines ? 0x80 : 0x40);
      EXPECT_EQ((std::array<u64, 4>{l.a[0], l.a[1], l.a[2], l.a[3]}),
                (std::array<u64, 4>{kFrame + 0x20, kFrame + 0x30, colour, 1}));
    }
    // The last pass's points: x 2500 from z 4000 to -8000, y 0, w 1.
    EXPECT_EQ(rd32(kFrame + 0x00), f(2500.0f));
    EXPECT_EQ(rd32(kFrame + 0x04), 0u);
    EXPECT_EQ(rd32(kFrame + 0x08), f(4000.0f));
    EXPECT_EQ(rd32(kFrame + 0x0C), f(1.0f));
    EXPECT_EQ(rd32(kFrame + 0x10), f(2500.0f));
    EXPECT_EQ(rd32(kFrame + 0x14), 0u);
    EXPECT_EQ(rd32(kFrame + 0x18), f(-8000.0f));
    EXPECT_EQ(rd32(kFrame + 0x1C), f(1.0f));
    // Their screen points, the z words replaced by 0xFFFF0; x and y in 12.4 from the matrix.
    const auto screen_x = [&](float z) { return static_cast<u32>(static_cast<i32>(16 * (2500 + k.x_per_z * z))); };
    const auto screen_y = [&](float z) {
      return static_cast<u32>(static_cast<i32>(16 * (k.y_per_x * 2500 + k.y_per_z * z + k.y0)));
    };
    EXPECT_EQ(rd32(kFrame + 0x20), screen_x(4000));
    EXPECT_EQ(rd32(kFrame + 0x24), screen_y(4000));
    EXPECT_EQ(rd32(kFrame + 0x28), 0xFFFF0u);
    EXPECT_EQ(rd32(kFrame + 0x2C), 16u);
    EXPECT_EQ(rd32(kFrame + 0x30), screen_x(-8000));
    EXPECT_EQ(rd32(kFrame + 0x34), screen_y(-8000));
    EXPECT_EQ(rd32(kFrame + 0x38), 0xFFFF0u);
    EXPECT_EQ(rd32(kFrame + 0x3C), 16u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t5, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kGrid, kGrid, kGrid + 0x2A8, setup()).own, k.own);
  }
}

}  // namespace
