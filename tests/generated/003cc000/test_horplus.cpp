// The --horplus and --horplus-fsfix widening in the sprite and the strip
// with vertex alphas of unit 0x3CC000 (with the harness probes). Each test
// sets the two host flags itself; CTest runs every test in a process of
// its own, so no setting leaks into another. The rule is checked against a
// host computation over a table of X, the fsfix exemption at its
// boundaries, and the plain strip is shown never to widen.
#include "tests/generated/003cc000/quad_test.h"

namespace {

using namespace quad_test;

constexpr u32 kSprite = 0x3CDAD0, kStrip = 0x3CDC10, kAlphaStrip = 0x3CE078;
constexpr u64 kSpriteCycles = 5 + 70 + 10 + 4;  // no charge for the widening

class Horplus : public Draw {
 protected:
  // The two XYZ2 words of the sprite drawn from `q` at depth 0.
  std::pair<u64, u64> sprite(const Quad& q) {
    SetUp_keep_flags();
    set_quad(q);
    const harness::Outcome o = run(kSprite, [](EeContext& c) { c.gpr[a0].lo = 0; });
    EXPECT_EQ(o.cycles, kSpriteCycles);
    return {word(kPacket, 48), word(kPacket, 64)};
  }
  void SetUp_keep_flags() {
    const bool h = ps2::horplus, f = ps2::horplus_fsfix;
    SetUp();
    ps2::horplus = h;
    ps2::horplus_fsfix = f;
  }
};

// The sprite's XYZ2 for a packed X (sign-extended) and row y at depth 0.
u64 sprite_xyz(u32 x_packed, i32 y) {
  const u64 yy = static_cast<u64>(static_cast<i64>(16 * y + 0x7200)) << 16;
  return static_cast<u64>(static_cast<i64>(static_cast<i32>(x_packed))) | yy;
}

TEST_F(Horplus, WithoutTheFlagsTheFullScreenSpriteKeepsItsWidth) {
  const auto [first, second] = sprite(kFullScreen);
  EXPECT_EQ(first, 0x72006C00u);
  EXPECT_EQ(second, 0x8E009400u);
}

TEST_F(Horplus, HorplusAloneNarrowsTheFullScreenSprite) {
  ps2::horplus = true;
  const auto [first, second] = sprite(kFullScreen);
  EXPECT_EQ(first, 0x72007100u) << "column 80";
  EXPECT_EQ(second, 0x8E008F00u) << "column 560";
}

TEST_F(Horplus, BothFlagsKeepTheFullScreenSprite) {
  ps2::horplus = true;
  ps2::horplus_fsfix = true;
  const auto [first, second] = sprite(kFullScreen);
  EXPECT_EQ(first, 0x72006C00u);
  EXPECT_EQ(second, 0x8E009400u);
}

TEST_F(Horplus, FsfixAloneChangesNothing) {
  ps2::horplus_fsfix = true;
  const auto [first, second] = sprite({100, 10, 50, 20, 0, 0, 8, 8});
  EXPECT_EQ(first, sprite_xyz(16 * 100 + 0x6C00, 10));
  EXPECT_EQ(second, sprite_xyz(16 * 150 + 0x6C00, 30));
}

// With both flags a quad is exempt only when x <= 0 and x + w > 639.
TEST_F(Horplus, TheFsfixExemptionAtItsBoundaries) {
  ps2::horplus = true;
  ps2::horplus_fsfix = true;
  struct Case {
    i32 x, w;
    bool widened;
  } cases[] = {{0, 639, true},     {0, 640, false},  {1, 0x7FFFFFF, true},       {1, 2000, true},
               {-8, 600, true},    {-8, 700, false}, {-8, 647, true},            {-8, 648, false},
               {static_cast<i32>(0x80000000), -1, false}};  // x + w wraps to 0x7FFFFFFF
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " w " << k.w);
    const auto [first, second] = sprite({k.x, 0, k.w, 4, 0, 0, 8, 8});
    const u32 x1 = static_cast<u32>(k.x) * 16 + 0x6C00, x2 = (static_cast<u32>(k.x) + static_cast<u32>(k.w)) * 16 + 0x6C00;
    EXPECT_EQ(first, sprite_xyz(k.widened ? widened(x1) : x1, 0));
    EXPECT_EQ(second, sprite_xyz(k.widened ? widened(x2) : x2, 4));
  }
}

// The rule over a table of x: X = 16x + 0x6C00 from 0 through values whose
// 3X - 0x18000 is negative or overflows 32 bits.
TEST_F(Horplus, TheRuleAgainstTheHost) {
  ps2::horplus = true;
  const i32 xs[] = {320, 0, -1728, -2000, 1, 639, 640, 1000, 0x2AAAAAA, 0x3000000, -0x8000000, 0x7FFF000, -1};
  for (i32 x : xs) {
    SCOPED_TRACE(x);
    const auto [first, second] = sprite({x, 2, 0, 0, 0, 0, 8, 8});
    const u32 packed = static_cast<u32>(x) * 16 + 0x6C00;
    EXPECT_EQ(first, sprite_xyz(widened(packed), 2));
    EXPECT_EQ(second, first) << "w = 0: the same X";
  }
  EXPECT_EQ(widened(0x8000), 0x8000u) << "column 320 stays";
}

TEST_F(Horplus, ThePlainStripIsNeverWidened) {
  set_quad({-8, 0, 600, 10, 0, 0, 8, 8});
  run(kStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
  const std::vector<u64> plain = words(kPacket, 14);
  for (bool fsfix : {false, true}) {
    SetUp();
    ps2::horplus = true;
    ps2::horplus_fsfix = fsfix;
    set_quad({-8, 0, 600, 10, 0, 0, 8, 8});
    run(kStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
    EXPECT_EQ(words(kPacket, 14), plain);
  }
}

TEST_F(Horplus, TheVertexAlphaStripWidensEachSideOnce) {
  ps2::horplus = true;
  set_quad({10, 20, 30, 40, 0, 0, 8, 8});
  const harness::Outcome o = run(kAlphaStrip, [](EeContext& c) { c.gpr[a0].lo = 1; });
  const u64 left = widened(16 * 10 + 0x6C00), right = widened(16 * 40 + 0x6C00);
  const u64 top = static_cast<u64>(16 * 20 + 0x7200) << 16, bottom = static_cast<u64>(16 * 60 + 0x7200) << 16;
  EXPECT_EQ(word(kPacket, 48), left | top);
  EXPECT_EQ(word(kPacket, 72), right | top);
  EXPECT_EQ(word(kPacket, 96), left | bottom);
  EXPECT_EQ(word(kPacket, 120), right | bottom);
  EXPECT_EQ(o.cycles, 5u + 110 + 8 + 4);

  // With both flags a full-width strip keeps its X, a narrower one is widened.
  SetUp();
  ps2::horplus = true;
  ps2::horplus_fsfix = true;
  set_quad({0, 0, 640, 448, 0, 0, 8, 8});
  run(kAlphaStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
  EXPECT_EQ(word(kPacket, 48) & 0xFFFF, 0x6C00u);
  EXPECT_EQ(word(kPacket, 72) & 0xFFFF, 0x9400u);
  SetUp();
  ps2::horplus = true;
  ps2::horplus_fsfix = true;
  set_quad({0, 0, 639, 448, 0, 0, 8, 8});
  run(kAlphaStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
  EXPECT_EQ(word(kPacket, 48) & 0xFFFF, widened(0x6C00));
  EXPECT_EQ(word(kPacket, 72) & 0xFFFF, widened(16 * 639 + 0x6C00));
}

}  // namespace
