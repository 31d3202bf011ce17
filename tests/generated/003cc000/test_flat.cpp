// The untextured primitives of unit 0x3CC000 (with the harness probes): the
// strip in the current colour, the Gouraud strip with its stack arguments
// and the triangle with an alpha ramp, all on display list 1. The display
// lists' routines are recording stubs.
#include "tests/generated/003cc000/draw_test.h"

namespace {

using namespace draw_test;

constexpr u32 kFlatStrip = 0x3CE5D8, kColourStrip = 0x3CE770, kTriangle = 0x3CE920;

class Flat : public Draw {
 protected:
  void globals(u32 depth) {
    wr32(kDepth, depth);
    wr64(kColour, 0x8000000012345678ull);
    wr64(kAlpha, 0x9000000000000044ull);
    wr64(kPrimBits, 0xFFFF);  // not read here
  }
  // The strip with vertices v[0..3] and blending switch b (the caller's slot, upper half junk).
  harness::Outcome strip(const i32 (&v)[8], u32 b) {
    wr64(kSp, 0xDEAD000000000000ull | b);
    return run(kFlatStrip, [&v](EeContext& c) {
      const u32 regs[] = {a0, a1, a2, a3, t0, t1, t2, t3};
      for (u32 k = 0; k < 8; ++k) c.gpr[regs[k]].lo = sx(static_cast<u32>(v[k]));
    });
  }
};

TEST_F(Flat, TheFullScreenStrip) {
  globals(0xFFF00);
  const harness::Outcome o = strip({0, 0, 640, 0, 0, 448, 640, 448}, 0);
  const std::vector<u64> want = {0x2000000000000001ull, 0xEE, 0x5100D, 0x48, 0x9000000000000044ull, 0x43,
                                 0x6400000000008001ull, 0x555510, 0x304, 0x8000000012345678ull,
                                 0x0000FFF072006C00ull, 0x0000FFF072009400ull, 0x0000FFF08E006C00ull,
                                 0x0000FFF08E009400ull};
  EXPECT_EQ(words(kPacket, 14), want);
  EXPECT_EQ(word(kPacket, 112), kUnwritten);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kOpen1);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[1].target, kClose1);
  EXPECT_EQ(o.calls[1].a[0], kPacket + 112);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 25u + 73 + 8 + 4);

  SetUp();
  globals(0xFFF00);
  strip({0, 0, 640, 0, 0, 448, 640, 448}, 1);
  EXPECT_EQ(word(kPacket, 64), 0x344u) << "blending on";
}

// Negative X and Y spill ones into the higher fields, whatever the depth.
TEST_F(Flat, NegativeCoordinatesSpill) {
  globals(0xFFF00);
  strip({0, -1825, -1729, 0, 5, 6, 7, 8}, 0);
  EXPECT_EQ(word(kPacket, 80), 0xFFFFFFFFFFF06C00ull);
  EXPECT_EQ(word(kPacket, 88), 0xFFFFFFFFFFFFFFF0ull);
  EXPECT_EQ(word(kPacket, 96), xyz(0x6C50, 0x7260, 0xFFF0));
  // A negative depth is shifted arithmetically into Z.
  SetUp();
  globals(0x80000010);
  strip({0, -1825, -1729, 0, 5, 6, 7, 8}, 0);
  EXPECT_EQ(word(kPacket, 96), xyz(0x6C50, 0x7260, 0xF8000001));
}

TEST_F(Flat, TheColourStripTakesItsLastVertexFromTheCallersSlots) {
  globals(0x12345);  // Z = 0x1234
  wr64(kSp + 0, 0x8033333333333333ull);   // colour 3
  wr64(kSp + 8, 0xDEAD00000000000Aull);   // x4, a word
  wr64(kSp + 16, 0xDEAD00000000000Bull);  // y4
  wr64(kSp + 24, 0x8044444444444444ull);  // colour 4
  const harness::Outcome o = run(kColourStrip, [](EeContext& c) {
    c.gpr[a0].lo = 1, c.gpr[a1].lo = 2, c.gpr[a2].lo = 0x8011111111111111ull;
    c.gpr[a3].lo = sx(0xFFFFF940), c.gpr[t0].lo = sx(0xFFFFF8E0), c.gpr[t1].lo = 0x8022222222222222ull;  // -1728, -1824
    c.gpr[t2].lo = sx(0xFFFFF93F), c.gpr[t3].lo = 5;  // -1729: X below zero, taken unsigned
  });
  const u64 z = 0x1234ull << 32;
  const std::vector<u64> want = {
      0x9400000000008001ull, 0x515151510, 0x30C,
      0x8011111111111111ull, ((0x6C0 + 1) << 4) | (static_cast<u64>((0x720 + 2) << 4) << 16) | z,
      0x8022222222222222ull, 0 | z,
      0x8033333333333333ull, 0xFFFFFFF0ull | (static_cast<u64>((0x720 + 5) << 4) << 16) | z,
      0x8044444444444444ull, ((0x6C0 + 10) << 4) | (static_cast<u64>((0x720 + 11) << 4) << 16) | z};
  EXPECT_EQ(words(kPacket, 11), want);
  EXPECT_EQ(word(kPacket, 88), kUnwritten) << "the pad word";
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].a[0], kPacket + 96);
  EXPECT_EQ(o.cycles, 29u + 70 + 8 + 4);
}

TEST_F(Flat, TheColourStripPacksYUnsigned) {
  globals(0);
  for (u32 k = 0; k < 4; ++k) wr64(kSp + 8 * k, 0);
  run(kColourStrip, [](EeContext& c) {
    c.gpr[a0].lo = 0, c.gpr[a1].lo = sx(0xFFFFF8DF);  // y = -1825: Y = 0xFFFFFFF0
    c.gpr[a2].lo = 0, c.gpr[a3].lo = 0, c.gpr[t0].lo = 0, c.gpr[t1].lo = 0, c.gpr[t2].lo = 0, c.gpr[t3].lo = 0;
  });
  EXPECT_EQ(word(kPacket, 32), 0x0000FFFFFFF06C00ull);
  // The second and third vertices at 0 each: X 0x6C00, Y 0x7200.
  EXPECT_EQ(word(kPacket, 48), 0x72006C00ull);
  EXPECT_EQ(word(kPacket, 64), 0x72006C00ull);
}

// Every vertex below zero in X and Y, and a negative depth: X and Y are
// taken unsigned, Z arithmetically shifted.
TEST_F(Flat, TheColourStripBelowZeroEverywhere) {
  globals(0x80000010);  // Z = 0xF8000001
  wr64(kSp + 0, 0x8033333333333333ull);
  wr64(kSp + 8, 0xDEAD0000FFFFF93Full);   // x4 = -1729
  wr64(kSp + 16, 0xDEAD0000FFFFF8DFull);  // y4 = -1825
  wr64(kSp + 24, 0x8044444444444444ull);
  run(kColourStrip, [](EeContext& c) {
    c.gpr[a2].lo = 0x8011111111111111ull, c.gpr[t1].lo = 0x8022222222222222ull;
    for (u32 r : {a0, a3, t2}) c.gpr[r].lo = sx(0xFFFFF93F);  // -1729
    for (u32 r : {a1, t0, t3}) c.gpr[r].lo = sx(0xFFFFF8DF);  // -1825
  });
  const u64 xyz_below = 0xF800000100000000ull | 0x0000FFFFFFFFFFF0ull;
  const std::vector<u64> want = {0x9400000000008001ull, 0x515151510, 0x30C,
                                 0x8011111111111111ull, xyz_below, 0x8022222222222222ull, xyz_below,
                                 0x8033333333333333ull, xyz_below, 0x8044444444444444ull, xyz_below};
  EXPECT_EQ(words(kPacket, 11), want);
}

TEST_F(Flat, TheTriangleRampsItsAlphaToTheSecondVertex) {
  globals(0xFFF00);
  const harness::Outcome o = run(kTriangle, [](EeContext& c) {
    c.gpr[a0].lo = 320, c.gpr[a1].lo = 224, c.gpr[a2].lo = 400, c.gpr[a3].lo = 0;
    c.gpr[t0].lo = 0, c.gpr[t1].lo = 448, c.gpr[t2].lo = 0x80;
  });
  const std::vector<u64> want = {0x2000000000000001ull, 0xEE, 0x5100D, 0x48, 0x44, 0x43, 0x7400000000008001ull,
                                 0x5151510, 0x34B, 0, xyz(16 * 320 + 0x6C00, 16 * 224 + 0x7200, 0xFFF0),
                                 0x80000000, xyz(16 * 400 + 0x6C00, 0x7200, 0xFFF0), 0,
                                 xyz(0x6C00, 16 * 448 + 0x7200, 0xFFF0)};
  EXPECT_EQ(words(kPacket, 15), want);
  EXPECT_EQ(word(kPacket, 120), kUnwritten);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].a[0], kPacket + 128);
  EXPECT_EQ(o.cycles, 21u + 66 + 8 + 4);

  SetUp();
  globals(0);
  run(kTriangle, [](EeContext& c) {
    for (u32 r : {a0, a1, a2, a3, t0, t1}) c.gpr[r].lo = 0;
    c.gpr[t2].lo = 0x1FF;  // bits above the byte reach Q
  });
  EXPECT_EQ(word(kPacket, 88), 0x1FF000000ull);

  // A negative depth is shifted arithmetically into Z.
  SetUp();
  globals(0x80000010);
  run(kTriangle, [](EeContext& c) {
    for (u32 r : {a0, a1, a2, a3, t0, t1}) c.gpr[r].lo = 0;
    c.gpr[t2].lo = 0x80;
  });
  EXPECT_EQ(word(kPacket, 80), xyz(0x6C00, 0x7200, 0xF8000001));
}

TEST_F(Flat, AnOpenCallThatUnwindsWritesNothing) {
  globals(0xFFF00);
  for (u32 routine : {kFlatStrip, kColourStrip, kTriangle}) {
    SCOPED_TRACE(routine);
    EXPECT_EQ(enter_at_depth_192(routine, 0, 0).pc, 0x3CD820u);
    EXPECT_EQ(word(kPacket, 0), kUnwritten);
  }
}

}  // namespace
