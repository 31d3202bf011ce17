// Primitive set-up and draw-time hazards, without a device.
#include <cmath>
#include <limits>

#include "tests/gpu/gpu_batch_fixture.h"

namespace {

using namespace gpu_test;
using namespace ps2::gpu;

// One draw and what it must leave behind. The box holds inclusive pixel bounds, so a sprite from
// 10 to 20 expects 10..19. It is compared only when drawn is true, which is why dropped cases
// leave it empty.
struct GeomCase {
  const char* name;
  u64 prim;
  std::vector<Vertex> v;
  u32 scale;
  u64 scissor;
  bool drawn;
  GpuRect box;
};

class SetupGeometry : public BatchTest {};

// Each row pins one rounding or drop rule. A sprite from 10.5 to 20.5 starts at ceil(10.5) = 11
// and ends at ceil(20.5) - 1 = 20. The same half-pixel triangle starts at pixel 1 at scale 1 but
// at pixel 0 at scale 2, because a sample at 0.5 then exists inside pixel 0.
TEST_F(SetupGeometry, BoxesClippingAndDrops) {
  const u64 full = scissor_reg(0, 2047, 0, 2047);
  const std::vector<GeomCase> cases = {
      {"sprite on integers", 6, {vtx(10, 10), vtx(20, 20)}, 1, full, true, {10, 10, 19, 19}},
      {"sprite on halves", 6, {vtx(10.5f, 10.5f), vtx(20.5f, 20.5f)}, 1, full, true, {11, 11, 20, 20}},
      {"sprite reversed corners", 6, {vtx(20, 20), vtx(10, 10)}, 1, full, true, {10, 10, 19, 19}},
      {"sprite of zero width", 6, {vtx(10, 10), vtx(10, 20)}, 1, full, false, {}},
      {"point", 0, {vtx(7.75f, 3.5f)}, 1, full, true, {7, 3, 7, 3}},
      {"point outside scissor", 0, {vtx(7, 3)}, 1, scissor_reg(8, 100, 0, 100), false, {}},
      {"line one pixel wider", 1, {vtx(5, 5), vtx(10, 8)}, 1, full, true, {4, 4, 11, 9}},
      {"line clipped to scissor", 1, {vtx(5, 5), vtx(10, 8)}, 1, scissor_reg(5, 10, 5, 8), true, {5, 5, 10, 8}},
      {"triangle", 3, {vtx(0, 0), vtx(4, 0), vtx(0, 4)}, 1, full, true, {0, 0, 3, 3}},
      {"triangle at half, scale 1", 3, {vtx(0.5f, 0.5f), vtx(8, 0.5f), vtx(0.5f, 8)}, 1, full, true, {1, 1, 7, 7}},
      {"triangle at half, scale 2", 3, {vtx(0.5f, 0.5f), vtx(8, 0.5f), vtx(0.5f, 8)}, 2, full, true, {0, 0, 7, 7}},
      {"triangle two equal vertices", 3, {vtx(1, 1), vtx(1, 1), vtx(9, 5)}, 1, full, false, {}},
      {"triangle collinear", 4, {vtx(0, 0), vtx(2, 2), vtx(4, 4)}, 1, full, false, {}},
      {"triangle clipped away", 5, {vtx(0, 0), vtx(4, 0), vtx(0, 4)}, 1, scissor_reg(10, 20, 10, 20), false, {}},
      {"box capped at 2047", 6, {vtx(2040, 2040), vtx(4000, 4000)}, 1, full, true, {2040, 2040, 2047, 2047}},
      {"type 7 draws nothing", 7, {vtx(0, 0), vtx(4, 0), vtx(0, 4)}, 1, full, false, {}},
  };
  for (const GeomCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting over for each case keeps record 0 and the primitive count tied to that case, and
    // makes its draw build a setup from the scissor written below. Within a running batch that
    // write would need bump() to be noticed.
    reset(c.scale);
    regs.ctx[0].scissor = c.scissor;
    draw(c.prim, c.v);
    // This has to be fatal: the box of record 0 may be read only once a record is known to exist.
    ASSERT_EQ(prims(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const GpuRect b = box(0);
    EXPECT_EQ(b.x0, c.box.x0);
    EXPECT_EQ(b.y0, c.box.y0);
    EXPECT_EQ(b.x1, c.box.x1);
    EXPECT_EQ(b.y1, c.box.y1);
  }
}

// The position is (1592 - 1600) / 16 = -0.5 pixel. Truncation gives pixel 0, where floor would
// give -1, so this separates the two roundings on the one side of zero where they differ.
TEST_F(SetupGeometry, PointTruncatesTowardZeroAfterOffset) {
  // 100 pixels of offset; the vertex sits half a pixel to the left of it.
  regs.ctx[0].xyoffset = u64{1600} | u64{1600} << 32;
  Vertex v{};
  v.x = 1600 - 8;
  v.y = 1600 - 8;
  draw(0, {v});
  ASSERT_EQ(prims(), 1u);
  // For a point, words 4 and 5 are compared as signed integers, unlike the sprite's, which hold
  // floats.
  EXPECT_EQ(static_cast<i32>(rec(0)[4]), 0);
  EXPECT_EQ(static_cast<i32>(rec(0)[5]), 0);
  EXPECT_EQ(box(0).x0, 0);
  EXPECT_EQ(box(0).y1, 0);
}

// Checks which vertex feeds each word of the packed record, as the layout depends on the kind in
// word 1. The five draws use different PRIM words but the same target, so they stay in one batch
// and keep draw order as record index.
TEST_F(SetupGeometry, RecordWordsByKind) {
  // Triangle, flat: vertex 2's colour everywhere; z differences signed.
  draw(3, {vtx(0, 0, 0x11, 0xFFFFFFFF), vtx(8, 0, 0x22, 0), vtx(0, 8, 0x33, 5)});
  // Gouraud: own colours.
  draw(3 | kIIP, {vtx(0, 0, 0x11), vtx(8, 0, 0x22), vtx(0, 8, 0x33)});
  // Lines: flat takes vertex 1's colour, Gouraud vertex 0's.
  draw(1, {vtx(0, 0, 0x44, 10), vtx(6, 2, 0x55, 4)});
  draw(1 | kIIP, {vtx(0, 0, 0x44), vtx(6, 2, 0x55)});
  // Sprite: depth of vertex 1, size as a difference.
  draw(6, {vtx(2, 3, 0x66, 1), vtx(12, 8, 0x77, 9)});
  // The indices 0 to 4 used below rely on all five records still being in the batch.
  ASSERT_EQ(prims(), 5u);

  const u32* t = rec(0);
  EXPECT_EQ(t[1], kKindTriangle);
  EXPECT_EQ(t[12], 0x33u);
  EXPECT_EQ(t[13], 0x33u);
  EXPECT_EQ(t[14], 0x33u);
  // Word 10 is the reciprocal of twice the area: the edges (8,0) and (0,8) give 8 * 8 - 0 * 0 =
  // 64.
  EXPECT_EQ(f32(t[10]), 1.0f / 64.0f);
  EXPECT_EQ(t[24], 0xFFFFFFFFu);
  // Unsigned subtraction would wrap 0 - 0xFFFFFFFF to 1, so the difference must be taken in a
  // wider or signed form. As floats both expected values round to -4294967296; this checks sign
  // and magnitude, not the last digits.
  EXPECT_EQ(f32(t[25]), -4294967295.0f);
  EXPECT_EQ(f32(t[26]), -4294967290.0f);
  const u32* g = rec(1);
  EXPECT_EQ(g[12], 0x11u);
  EXPECT_EQ(g[13], 0x22u);
  EXPECT_EQ(g[14], 0x33u);

  const u32* lf = rec(2);
  EXPECT_EQ(lf[1], kKindLine);
  EXPECT_EQ(lf[12], 0x55u);
  EXPECT_EQ(lf[13], 0x55u);
  // Word 8 is the line's length along its major axis, max(|6|, |2|) = 6. Depth is kept as a start
  // value and a difference, 4 - 10 = -6.
  EXPECT_EQ(static_cast<i32>(lf[8]), 6);
  EXPECT_EQ(lf[24], 10u);
  EXPECT_EQ(f32(lf[25]), -6.0f);
  EXPECT_EQ(rec(3)[12], 0x44u);

  const u32* s = rec(4);
  EXPECT_EQ(s[1], kKindSprite);
  EXPECT_EQ(f32(s[4]), 2.0f);
  EXPECT_EQ(f32(s[5]), 3.0f);
  EXPECT_EQ(f32(s[6]), 10.0f);
  EXPECT_EQ(f32(s[7]), 5.0f);
  // Both colours are stored as given even though kIIP is clear, whereas the flat line above has a
  // single colour copied into both words.
  EXPECT_EQ(s[12], 0x66u);
  EXPECT_EQ(s[13], 0x77u);
  EXPECT_EQ(s[24], 9u);
}

// UV coordinates stay in sixteenths of a texel and are not scaled by the texture size: 1.5 becomes
// 24 and 9 becomes 144. Word 17 is 1.0, so the second vertex's coordinates begin at word 18.
TEST_F(SetupGeometry, UvModeStoresRawCoordinates) {
  regs.ctx[0].tex0 = tex0_reg(0x2000, 4, 0, 6, 6);
  draw(6 | kTME | kFST, {uv(vtx(0, 0), 1.5f, 2.0f), uv(vtx(8, 8), 9.0f, 10.0f)});
  ASSERT_EQ(prims(), 1u);
  EXPECT_EQ(f32(rec(0)[15]), 24.0f);
  EXPECT_EQ(f32(rec(0)[16]), 32.0f);
  EXPECT_EQ(f32(rec(0)[17]), 1.0f);
  EXPECT_EQ(f32(rec(0)[18]), 144.0f);
}

// Three positions as x, y pairs and the expected edge mask. Bit k stands for the edge opposite
// vertex k.
struct EdgeCase {
  const char* name;
  float p[6];
  u32 bits;
};

// For (0,0), (4,0), (0,4) the edge opposite vertex 1 is a left edge and sets bit 1, the horizontal
// one opposite vertex 2 is a top edge and sets bit 2, and the diagonal sets nothing, giving 0b110.
// The clockwise row expects the same kind of result, so winding must be normalised before the
// edges are classified.
TEST_F(SetupGeometry, EdgeBitsFollowTopLeftRule) {
  const std::vector<EdgeCase> cases = {
      {"counter-clockwise right angle", {0, 0, 4, 0, 0, 4}, 0b110},
      {"clockwise right angle", {0, 0, 0, 4, 4, 0}, 0b110},
      {"flat bottom", {0, 0, 4, 4, 0, 4}, 0b010},
      {"other half of the square", {4, 0, 4, 4, 0, 4}, 0b010},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    draw(3, {vtx(c.p[0], c.p[1]), vtx(c.p[2], c.p[3]), vtx(c.p[4], c.p[5])});
    ASSERT_EQ(prims(), 1u);
    EXPECT_EQ(rec(0)[27], c.bits);
  }
}

TEST_F(SetupGeometry, SharedEdgeBelongsToExactlyOneTriangle) {
  // (4,0)-(0,4) is opposite vertex 0 in the first and vertex 1 in the second.
  draw(3, {vtx(0, 0), vtx(4, 0), vtx(0, 4)});
  draw(3, {vtx(4, 0), vtx(4, 4), vtx(0, 4)});
  ASSERT_EQ(prims(), 2u);
  // The masks differ because the shared diagonal has a different index in each triangle: bit 0 in
  // the first, bit 1 in the second.
  const bool first = rec(0)[27] & 1, second = rec(1)[27] & 2;
  // Two set bits would paint pixels on the diagonal twice, and two clear bits would leave a gap,
  // so the bits have to differ.
  EXPECT_NE(first, second);
}

// Boxes and edge bits as the float rule states them, evaluated directly on
// the positions (pixels after the offset). Set-up works on the 12.4
// positions; every grid phase near pixel and sample boundaries must agree.
struct FloatRule {
  static i32 toi(float v) { return static_cast<i32>(v); }
  // Returns the box before scissoring, with inclusive bounds, so an empty shape shows up as a
  // maximum below its minimum. A zero-width sprite at 10 gives 10..9. Only the triangle branch
  // depends on the scale.
  static GpuRect box(u32 kind, const float* x, const float* y, u32 scale) {
    const float fs = static_cast<float>(scale);
    // The third vertex counts for triangles alone. For other kinds x[1] is repeated, as the caller
    // fills all three entries with random positions and the unused ones must not widen the box.
    const float mnx = std::fmin(std::fmin(x[0], x[1]), kind == 3 ? x[2] : x[1]);
    const float mny = std::fmin(std::fmin(y[0], y[1]), kind == 3 ? y[2] : y[1]);
    const float mxx = std::fmax(std::fmax(x[0], x[1]), kind == 3 ? x[2] : x[1]);
    const float mxy = std::fmax(std::fmax(y[0], y[1]), kind == 3 ? y[2] : y[1]);
    switch (kind) {
      case 0: return {toi(std::trunc(x[0])), toi(std::trunc(y[0])), toi(std::trunc(x[0])), toi(std::trunc(y[0]))};
      // A line is widened by one pixel on each side: from 5 to 10 the box runs 4..11.
      case 1: return {toi(std::floor(mnx)) - 1, toi(std::floor(mny)) - 1, toi(std::ceil(mxx)) + 1, toi(std::ceil(mxy)) + 1};
      case 2: return {toi(std::ceil(mnx)), toi(std::ceil(mny)), toi(std::ceil(mxx)) - 1, toi(std::ceil(mxy)) - 1};
      default:
        // Finds the first sample at or after the minimum, then the pixel holding it. For 0.5 at
        // scale 2 that is ceil(1.0) / 2 = 0.5, so pixel 0; at scale 1 it is ceil(0.5) = 1, so
        // pixel 1.
        return {toi(std::floor(std::ceil(mnx * fs) / fs)), toi(std::floor(std::ceil(mny * fs) / fs)),
                toi(std::ceil(mxx)) - 1, toi(std::ceil(mxy)) - 1};
    }
  }
  // Expects a triangle of non-zero area; with zero area the sign, and so the bits, would mean
  // nothing. The test calls it just for triangles that were drawn.
  static u32 edges(const float* x, const float* y) {
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    // Multiplying the deltas by the sign of the area makes both windings give the same answer for
    // the same geometric edge.
    const float sg = area > 0.0f ? 1.0f : -1.0f;
    // Edge k runs between the two vertices other than k, in cyclic order. This must match the bit
    // numbering of record word 27.
    const u32 ea[3] = {1, 2, 0}, eb[3] = {2, 0, 1};
    u32 bits = 0;
    for (u32 k = 0; k < 3; ++k) {
      const float dy = sg * (y[ea[k]] - y[eb[k]]), dx = sg * (x[eb[k]] - x[ea[k]]);
      // A positive dy marks a left edge. A horizontal edge has dy equal to 0 and counts as a top
      // edge only if dx is positive, so the bottom edge of a flat-bottomed triangle stays clear.
      if (dy > 0.0f || (dy == 0.0f && dx > 0.0f)) bits |= 1u << k;
    }
    return bits;
  }
};

// Draws 1500 pseudo-random primitives per kind and scale and compares drop decision, box, line
// length and edge bits with the float model. Positions are built directly in sixteenths so that
// each subpixel phase can occur.
TEST_F(SetupGeometry, BoxesAndEdgesFollowTheFloatRuleOnEverySubpixelPhase) {
  // Kind: 0 point, 1 line, 2 sprite, 3 triangle; their PRIM types.
  const u64 types[4] = {0, 1, 6, 3};
  // Smaller than the range of positions, which is -7 to 42.9375 in x and -7 to 32.9375 in y, so
  // clipping can happen on all four sides.
  const u32 scissor_x0 = 3, scissor_x1 = 40, scissor_y0 = 2, scissor_y1 = 30;
  u32 seed = 12345;
  // A linear congruential generator with a fixed seed, so a failing iteration can be reproduced.
  // Unsigned overflow wraps by definition, and the lowest bits are shifted out because they repeat
  // with short periods.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  u32 checked = 0;
  for (u32 scale = 1; scale <= 3; ++scale) {
    for (u32 kind = 0; kind < 4; ++kind) {
      for (u32 iter = 0; iter < 1500; ++iter) {
        reset(scale);
        // Offset 10 pixels: positions from 7 pixels left of the origin on.
        regs.ctx[0].xyoffset = u64{160} | u64{160} << 32;
        regs.ctx[0].scissor = scissor_reg(scissor_x0, scissor_x1, scissor_y0, scissor_y1);
        Vertex v[3];
        float x[3], y[3];
        for (u32 i = 0; i < 3; ++i) {
          v[i] = Vertex{};
          v[i].x = 48 + next() % 800;  // 12.4: any phase
          v[i].y = 48 + next() % 640;
          v[i].q = std::bit_cast<u32>(1.0f);
          // Signed arithmetic keeps positions left of the offset negative: 48 - 160 = -112, or -7
          // pixels. Sixteenths of this size are exact in float, so the model adds no rounding of
          // its own.
          x[i] = static_cast<float>(static_cast<i32>(v[i].x) - 160) / 16.0f;
          y[i] = static_cast<float>(static_cast<i32>(v[i].y) - 160) / 16.0f;
        }
        regs.prim = types[kind];
        // Calls the set-up directly with the raw vertices. The count has to fit the PRIM type,
        // since all three entries are filled whatever the kind.
        gpu_draw_prim(regs, v, kind == 3 ? 3 : kind == 0 ? 1 : 2);

        GpuRect e = FloatRule::box(kind, x, y, scale);
        bool drawn = true;
        if (kind == 0) {
          drawn = e.x0 >= static_cast<i32>(scissor_x0) && e.x0 <= static_cast<i32>(scissor_x1) &&
                  e.y0 >= static_cast<i32>(scissor_y0) && e.y0 <= static_cast<i32>(scissor_y1);
        } else if (kind == 3) {
          // Comparing with exactly zero is valid here: in sixteenths the differences stay below
          // 800, so the products and their difference fit a float's 24-bit mantissa without
          // rounding.
          drawn = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]) != 0.0f;
        }
        // Clipping may turn the box inside out. A shape wholly left of the scissor ends with x1
        // below x0, and the next check treats it as dropped.
        e = {std::max(e.x0, static_cast<i32>(scissor_x0)), std::max(e.y0, static_cast<i32>(scissor_y0)),
             std::min(e.x1, static_cast<i32>(scissor_x1)), std::min(e.y1, static_cast<i32>(scissor_y1))};
        drawn = drawn && e.x0 <= e.x1 && e.y0 <= e.y1;
        SCOPED_TRACE(testing::Message() << "scale " << scale << " kind " << kind << " iter " << iter);
        ASSERT_EQ(prims(), drawn ? 1u : 0u);
        if (!drawn) continue;
        const GpuRect b = box(0);
        ASSERT_EQ(b.x0, e.x0);
        ASSERT_EQ(b.y0, e.y0);
        ASSERT_EQ(b.x1, e.x1);
        ASSERT_EQ(b.y1, e.y1);
        if (kind == 1) {
          // The length comes from the unclipped endpoints, so it does not shrink when the scissor
          // cuts the box.
          ASSERT_EQ(rec(0)[8], static_cast<u32>(std::trunc(std::fmax(std::fabs(x[1] - x[0]), std::fabs(y[1] - y[0])))));
        }
        if (kind == 3) {
          ASSERT_EQ(rec(0)[27], FloatRule::edges(x, y));
        }
        ++checked;
      }
    }
  }
  // Guards against a run in which nearly everything is dropped and the comparisons above are
  // skipped. There are 3 * 4 * 1500 = 18000 attempts.
  EXPECT_GT(checked, 10000u);
}

class SetupState : public BatchTest {};

// Gives nearly every field a distinct value, so a wrong shift or swapped field shows up in the
// packed words. Bit 9 of PRIM selects context 1, which is why the context registers are written
// there.
TEST_F(SetupState, SetupWordsFromRegisters) {
  Context& c = regs.ctx[1];
  c.frame = frame_reg(0x10, 10, 0x02, 0x12345678);
  c.zbuf = zbuf_reg(0x40, 1, true);
  c.test = 1 | 5 << 1 | 0x7F << 4 | 2 << 12 | 1 << 14 | 1 << 15 | 1 << 16 | 3 << 17;
  c.alpha = 0xE4 | u64{0x55} << 32;
  c.tex0 = tex0_reg(0x1234, 7, 0x14, 11, 3) | u64{1} << 34 | u64{2} << 35 | u64{0xA} << 51 | u64{0x1F} << 56;
  c.tex1 = 1 << 5;
  c.clamp = clamp_reg(2, 3, 5, 600, 7, 900);
  c.scissor = scissor_reg(1, 600, 2, 400);
  c.fba = 1;
  regs.texa = 0x12 | 1 << 15 | u64{0x34} << 32;
  regs.fogcol = 0xABCDEF;
  regs.scanmsk = 3;
  regs.colclamp = 1;
  regs.pabe = 1;
  // The CLUT slot comes from device state and not from a register, yet it is part of the setup.
  dev().clut_slot = 77;
  draw(6 | kTME | kFST | 1 << 9 | kIIP | 1 << 5 | 1 << 6, {vtx(10, 10), vtx(20, 20)});
  ASSERT_EQ(prims(), 1u);
  ASSERT_EQ(batch().setups.size(), size_t{kSetupWords});
  const u32* w = batch().setups.data();
  EXPECT_EQ(w[S_FLAGS], u32{F_IIP | F_TME | F_FGE | F_ABE | F_FST | F_ZMSK | F_ATE | F_DATE | F_DATM | F_ZTE |
                            F_PABE | F_COLCLAMP | F_FBA | F_TCC | F_BILINEAR | F_AEM});
  // Frame and depth bases are converted from pages to 256-byte blocks, 32 to a page: 0x10 becomes
  // 0x200 and, below, 0x40 becomes 0x800.
  EXPECT_EQ(w[S_FBP], 0x200u);
  EXPECT_EQ(w[S_FBW], 10u);
  EXPECT_EQ(w[S_FPSM], 0x02u);
  EXPECT_EQ(w[S_FBMSK], 0x12345678u);
  EXPECT_EQ(w[S_ZBP], 0x800u);
  // ZBUF carries just the low digit of the format, so 1 is stored as 0x31, in the same numbering
  // as texture formats.
  EXPECT_EQ(w[S_ZPSM], 0x31u);
  // Small mode fields share this word. The 0xE at bit 24 is the two wrap modes together, 2 | 3 <<
  // 2.
  EXPECT_EQ(w[S_MODES], 5u | 2u << 4 | 3u << 8 | 0xE4u << 12 | 2u << 20 | 0xEu << 24 | 3u << 28);
  EXPECT_EQ(w[S_AREF], 0x7Fu);
  EXPECT_EQ(w[S_FIX], 0x55u);
  EXPECT_EQ(w[S_SCAX], 1u | 600u << 16);
  EXPECT_EQ(w[S_SCAY], 2u | 400u << 16);
  EXPECT_EQ(w[S_TBP], 0x1234u);
  EXPECT_EQ(w[S_TBW], 7u);
  EXPECT_EQ(w[S_TPSM], 0x14u);
  EXPECT_EQ(w[S_TWTH], 10u | 3u << 8);  // 11 clamps to 10
  EXPECT_EQ(w[S_CPSM], 0xAu);
  EXPECT_EQ(w[S_CSA], 0x1Fu);
  EXPECT_EQ(w[S_MINMAXU], 5u | 600u << 16);
  EXPECT_EQ(w[S_MINMAXV], 7u | 900u << 16);
  EXPECT_EQ(w[S_TA], 0x12u | 0x34u << 8);
  EXPECT_EQ(w[S_FOGCOL], 0xABCDEFu);
  EXPECT_EQ(w[S_CLUT], 77u);
  EXPECT_EQ(w[S_ZMAX], 0xFFFFFFu);
  EXPECT_EQ(w[S_DEC], 0xFFFFFFFFu);
}

// The largest depth follows the bits of the format: 24 bits give 0xFFFFFF, and both 16-bit codes
// give 0xFFFF. Code 3 falls back to the full 32-bit range.
TEST_F(SetupState, ZmaxByZFormat) {
  const std::pair<u32, u32> cases[] = {{0, 0xFFFFFFFF}, {1, 0xFFFFFF}, {2, 0xFFFF}, {10, 0xFFFF}, {3, 0xFFFFFFFF}};
  for (auto [psm, zmax] : cases) {
    SCOPED_TRACE(psm);
    reset(1);
    regs.ctx[0].zbuf = zbuf_reg(0x100, psm, false);
    sprite(0, 0, 4, 4);
    ASSERT_EQ(prims(), 1u);
    EXPECT_EQ(batch().setups[S_ZMAX], zmax);
  }
}

// Rebuilding a setup is keyed on three values, so code that writes a register must also advance
// the generation or later draws keep the old words.
TEST_F(SetupState, ReuseOnlyWhileGenerationPrimAndClutSlotStay) {
  sprite(0, 0, 4, 4);
  // A register change without a new generation is not seen.
  regs.ctx[0].frame = frame_reg(0, 10, 0x00, 0xFF);
  sprite(4, 0, 8, 4);
  ASSERT_EQ(batch().setups.size(), size_t{kSetupWords});
  // The mask was already 0xFF in the register, but the second sprite still used the first setup.
  EXPECT_EQ(batch().setups[S_FBMSK], 0u);
  // New generation: rebuilt.
  bump();
  sprite(8, 0, 12, 4);
  ASSERT_EQ(batch().setups.size(), 2 * size_t{kSetupWords});
  EXPECT_EQ(batch().setups[kSetupWords + S_FBMSK], 0xFFu);
  // Another CLUT slot: rebuilt.
  dev().clut_slot = 3;
  sprite(12, 0, 16, 4);
  ASSERT_EQ(batch().setups.size(), 3 * size_t{kSetupWords});
  EXPECT_EQ(batch().setups[2 * kSetupWords + S_CLUT], 3u);
  // Another PRIM word: rebuilt.
  sprite(16, 0, 20, 4, kIIP);
  ASSERT_EQ(batch().setups.size(), 4 * size_t{kSetupWords});
  // Equal consecutive setups share a record even after a rebuild.
  bump();
  sprite(20, 0, 24, 4, kIIP);
  EXPECT_EQ(batch().setups.size(), 4 * size_t{kSetupWords});
  // Word 0 of a record is the index of its setup. The sixth sprite points at the fourth setup, so
  // a rebuild that yields equal words appends nothing.
  EXPECT_EQ(rec(5)[0], 3u);
}

// With PRMODECONT clear the type still comes from PRIM, so this is a line and not type 5, while
// shading and context come from PRMODE. Colour 0x44 shows Gouraud shading, and base 0x400 = 0x20 *
// 32 shows context 1.
TEST_F(SetupState, PrmodeSuppliesAttributesWhenPrmodecontClear) {
  regs.prmodecont = 0;
  regs.prmode = kIIP | 1 << 9 | 5;  // type bits are replaced by PRIM's
  regs.ctx[1].frame = frame_reg(0x20, 4, 0x00);
  regs.ctx[1].scissor = scissor_reg(0, 100, 0, 100);
  draw(1, {vtx(0, 0, 0x44), vtx(6, 2, 0x55)});
  ASSERT_EQ(prims(), 1u);
  EXPECT_EQ(rec(0)[1], kKindLine);
  EXPECT_EQ(rec(0)[12], 0x44u);
  EXPECT_EQ(batch().setups[S_FBP], 0x400u);
}

// Base, width and format of either buffer identify the target of a batch; the frame mask does not.
// The depth rows expect a flush even though depth writes are masked.
TEST_F(SetupState, TargetChangeFlushes) {
  struct Case {
    const char* name;
    u64 frame, zbuf;
    bool flush;
  };
  const Case cases[] = {
      {"same target", frame_reg(0, 10, 0), zbuf_reg(0x100, 0, true), false},
      {"frame base", frame_reg(1, 10, 0), zbuf_reg(0x100, 0, true), true},
      {"frame width", frame_reg(0, 8, 0), zbuf_reg(0x100, 0, true), true},
      {"frame format", frame_reg(0, 10, 2), zbuf_reg(0x100, 0, true), true},
      {"depth base", frame_reg(0, 10, 0), zbuf_reg(0x101, 0, true), true},
      {"depth format", frame_reg(0, 10, 0), zbuf_reg(0x100, 2, true), true},
      {"only the frame mask", frame_reg(0, 10, 0, 0xFF), zbuf_reg(0x100, 0, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    sprite(0, 0, 4, 4);
    regs.ctx[0].frame = c.frame;
    regs.ctx[0].zbuf = c.zbuf;
    bump();
    // Untextured and far from the first sprite, so a flush here can come only from the target
    // change.
    sprite(100, 100, 104, 104);
    EXPECT_EQ(raster_dispatches(), c.flush ? 1u : 0u);
    // The flush comes before the new primitive is added, so that primitive is left alone in the
    // next batch.
    EXPECT_EQ(prims(), c.flush ? 1u : 2u);
  }
}

// The primitive that fills the batch triggers the flush itself, so the batch is empty right after
// it and does not wait for the next draw.
TEST_F(SetupState, BatchFlushesAfterItsLastPrimitive) {
  for (u32 i = 0; i + 1 < kMaxBatchPrims; ++i) sprite(static_cast<float>(i % 512), 0, static_cast<float>(i % 512 + 1), 1);
  EXPECT_EQ(prims(), kMaxBatchPrims - 1);
  EXPECT_EQ(raster_dispatches(), 0u);
  sprite(0, 0, 1, 1);
  EXPECT_EQ(prims(), 0u);
  EXPECT_EQ(raster_dispatches(), 1u);
  // The key is reset along with the batch, so the following draw sets up its target afresh, and it
  // does so without dispatching an empty batch.
  EXPECT_EQ(batch().key, ~0ull);
  sprite(0, 0, 1, 1);
  EXPECT_EQ(prims(), 1u);
  EXPECT_EQ(raster_dispatches(), 1u);
}

TEST_F(SetupState, BatchFlagsAndTextureSpans) {
  regs.ctx[0].test = 1 << 16;
  regs.ctx[0].zbuf = zbuf_reg(0x100, 0, true);
  bump();
  sprite(0, 0, 4, 4);
  EXPECT_TRUE(batch().tests_z);
  EXPECT_FALSE(batch().writes_z);
  regs.ctx[0].tex0 = tex0_reg(0x3000, 1, 0, 6, 6);
  bump();
  // Written after bump() yet still seen, since registers are read when the next draw rebuilds its
  // setup and not when the generation advances.
  regs.ctx[0].zbuf = zbuf_reg(0x100, 0, false);
  // The depth mask is not part of the target key: same batch, now writing Z.
  sprite(10, 10, 20, 20, kTME);
  EXPECT_EQ(prims(), 2u);
  EXPECT_TRUE(batch().writes_z);
  ASSERT_EQ(batch().tex_spans.size(), 1u);
  EXPECT_EQ(batch().tex_spans[0].start, 0x3000u * 256);
  // A 64 x 64 texture in a 32-bit format covers two pages of 64 x 32 texels, each 8192 bytes. The
  // 32 x 32 texture below fits in the first page, so its span is already contained.
  EXPECT_EQ(batch().tex_spans[0].end, 0x3000u * 256 + 2 * 8192);
  // An equal span and a contained one are not appended again.
  sprite(30, 30, 40, 40, kTME);
  regs.ctx[0].tex0 = tex0_reg(0x3000, 1, 0, 5, 5);
  bump();
  sprite(50, 50, 60, 60, kTME);
  EXPECT_EQ(batch().tex_spans.size(), 1u);
}

// --- page spans and texel bounds -------------------------------------------

TEST(GpuPageSpan, FromBaseToTheFarCornersPage) {
  // The expected end is counted in 8192-byte pages, as row * width + column + 1. For ct32 at (0,
  // 32) with width 10 that is 1 * 10 + 0 + 1 = 11.
  struct Case {
    const char* name;
    u32 bp, bw, psm;
    i32 x1, y1;
    u64 end_pages;
  };
  const Case cases[] = {
      {"ct32 first page", 0, 10, 0x00, 63, 31, 1},
      {"ct32 second row", 0, 10, 0x00, 0, 32, 11},
      {"ct16 page is 64 high", 0, 10, 0x02, 63, 63, 1},
      {"t8 page is 128 wide", 0, 10, 0x13, 127, 63, 1},
      {"t4 page is 128 high", 0, 10, 0x14, 127, 127, 1},
      {"z16s is 16-bit", 0, 10, 0x3A, 63, 63, 1},
      {"unknown code as ct32", 0, 10, 0x3F, 63, 63, 11},
      {"width 0 gives one page per row", 0, 0, 0x00, 0, 64, 3},
      {"negative corner as 0", 0, 10, 0x00, -5, -5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Non-zero starting values make sure that a result of 0 was really written.
    u64 s = 1, e = 1;
    gpu_page_span(s, e, c.bp, c.bw, c.psm, 10, 10, c.x1, c.y1);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, c.end_pages * 8192);
  }
  u64 s, e;
  gpu_page_span(s, e, 0x100, 10, 0, 100, 40, 100, 40);
  EXPECT_EQ(s, 0x100u * 256);
  // Texel (100, 40) lies in row 1, column 1, so the end is 10 + 1 + 1 = 12 pages. The start stays
  // at the base although the near corner is further in, which makes the span wider than the texels
  // need.
  EXPECT_EQ(e, 0x100u * 256 + 12 * 8192);
}

class TexelBounds : public BatchTest {};

// Bounds are widened by one texel each way: u from 8 to 16 gives 7..17. With repeat, a widened
// range that leaves the texture wraps, so that axis becomes 0..63; with clamp it is cut to the
// limits.
TEST_F(TexelBounds, PerWrapMode) {
  struct Case {
    const char* name;
    u64 clamp;
    std::vector<Vertex> v;
    u32 type;
    bool uv_mode;
    bool ok;
    GpuRect r;
  };
  // All vertices share this position, so the expected bounds depend on texture coordinates alone.
  const Vertex o = vtx(0, 0);
  // For the stq triangle s is 0.25 / 1, 0.5 / 2 and 0.25 / 1, all texel 16, hence 15..17. The
  // sprite divides both corners by the last q; using the first corner's own q of 4 would give 4 in
  // place of 16.
  const std::vector<Case> cases = {
      {"repeat inside", clamp_reg(0, 0), {uv(o, 8, 8), uv(o, 16, 20)}, 6, true, true, {7, 7, 17, 21}},
      {"repeat touching the near edge", clamp_reg(0, 0), {uv(o, 0, 8), uv(o, 16, 20)}, 6, true, true, {0, 7, 63, 21}},
      {"repeat touching the far edge", clamp_reg(0, 0), {uv(o, 8, 8), uv(o, 62.5f, 20)}, 6, true, true,
       {0, 7, 63, 21}},
      {"clamp", clamp_reg(1, 1), {uv(o, 0, 30), uv(o, 70, 40)}, 6, true, true, {0, 29, 63, 41}},
      {"region clamp", clamp_reg(2, 2, 10, 20, 5, 6), {uv(o, 0, 0), uv(o, 30, 30)}, 6, true, true, {10, 5, 20, 6}},
      {"region clamp max below min", clamp_reg(2, 0, 20, 10), {uv(o, 0, 8), uv(o, 30, 9)}, 6, true, true,
       {20, 7, 20, 10}},
      {"region repeat", clamp_reg(3, 0, 0x0F, 0x30), {uv(o, 0, 0), uv(o, 4, 4)}, 6, true, false, {}},
      {"region repeat vertical", clamp_reg(0, 3), {uv(o, 4, 4), uv(o, 8, 8)}, 6, true, false, {}},
      {"stq", clamp_reg(1, 1), {stq(o, 0.25f, 0.5f, 1.0f), stq(o, 0.5f, 0.5f, 2.0f), stq(o, 0.25f, 0.75f, 1.0f)},
       3, false, true, {15, 15, 17, 49}},
      {"stq sprite takes the last q", clamp_reg(1, 1), {stq(o, 0.25f, 0.25f, 4.0f), stq(o, 0.5f, 0.5f, 1.0f)}, 6,
       false, true, {15, 15, 33, 33}},
      {"q zero", clamp_reg(1, 1), {stq(o, 0.25f, 0.5f, 0.0f), stq(o, 0.5f, 0.5f, 1.0f), stq(o, 0, 0, 1)}, 3, false,
       false, {}},
      {"q negative", clamp_reg(1, 1), {stq(o, 0.25f, 0.5f, 1.0f), stq(o, 0.5f, 0.5f, -1.0f), stq(o, 0, 0, 1)}, 3,
       false, false, {}},
      {"q NaN", clamp_reg(1, 1),
       {stq(o, 0.25f, 0.5f, std::numeric_limits<float>::quiet_NaN()), stq(o, 0, 0, 1), stq(o, 0, 0, 1)}, 3, false,
       false, {}},
      {"s NaN", clamp_reg(1, 1),
       {stq(o, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0f), stq(o, 0, 0, 1), stq(o, 0, 0, 1)}, 3, false,
       false, {}},
      {"s infinite", clamp_reg(1, 1),
       {stq(o, std::numeric_limits<float>::infinity(), 0.5f, 1.0f), stq(o, 0, 0, 1), stq(o, 0, 0, 1)}, 3, false,
       false, {}},
      {"sprite first q not positive", clamp_reg(1, 1), {stq(o, 0.25f, 0.25f, 0.0f), stq(o, 0.5f, 0.5f, 1.0f)}, 6,
       false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    regs.ctx[0].tex0 = tex0_reg(0x2000, 1, 0, 6, 6);
    regs.ctx[0].clamp = c.clamp;
    // Must follow the register writes: the bounds function is handed no registers, so texture size
    // and wrap modes reach it through this setup.
    sprite(0, 0, 1, 1, kTME);  // builds the current setup
    GpuRect r{};
    // False means no bound can be given, as for region repeat on either axis, a q that is not
    // positive, or NaN and infinite coordinates. The rectangle is not read then.
    ASSERT_EQ(gpu_prim_texel_bounds(c.v.data(), static_cast<u32>(c.v.size()), c.type, c.uv_mode, r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.x0, c.r.x0);
    EXPECT_EQ(r.y0, c.r.y0);
    EXPECT_EQ(r.x1, c.r.x1);
    EXPECT_EQ(r.y1, c.r.y1);
  }
}

// --- texture hazards --------------------------------------------------------

class TextureHazard : public BatchTest {};

TEST_F(TextureHazard, SelfReadAndLayouts) {
  struct Case {
    const char* name;
    u64 tex0;
    u64 clamp;
    bool texflush;
    GpuRect first;           // untextured box drawn first
    float u0, v0, u1, v1;    // texel range read by the textured sprite
    bool flush;
  };
  const u64 same = tex0_reg(0, 10, 0x00, 6, 6);
  const u64 big = tex0_reg(0, 10, 0x00, 7, 7);
  const std::vector<Case> cases = {
      {"small self-read passes", same, clamp_reg(1, 1), false, {0, 0, 32, 32}, 0, 0, 32, 32, false},
      {"small self-read through ct24 passes", tex0_reg(0, 10, 0x01, 6, 6), clamp_reg(1, 1), false, {0, 0, 32, 32},
       0, 0, 32, 32, false},
      {"after texflush meeting a box", same, clamp_reg(1, 1), true, {0, 0, 32, 32}, 0, 0, 32, 32, true},
      {"after texflush away from boxes", same, clamp_reg(1, 1), true, {40, 40, 60, 60}, 0, 0, 16, 16, false},
      {"large read meeting a box", big, clamp_reg(1, 1), false, {0, 0, 32, 32}, 0, 0, 100, 100, true},
      {"large read away from boxes", big, clamp_reg(1, 1), false, {110, 110, 120, 120}, 0, 0, 100, 100, false},
      {"region repeat always flushes", same, clamp_reg(3, 3, 0x0F, 0x30), false, {40, 40, 60, 60}, 0, 0, 4, 4,
       true},
      {"other layout inside the frame span", tex0_reg(0, 4, 0x02, 6, 6), clamp_reg(1, 1), false, {0, 0, 32, 32},
       0, 0, 8, 8, true},
      {"other layout outside the frame span", tex0_reg(0x2000, 4, 0x02, 6, 6), clamp_reg(1, 1), false,
       {0, 0, 32, 32}, 0, 0, 8, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    // The corners are passed on as exclusive sprite coordinates here, so {0, 0, 32, 32} covers
    // pixels 0..31.
    sprite(static_cast<float>(c.first.x0), static_cast<float>(c.first.y0), static_cast<float>(c.first.x1),
           static_cast<float>(c.first.y1));
    // Counted after the first sprite, so the textured draw that follows has to see that sprite's
    // pixels even for a small self-read.
    if (c.texflush) ++dev().texflush_count;
    regs.ctx[0].tex0 = c.tex0;
    regs.ctx[0].clamp = c.clamp;
    bump();
    // The destination lies clear of the first box and of the texels read, so the outcome depends
    // on what is read and not on where it is drawn.
    draw(6 | kTME | kFST, {uv(vtx(200, 200), c.u0, c.v0), uv(vtx(240, 240), c.u1, c.v1)});
    EXPECT_EQ(raster_dispatches(), c.flush ? 1u : 0u);
    EXPECT_EQ(prims(), c.flush ? 1u : 2u);
  }
}

TEST_F(TextureHazard, TextureBelowTheFrameReachesItOnlyByPageSpan) {
  // The frame starts at page 8; a 1024 x 1024 16-bit texture at 0 spans it,
  // but the texels read stay in page 0.
  regs.ctx[0].frame = frame_reg(8, 10, 0x00);
  bump();
  sprite(0, 0, 32, 32);
  regs.ctx[0].tex0 = tex0_reg(0, 16, 0x02, 10, 10);
  regs.ctx[0].clamp = clamp_reg(1, 1);
  bump();
  draw(6 | kTME | kFST, {uv(vtx(200, 200), 0, 0), uv(vtx(208, 208), 8, 8)});
  EXPECT_EQ(raster_dispatches(), 0u);
  // Reading far enough down reaches the frame's pages.
  draw(6 | kTME | kFST, {uv(vtx(200, 200), 0, 600), uv(vtx(208, 208), 8, 608)});
  // Rows near 600 fall in page row 600 / 64 = 9, or page 9 * 16 = 144. The span runs from the
  // texture base at page 0, so it crosses the frame at page 8.
  EXPECT_EQ(raster_dispatches(), 1u);
}

// Depth testing is on in both runs and only the mask differs. With writes masked the batch leaves
// the depth buffer unchanged, so reading it as a texture has nothing to wait for.
TEST_F(TextureHazard, DepthReadsFlushOnlyWhenTheBatchWritesDepth) {
  for (bool zmsk : {false, true}) {
    SCOPED_TRACE(zmsk);
    reset(1);
    regs.ctx[0].test = 1 << 16;
    regs.ctx[0].zbuf = zbuf_reg(0x100, 0, zmsk);
    bump();
    sprite(0, 0, 32, 32);
    // The texture is the depth buffer: block 0x100 * 32.
    regs.ctx[0].tex0 = tex0_reg(0x2000, 10, 0x30, 6, 6);
    regs.ctx[0].clamp = clamp_reg(1, 1);
    bump();
    draw(6 | kTME | kFST, {uv(vtx(200, 200), 0, 0), uv(vtx(208, 208), 8, 8)});
    EXPECT_EQ(raster_dispatches(), zmsk ? 0u : 1u);
  }
}

// Per-box tests are exact but grow with the batch, so past 64 boxes one union stands in for them.
// That can report overlaps that do not exist, which costs a flush, but it cannot miss a real one.
TEST_F(TextureHazard, OverlapTestUsesBoxesUpToSixtyFourThenTheUnion) {
  // Boxes at both ends of a row leave the middle clean until there are 65.
  sprite(0, 0, 4, 4);
  for (int i = 0; i < 63; ++i) sprite(500, 0, 504, 4);
  EXPECT_FALSE(gpu_rect_overlaps_dirty({200, 0, 210, 3}));
  EXPECT_TRUE(gpu_rect_overlaps_dirty({2, 2, 2, 2}));
  sprite(500, 0, 504, 4);
  EXPECT_EQ(prims(), 65u);
  EXPECT_TRUE(gpu_rect_overlaps_dirty({200, 0, 210, 3}));
  // The union spans x 0..503 but just rows 0..3, so a rectangle starting at row 5 is still clear
  // of it.
  EXPECT_FALSE(gpu_rect_overlaps_dirty({200, 5, 210, 9}));
}

// A texture shares the frame's layout if base, width and page arrangement agree; the format code
// itself may differ. The other base is 32 blocks, exactly one page further on.
TEST_F(TextureHazard, SameBufferLayout) {
  struct Case {
    const char* name;
    u64 tex0;
    bool same;
  };
  const Case cases[] = {
      {"same", tex0_reg(0, 10, 0x00, 6, 6), true},
      {"t8h shares the 32-bit page", tex0_reg(0, 10, 0x1B, 6, 6), true},
      {"t4hh shares the 32-bit page", tex0_reg(0, 10, 0x2C, 6, 6), true},
      {"16-bit", tex0_reg(0, 10, 0x02, 6, 6), false},
      {"other width", tex0_reg(0, 8, 0x00, 6, 6), false},
      {"other base", tex0_reg(32, 10, 0x00, 6, 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset(1);
    sprite(0, 0, 4, 4);
    regs.ctx[0].tex0 = c.tex0;
    regs.ctx[0].clamp = clamp_reg(1, 1);
    bump();
    // Far from the box so that nothing flushes.
    draw(6 | kTME | kFST, {uv(vtx(300, 300), 60, 60), uv(vtx(301, 301), 61, 61)});
    // Takes no arguments and answers for the state left by the latest draw, so the textured sprite
    // has to come first.
    EXPECT_EQ(gpu_same_buffer_layout(), c.same);
  }
}

}  // namespace
