// The textured quads of unit 0x3CC000 (with the harness probes), without
// the widening: the sprite's and the two strips' packets with their own
// packing (sign-extended in the sprite, zero-extended X and masked Y in the
// strips), and the six wrappers' stores into the quad record, their stack
// arguments and their jumps back to the packet routines. The display
// lists' routines are recording stubs; image records and page descriptors
// are fixtures.
#include <algorithm>

#include "tests/generated/003cc000/quad_test.h"

namespace {

using namespace quad_test;

constexpr u32 kSprite = 0x3CDAD0, kStrip = 0x3CDC10, kAlphaStrip = 0x3CE078;
constexpr u32 kAtXY = 0x3CE258, kAtXYBlend = 0x3CE2B8, kAtXYWH = 0x3CE318, kAtXYWHBlend = 0x3CE398;
constexpr u32 kWindowStrip = 0x3CE418, kWindowSprite = 0x3CE508, kQuadSetup = 0x3CD9F8;

class Quads : public Draw {
 protected:
  void globals(u64 prim_bits, u64 colour, u32 depth) {
    wr64(kPrimBits, prim_bits);
    wr64(kColour, colour);
    wr32(kDepth, depth);
  }
};

TEST_F(Quads, TheFullScreenSprite) {
  set_quad(kFullScreen);
  globals(0, 0x80808080, 0);
  const harness::Outcome o = run(kSprite, [](EeContext& c) { c.gpr[a0].lo = 0; });
  const std::vector<u64> want = {0x7400000000008001ull, 0x5353170, 0x316, 0x2000000654321ABCull, 0x80808080,
                                 0x80008, 0x72006C00, 0x1BF827F8, 0x8E009400};
  EXPECT_EQ(words(kPacket, 9), want);
  EXPECT_EQ(word(kPacket, 72), kUnwritten) << "the pad word";
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kOpen0);
  EXPECT_EQ(o.calls[1].target, kClose0);
  EXPECT_EQ(o.calls[1].a[0], kPacket + 0x50);
  EXPECT_EQ(o.cycles, 5u + 70 + 10 + 4);
}

// x = -1729 puts X below zero, y = -1825 puts Y below zero, u = -1 a
// negative UV half: the sprite sign-extends them, the plain strip
// zero-extends X and Y.
TEST_F(Quads, SignedAndUnsignedPacking) {
  set_quad({-1729, -1825, 1729, 1825, -1, 2, 3, 4});
  globals(0x40, 0x12345678, 0x12345);  // Z = 0x1234
  run(kSprite, [](EeContext& c) { c.gpr[a0].lo = 1; });
  EXPECT_EQ(word(kPacket, 16), 0x356u) << "PRIM with ABE";
  EXPECT_EQ(word(kPacket, 40), 0xFFFFFFFFFFFFFFF8ull) << "UV with u's sign";
  EXPECT_EQ(word(kPacket, 48), 0xFFFFFFFFFFFFFFF0ull) << "X and Y sign-extended";
  EXPECT_EQ(word(kPacket, 56), (0x58ull << 16) | 0x18);
  EXPECT_EQ(word(kPacket, 64), xyz(0x6C00, 0x7200, 0x1234));

  SetUp();
  set_quad({-1729, -1825, 1729, 1825, -1, 2, 3, 4});
  globals(0x40, 0x12345678, 0x12345);
  const harness::Outcome o = run(kStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
  EXPECT_EQ(word(kPacket, 0), 0xB400000000008001ull);
  EXPECT_EQ(word(kPacket, 8), 0x53535353170ull);
  EXPECT_EQ(word(kPacket, 16), 0x354u);
  EXPECT_EQ(word(kPacket, 40), 0xFFFFFFFFFFFFFFF8ull) << "UV left, top";
  EXPECT_EQ(word(kPacket, 48), 0x0000FFFFFFFFFFF0ull) << "left X 0xFFFFFFF0, top Y 0xFFFFFFF0 << 16";
  EXPECT_EQ(word(kPacket, 56), (0x28ull << 16) | 0x18) << "UV right, top: 16(u+tw)-8 = 0x18, v's 0x28";
  EXPECT_EQ(word(kPacket, 64), 0x0000FFFFFFF06C00ull) << "right X 0x6C00";
  EXPECT_EQ(word(kPacket, 72), (0x58ull << 16) | 0xFFFFFFF8ull | 0xFFFFFFFF00000000ull) << "UV left, bottom";
  EXPECT_EQ(word(kPacket, 80), 0x00001234FFFFFFF0ull) << "left X, bottom Y 0x7200 under it";
  EXPECT_EQ(word(kPacket, 88), (0x58ull << 16) | 0x18);
  EXPECT_EQ(word(kPacket, 96), xyz(0x6C00, 0x7200, 0x1234));
  EXPECT_EQ(word(kPacket, 104), kUnwritten);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].a[0], kPacket + 0x70);
  EXPECT_EQ(o.cycles, 5u + 93 + 10 + 4);
}

// A depth word with its top bit set: the sprite's Z is the word shifted
// arithmetically (0xF8001234 from 0x80012345). A right edge below zero: the
// strip's right X is zero-extended from 32 bits (0xFFFFB6C0 for -3000 + 100).
TEST_F(Quads, ADepthAndARightEdgeBelowZero) {
  set_quad({10, 20, 30, 40, 1, 2, 3, 4});
  globals(0, 0x80808080, 0x80012345);
  harness::Outcome o = run(kSprite, [](EeContext& c) { c.gpr[a0].lo = 0; });
  EXPECT_EQ(word(kPacket, 48), xyz(0x6CA0, 0x7340, 0xF8001234));
  EXPECT_EQ(word(kPacket, 64), xyz(0x6E80, 0x75C0, 0xF8001234));
  EXPECT_EQ(o.cycles, 5u + 70 + 10 + 4);

  SetUp();
  set_quad({-3000, 20, 100, 40, 1, 2, 3, 4});
  globals(0, 0x80808080, 0x12345);
  o = run(kStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
  // X's upper half is all ones, so Y ORed over it leaves the low words as X
  EXPECT_EQ(word(kPacket, 48), 0x00001234FFFFB080ull) << "left X 0xFFFFB080, top";
  EXPECT_EQ(word(kPacket, 64), 0x00001234FFFFB6C0ull) << "right X 0xFFFFB6C0, top";
  EXPECT_EQ(word(kPacket, 80), 0x00001234FFFFB080ull) << "left X, bottom";
  EXPECT_EQ(word(kPacket, 96), 0x00001234FFFFB6C0ull) << "right X, bottom";
  EXPECT_EQ(o.cycles, 5u + 93 + 10 + 4);
}

TEST_F(Quads, TheStripWithVertexAlphas) {
  // The second quad puts the left X and the top Y below zero: both are
  // zero-extended, Y then cut to the 28 bits above bit 20.
  // The third has every corner below zero and a negative depth, shifted
  // arithmetically into Z.
  const struct {
    Quad quad;
    u32 depth;
  } cases[] = {{{10, 20, 30, 40, 5, 6, 7, 8}, 0x100},
               {{-1729, -1825, 1729, 1825, 5, 6, 7, 8}, 0x100},
               {{-3000, -3100, 100, 200, 5, 6, 7, 8}, 0x80000100}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.quad.x);
    SetUp();
    Quad q = k.quad;
    q.alpha[0] = 0x10, q.alpha[1] = 0x20, q.alpha[2] = 0x30, q.alpha[3] = 0xFFFFFF80;  // the last one negative
    set_quad(q);
    globals(0xFFFF, 0x11111111, k.depth);  // the extra PRIM bits are not used here
    const harness::Outcome o = run(kAlphaStrip, [](EeContext& c) { c.gpr[a0].lo = 0; });
    const auto x_of = [](i32 x) { return u64{static_cast<u32>(16 * x + 0x6C00)}; };
    const auto y_of = [](i32 y) { return (u64{static_cast<u32>(16 * y + 0x7200)} << 16) & 0xFFFFFFF00000ull; };
    const u64 z = u64{static_cast<u32>(static_cast<i32>(k.depth) >> 4)} << 32;
    const u64 xl = x_of(q.x), xr = x_of(q.x + q.w), yt = y_of(q.y), yb = y_of(q.y + q.h);
    const u64 ul = 16 * 5 + 8, ur = 16 * 12 - 8, vt = (16 * 6 + 8) << 16, vb = (16 * 14 - 8) << 16;
    const std::vector<u64> want = {0xE400000000008001ull, 0x53153153153170ull, 0x35C, 0x2000000654321ABCull,
                                   0x10808080, ul | vt, xl | yt | z,
                                   0x20808080, ur | vt, xr | yt | z,
                                   0x30808080, ul | vb, xl | yb | z,
                                   0xFFFFFFFF80808080ull, ur | vb, xr | yb | z};
    EXPECT_EQ(words(kPacket, 16), want);
    if (q.x == -1729) {
      EXPECT_EQ(want[6], 0xFFFFFFFFFFF0ull) << "left X and top Y of the negative quad";
    }
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[1].a[0], kPacket + 0x80);
    EXPECT_EQ(o.cycles, 5u + 110 + 10 + 4);
  }
}

// The wrappers: image 7 on page 0x300000, palette 76 (wrapper_fixture); the
// quad record's stores follow 0x3CD9F8's in the stated order, then the packet
// routine runs.

// The record's addresses the wrapper itself stores after 0x3CD9F8 (its own 14 first).
std::vector<u32> wrapper_stores(const harness::Outcome& o) {
  std::vector<u32> a;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kQuad && s.addr < kQuad + 0x40) a.push_back(s.addr - kQuad);
  return std::vector<u32>(a.begin() + 14, a.end());
}

TEST_F(Quads, TheSpritesAtXYAndAtXYWH) {
  struct Case {
    u32 routine;
    u64 prim;
    bool size;
    std::vector<u32> order;
  } cases[] = {{kAtXY, 0x316, false, {0x0C, 0x08}},
               {kAtXYBlend, 0x356, false, {0x0C, 0x08}},
               {kAtXYWH, 0x316, true, {0x14, 0x08, 0x0C, 0x10}},
               {kAtXYWHBlend, 0x356, true, {0x14, 0x08, 0x0C, 0x10}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.routine);
    SetUp();
    wrapper_fixture();
    wr64(kPrimBits, 0x777);
    const harness::Outcome o = run(k.routine, [&](EeContext& c) {
      c.gpr[a0].lo = 9;  // list 1
      c.gpr[a1].lo = 7;
      c.gpr[a2].lo = 76;
      c.gpr[a3].lo = sx(0xFFFFFFF6);  // x = -10
      c.gpr[t0].lo = 33;
      c.gpr[t1].lo = 100;
      c.gpr[t2].lo = 50;
    });
    EXPECT_EQ(rd64(kPrimBits), k.prim - 0x316);
    const auto first = std::find_if(o.stores.begin(), o.stores.end(),
                                    [](const harness::Span& st) { return st.addr < kSp - 0x1000 || st.addr >= kSp; });
    ASSERT_NE(first, o.stores.end());
    EXPECT_EQ(first->addr, kPrimBits) << "the PRIM bits before the set-up";
    EXPECT_EQ(wrapper_stores(o), k.order);
    EXPECT_EQ(rd32(kQuad + 8), 0xFFFFFFF6u);
    EXPECT_EQ(rd32(kQuad + 12), 33u);
    EXPECT_EQ(rd32(kQuad + 16), k.size ? 100u : 0x80u);
    EXPECT_EQ(rd32(kQuad + 20), k.size ? 50u : 0x60u);
    EXPECT_EQ(word(kPacket, 16), k.prim);
    EXPECT_EQ(word(kPacket, 48), xyz(16 * 0xFFFFFFF6u + 0x6C00, 16 * 33 + 0x7200, 0));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kOpen1);
    EXPECT_EQ(o.calls[0].a[0], 9u);
    EXPECT_EQ(o.calls[1].target, kClose1);
  }
}

TEST_F(Quads, TheWindowedSpriteReadsItsStackSlotsAsWords) {
  wrapper_fixture();
  wr64(kSp + 0, 0xDEAD000000000003ull);  // dv
  wr64(kSp + 8, 0xDEAD000000000020ull);  // tw
  wr64(kSp + 16, 0xDEAD000000000010ull);  // th
  const harness::Outcome o = run(kWindowSprite, [](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = 7;
    c.gpr[a2].lo = 76;
    c.gpr[a3].lo = 100;
    c.gpr[t0].lo = 200;
    c.gpr[t1].lo = 64;
    c.gpr[t2].lo = 32;
    c.gpr[t3].lo = sx(0xFFFFFFFE);  // du = -2
  });
  EXPECT_EQ(wrapper_stores(o), (std::vector<u32>{0x24, 0x08, 0x0C, 0x10, 0x14, 0x20, 0x18, 0x1C}));
  EXPECT_EQ(rd32(kQuad + 0x18), 0x3Eu) << "u + du";
  EXPECT_EQ(rd32(kQuad + 0x1C), 0x2C3u) << "v + dv";
  EXPECT_EQ(rd32(kQuad + 0x20), 0x20u);
  EXPECT_EQ(rd32(kQuad + 0x24), 0x10u);
  EXPECT_EQ(rd64(kPrimBits), 0x40u);
  EXPECT_EQ(word(kPacket, 40), ((16ull * 0x2C3 + 8) << 16) | (16 * 0x3E + 8));
  EXPECT_EQ(word(kPacket, 56), ((16ull * (0x2C3 + 0x10) - 8) << 16) | (16 * (0x3E + 0x20) - 8));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kOpen0);
}

TEST_F(Quads, TheWindowedStripAlwaysDrawsOnListOne) {
  wrapper_fixture();
  wr32(image(0), 0x300000);
  wr32(image(0) + 4, 0x11);
  wr32(image(0) + 8, 0x22);
  const u64 slots[] = {0xDEAD000000000005ull, 0xDEAD000000000006ull,  // tw, th
                       0xDEAD000000000041ull, 0xDEAD000000000042ull, 0xDEAD000000000043ull, 0xDEAD000000000044ull};
  for (u32 k = 0; k < 6; ++k) wr64(kSp + 8 * k, slots[k]);
  wr64(kPrimBits, 0x5A5A);
  const harness::Outcome o = run(kWindowStrip, [](EeContext& c) {
    c.gpr[a0].lo = 0;  // image 0, not a path
    c.gpr[a1].lo = 76;
    c.gpr[a2].lo = 1;
    c.gpr[a3].lo = 2;
    c.gpr[t0].lo = 3;
    c.gpr[t1].lo = 4;
    c.gpr[t2].lo = 5;
    c.gpr[t3].lo = 6;
  });
  EXPECT_EQ(wrapper_stores(o), (std::vector<u32>{0x34, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x24, 0x28, 0x2C,
                                                 0x30, 0x20}));
  const u32 want[] = {1, 2, 3, 4, 0x16, 0x28, 5, 6, 0x41, 0x42, 0x43, 0x44};
  for (u32 k = 0; k < 12; ++k) EXPECT_EQ(rd32(kQuad + 8 + 4 * k), want[k]) << "word +" << 8 + 4 * k;
  EXPECT_EQ(rd64(kPrimBits), 0x5A5Au) << "not written";
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kOpen1);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[1].target, kClose1);
  EXPECT_EQ(word(kPacket, 32), 0x41808080u);
  EXPECT_EQ(word(kPacket, 104), 0x44808080u);
  EXPECT_EQ(word(kPacket, 56), 0x42808080u);
}

}  // namespace
