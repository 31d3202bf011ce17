/*
 * Tests the software rasteriser by drawing single primitives into local memory and reading the
 * result back. Raster and TexRaster compare pixels with values worked out by hand, while
 * WideMatchesSse2 draws random scenes twice from the same memory, once on the SSE2 form and once
 * on a wide one, and compares every byte. The chosen form and local memory are global: OnPath
 * restores the first, and the fixtures overwrite the second. Registers live in a Regs owned by the
 * fixture; tests set them before draw(), which itself writes only PRIM.
 */
#include "gs/sw_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gs/local_memory.h"
#include "gs/regs.h"
#include "runtime/cost.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gs;

// Sets a variable whose presence is what counts: empty where the system keeps
// empty variables (Windows removes them), else "1".
void set_flag(const char* name) {
  testsupport::set_env(name, "");
  if (!std::getenv(name)) testsupport::set_env(name, "1");
}


// Positions in PRIM, and in PRMODE when that supplies the flags. The primitive type takes bits 0
// to 2, so a flag can be ORed with a Type value.
constexpr u64 kIip = 1u << 3;
constexpr u64 kTme = 1u << 4;
constexpr u64 kFge = 1u << 5;
constexpr u64 kAbe = 1u << 6;
constexpr u64 kFst = 1u << 8;
constexpr u64 kCtxt = 1u << 9;

enum Type : u64 { kPoint = 0, kLine = 1, kLineStrip = 2, kTriangle = 3, kStrip = 4, kFan = 5, kSprite = 6 };

constexpr u32 kZbp = 1;     // Z buffer at page 1 (ZBUF counts pages)
// read_pixel and write_pixel count blocks of 256 bytes, while ZBUF counts pages of 8192, hence 32
// blocks to the page.
constexpr u32 kZblock = kZbp * 32;
constexpr u32 kTbp = 128;   // textures from page 4 on (block 128)

struct Pt {
  i32 x, y;
  bool operator==(const Pt&) const = default;
};

// Positions are unsigned 16-bit values in sixteenths of a pixel. The mask keeps the low 16 bits of
// a negative one: -2 becomes -32, stored as 0xFFE0. Q starts as 1.0 so that textured vertices
// without their own S, T and Q do not divide by zero.
Vertex vtx(double x, double y, u32 rgba = 0x80FFFFFF, u32 z = 0) {
  Vertex v{};
  v.x = static_cast<u32>(std::lround(x * 16)) & 0xFFFF;
  v.y = static_cast<u32>(std::lround(y * 16)) & 0xFFFF;
  v.z = z;
  v.rgba = rgba;
  v.q = std::bit_cast<u32>(1.0f);
  return v;
}

// UV coordinates are in sixteenths of a texel and are used when kFst is set; with_stq supplies the
// float coordinates used without it.
Vertex with_uv(Vertex v, double u, double t) {
  v.u = static_cast<u32>(std::lround(u * 16));
  v.v = static_cast<u32>(std::lround(t * 16));
  return v;
}

Vertex with_stq(Vertex v, float s, float t, float q) {
  v.s = std::bit_cast<u32>(s);
  v.t = std::bit_cast<u32>(t);
  v.q = std::bit_cast<u32>(q);
  return v;
}

// The selectors are two bits each and choose the operands of ((A - B) * C >> 7) + D. For A, B and
// D, 0 is the source colour, 1 the frame's and 2 zero; for C, 0 is source alpha, 1 frame alpha and
// 2 FIX.
u64 alpha_reg(u32 a, u32 b, u32 c, u32 d, u32 fix) {
  return a | (b << 2) | (c << 4) | (d << 6) | (static_cast<u64>(fix) << 32);
}

// The base is fixed at kTbp with a width of one unit, that is 64 texels. tw and th are exponents,
// so 4 means 16 texels. The default tfx 1 with tcc passes the texel through unchanged, which lets
// tests read texels straight from the frame.
u64 tex0(u32 psm, u32 tw, u32 th, u32 tfx = 1, bool tcc = true, u32 cpsm = 0, u32 csa = 0) {
  return kTbp | (1ull << 14) | (static_cast<u64>(psm) << 20) | (static_cast<u64>(tw) << 26) |
         (static_cast<u64>(th) << 30) | (static_cast<u64>(tcc) << 34) | (static_cast<u64>(tfx) << 35) |
         (static_cast<u64>(cpsm) << 51) | (static_cast<u64>(csa) << 56);
}

u64 texa(u32 ta0, bool aem, u32 ta1) {
  return ta0 | (static_cast<u64>(aem) << 15) | (static_cast<u64>(ta1) << 32);
}

// Each bound has 10 bits. MINV starts at bit 24 and so crosses the 32-bit limit, which is why it
// is widened before the shift.
u64 clamp_reg(u32 wms, u32 wmt, u32 minu, u32 maxu, u32 minv, u32 maxv) {
  return wms | (wmt << 2) | (minu << 4) | (static_cast<u64>(maxu) << 14) | (static_cast<u64>(minv) << 24) |
         (static_cast<u64>(maxv) << 34);
}

u64 test_reg(bool ate, u32 atst, u32 aref, u32 afail, bool date, u32 datm, bool zte, u32 ztst) {
  return static_cast<u64>(ate) | (atst << 1) | (aref << 4) | (afail << 12) | (static_cast<u64>(date) << 14) |
         (datm << 15) | (static_cast<u64>(zte) << 16) | (ztst << 17);
}

const char* path_name(SwPath p) {
  switch (p) {
    case SwPath::Sse2:
      return "Sse2";
    case SwPath::Avx2:
      return "Avx2";
    case SwPath::Avx512:
      return "Avx512";
  }
  return "?";
}

// gtest builds the test names from this, and it accepts only letters, digits and underscores
// there.
std::string path_param_name(const ::testing::TestParamInfo<SwPath>& i) { return path_name(i.param); }

// Selects a form of the rasteriser for one test (skipped where the host
// cannot run it) and puts the previous one back after it.
class OnPath {
 public:
  bool select(SwPath p) { return sw_select_path(p); }
  // Runs when the fixture is destroyed, so the earlier form comes back after failed and skipped
  // tests too.
  ~OnPath() { sw_select_path(saved_); }

 private:
  // Read while the object is built, before any select() call can change it.
  SwPath saved_ = sw_path();
};

// A 32 × 32 PSMCT32 frame at block 0 (FBW 1), a Z32 buffer at page 1, the
// scissor over the frame, flags from PRIM, context 1. Every case runs on
// every form of the rasteriser.
class Raster : public ::testing::TestWithParam<SwPath> {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, so r_ stays null; gtest then does not run the test body.
    if (!path_.select(GetParam())) GTEST_SKIP() << "this host cannot run " << path_name(GetParam());
    std::memset(local_memory(), 0, kLocalMemorySize);
    r_ = std::make_unique<Regs>();
    std::memset(r_.get(), 0, sizeof(Regs));
    // Makes the attribute flags come from PRIM, where draw() puts them.
    r_->prmodecont = 1;
    for (auto& c : r_->ctx) {
      c.frame = 1ull << 16;
      c.zbuf = kZbp;
      // The scissor's bounds are inclusive: 31 and 31 with minimums of 0 give 32 × 32 pixels.
      c.scissor = (31u << 16) | (31ull << 48);
    }
  }

  Regs& r() { return *r_; }
  Context& ctx() { return r_->ctx[0]; }

  // Hands over the vertices of one primitive and its PRIM value. A strip or fan is therefore
  // passed as the three vertices of a single triangle.
  void draw(u64 prim, std::vector<Vertex> v) {
    r_->prim = prim;
    sw_draw_primitive(*r_, v.data(), static_cast<int>(v.size()));
  }

  // Taken from FRAME, so that px() and set_px() follow a test that changes the format. They do not
  // follow base or width: both stay at block 0 and width 1, so a test that draws elsewhere calls
  // read_pixel itself.
  u32 frame_psm() const { return (r_->ctx[0].frame >> 24) & 0x3F; }
  u32 px(u32 x, u32 y) const { return read_pixel(frame_psm(), 0, 1, x, y); }
  void set_px(u32 x, u32 y, u32 v) { write_pixel(frame_psm(), 0, 1, x, y, v); }
  u32 zpx(u32 psm, u32 x, u32 y) const { return read_pixel(psm, kZblock, 1, x, y); }

  // '#' where the frame is not 0 (or a digit: the red channel as a count).
  std::vector<std::string> picture(u32 w, u32 h, bool counts = false) const {
    std::vector<std::string> rows;
    for (u32 y = 0; y < h; ++y) {
      std::string row;
      for (u32 x = 0; x < w; ++x) {
        const u32 v = px(x, y);
        // Shows the low byte as one character, which is a digit only up to 9. The coverage tests
        // draw with a red of 1, so the digit is the number of times a pixel was drawn.
        if (counts)
          row += static_cast<char>('0' + (v & 0xFF));
        else
          row += v ? '#' : '.';
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Lists pixels row by row from the top and left to right, not in drawing order. Expected lists
  // have to be written in that order.
  std::vector<Pt> drawn(u32 w, u32 h) const {
    std::vector<Pt> out;
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x)
        if (px(x, y)) out.push_back({static_cast<i32>(x), static_cast<i32>(y)});
    return out;
  }

  // Wipes all of local memory, textures and Z buffer included, so a textured test has to write its
  // texture again afterwards.
  void clear() { std::memset(local_memory(), 0, kLocalMemorySize); }

  // Blending adds the source to the frame: double coverage shows as 2.
  void count_coverage() {
    // (Cs - 0) * 128 >> 7 + Cd is Cs + Cd, so each draw with colour 1 adds 1 to the red channel.
    ctx().alpha = alpha_reg(0, 2, 2, 1, 128);
  }

 private:
  std::unique_ptr<Regs> r_;
  OnPath path_;
};

std::string join(const std::vector<std::string>& rows) {
  std::string s = "\n";
  for (const auto& r : rows) s += r + "\n";
  return s;
}

#define EXPECT_PICTURE(actual, ...) EXPECT_EQ(join(actual), join(std::vector<std::string>{__VA_ARGS__}))

// ---- triangles ----

struct TriPair {
  const char* name;
  double a[6];
  double b[6];
};

const TriPair kSquares[] = {
    {"main diagonal", {0, 0, 8, 0, 8, 8}, {0, 0, 8, 8, 0, 8}},
    {"other diagonal", {0, 0, 8, 0, 0, 8}, {8, 0, 8, 8, 0, 8}},
    {"reversed windings", {8, 8, 8, 0, 0, 0}, {0, 8, 8, 8, 0, 0}},
};

TEST_P(Raster, TwoTrianglesSharingAnEdgeDrawItOnce) {
  for (const auto& c : kSquares) {
    SCOPED_TRACE(c.name);
    clear();
    count_coverage();
    draw(kTriangle | kAbe, {vtx(c.a[0], c.a[1], 1), vtx(c.a[2], c.a[3], 1), vtx(c.a[4], c.a[5], 1)});
    draw(kTriangle | kAbe, {vtx(c.b[0], c.b[1], 1), vtx(c.b[2], c.b[3], 1), vtx(c.b[4], c.b[5], 1)});
    // Right column and bottom row of the square stay empty.
    EXPECT_PICTURE(picture(10, 10, true),
                   "1111111100", "1111111100", "1111111100", "1111111100", "1111111100",
                   "1111111100", "1111111100", "1111111100", "0000000000", "0000000000");
  }
}

TEST_P(Raster, FanOverAQuadCoversLikeTwoTriangles) {
  const double q[4][2] = {{1.5, 0.25}, {13.75, 2}, {12.5, 14.5}, {0.25, 11}};
  const double c[2] = {7, 7.5};
  count_coverage();
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    draw(kFan | kAbe, {vtx(c[0], c[1], 1), vtx(q[i][0], q[i][1], 1), vtx(q[j][0], q[j][1], 1)});
  }
  const auto fan = picture(16, 16, true);
  // A 2 would mean that two fan triangles both claimed a pixel on a shared spoke.
  for (const auto& row : fan) EXPECT_EQ(row.find_first_not_of("01"), std::string::npos) << join(fan);
  clear();
  // The same quad cut along one diagonal instead of around the centre point. With neither gaps nor
  // double pixels inside, both ways of cutting it must give the same picture.
  draw(kTriangle | kAbe, {vtx(q[0][0], q[0][1], 1), vtx(q[1][0], q[1][1], 1), vtx(q[2][0], q[2][1], 1)});
  draw(kTriangle | kAbe, {vtx(q[0][0], q[0][1], 1), vtx(q[2][0], q[2][1], 1), vtx(q[3][0], q[3][1], 1)});
  EXPECT_EQ(join(fan), join(picture(16, 16, true)));
}

// Left and top edges belong to the triangle, the others do not, whatever the
// vertex order.
TEST_P(Raster, TieRuleIsTheSameForEveryVertexOrder) {
  const double p[3][2] = {{0, 0}, {8, 0}, {0, 8}};
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : orders) {
    SCOPED_TRACE(::testing::Message() << o[0] << o[1] << o[2]);
    clear();
    // The hypotenuse is x + y = 8 and its pixels are left out, so row y holds 8 - y pixels,
    // starting with 8 in row 0.
    draw(kTriangle, {vtx(p[o[0]][0], p[o[0]][1]), vtx(p[o[1]][0], p[o[1]][1]), vtx(p[o[2]][0], p[o[2]][1])});
    EXPECT_PICTURE(picture(10, 10), "########..", "#######...", "######....", "#####.....", "####......",
                   "###.......", "##........", "#.........", "..........", "..........");
  }
}

TEST_P(Raster, FractionalTriangleSamplesAtIntegerPixels) {
  // Pixel centres are at integer coordinates: x = 1 is inside from 0.5 on.
  draw(kTriangle, {vtx(0.5, 0.5), vtx(4.5, 0.5), vtx(0.5, 4.5)});
  // The slanted edge is x + y = 5. In row 1, x = 3 gives 4 and is inside, while x = 4 lies on the
  // edge and is left out.
  EXPECT_PICTURE(picture(6, 6), "......", ".###..", ".##...", ".#....", "......", "......");
}

TEST_P(Raster, CollinearTrianglesDrawNothing) {
  // A diagonal, a horizontal and a vertical line, then three equal points. All have zero area,
  // which would otherwise be a divisor when attributes are interpolated.
  const double cases[][6] = {{0, 0, 4, 4, 8, 8}, {0, 3, 4, 3, 9, 3}, {2, 0, 2, 5, 2, 9}, {5, 5, 5, 5, 5, 5}};
  for (const auto& c : cases) {
    draw(kTriangle, {vtx(c[0], c[1]), vtx(c[2], c[3]), vtx(c[4], c[5])});
    EXPECT_TRUE(drawn(32, 32).empty());
  }
}

TEST_P(Raster, TriangleColourIsGouraudOrTheLastVertex) {
  // Weights are exact here: w1 = x / 16.
  draw(kTriangle | kIip, {vtx(0, 0, 0x80000000), vtx(16, 0, 0x800000A0), vtx(0, 16, 0x80000000)});
  // Red runs from 0 to 160 over 16 pixels: 160 * 3 / 16 = 30 = 0x1E here, and 160 * 10 / 16 = 100
  // = 0x64 at x = 10.
  EXPECT_EQ(px(3, 2), 0x8000001Eu);
  EXPECT_EQ(px(10, 1), 0x80000064u);
  clear();
  draw(kTriangle, {vtx(0, 0, 0x80000011), vtx(16, 0, 0x80000022), vtx(0, 16, 0x80000033)});
  EXPECT_EQ(px(3, 2), 0x80000033u);
  EXPECT_EQ(px(10, 1), 0x80000033u);
}

TEST_P(Raster, TrianglesNeedThreeVertices) {
  draw(kTriangle, {vtx(0, 0), vtx(8, 0)});
  EXPECT_TRUE(drawn(32, 32).empty());
}

TEST_P(Raster, StripAndFanDrawLikeTriangles) {
  draw(kTriangle, {vtx(0.5, 0.25), vtx(9.75, 3), vtx(2, 8.5)});
  const auto expect = picture(12, 12);
  for (const u64 type : {kStrip, kFan}) {
    clear();
    draw(type, {vtx(0.5, 0.25), vtx(9.75, 3), vtx(2, 8.5)});
    EXPECT_EQ(join(picture(12, 12)), join(expect));
  }
}

// Drawing is accounted under "SW-raster" when costs are measured.
TEST_P(Raster, DrawsRunInsideTheirCostScope) {
  set_flag("PS2_COST");
  if (!cost_enabled()) GTEST_SKIP() << "PS2_COST was read before this test; run it in its own process";
  const u64 before = cost_total_calls(kCostSwRaster);
  draw(kPoint, {vtx(0, 0)});
  // Type 7 draws nothing but still counts as a call, hence the two added calls below.
  draw(7, {vtx(0, 0)});
  EXPECT_EQ(cost_total_calls(kCostSwRaster), before + 2);
  EXPECT_STREQ(cost_name(kCostSwRaster), "SW-raster");
}

// ---- lines and points ----

struct LineCase {
  const char* name;
  double x0, y0, x1, y1;
  std::vector<Pt> pixels;
};

// A line takes as many steps as its longer axis has whole pixels, at least one, and rounds the
// other axis at each step. The steep case moves x by 0.6 a row: 0, 0.6, 1.2, 1.8 and 2.4 round to
// 0, 1, 1, 2 and 2. The backwards case starts at 4 and leaves out 0, though its pixels are listed
// in ascending order.
const LineCase kLines[] = {
    {"horizontal", 0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    {"backwards", 4, 0, 0, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {"zero length", 2, 2, 2, 2, {{2, 2}}},
    {"shorter than 2", 0, 0, 1.5, 0, {{0, 0}}},
    {"half rounds away from zero", 0, 0, 1, 2, {{0, 0}, {1, 1}}},
    {"steep", 0, 0, 3, 5, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
    {"half-pixel start", 0.5, 0, 4.5, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
};

TEST_P(Raster, LinesDrawFromTheStartAndNeverTheEnd) {
  for (const u64 type : {kLine, kLineStrip}) {
    for (const auto& c : kLines) {
      SCOPED_TRACE(c.name);
      clear();
      draw(type, {vtx(c.x0, c.y0), vtx(c.x1, c.y1)});
      EXPECT_EQ(drawn(32, 32), c.pixels);
    }
  }
}

TEST_P(Raster, LineAttributesInterpolateFromTheStart) {
  // Z is written only with ZTE on, so the test is enabled with the comparison that always passes.
  ctx().test = test_reg(false, 0, 0, 0, false, 0, true, 1);
  // Pixel 1 is a quarter of the way: red 100 / 4 = 25 = 0x19 and Z 400 / 4 = 100. Pixel 3 has
  // three quarters, 75 = 0x4B and 300.
  draw(kLine | kIip, {vtx(0, 0, 0x80000000, 0), vtx(4, 0, 0x80000064, 400)});
  EXPECT_EQ(px(0, 0), 0x80000000u);
  EXPECT_EQ(px(1, 0), 0x80000019u);
  EXPECT_EQ(px(3, 0), 0x8000004Bu);
  EXPECT_EQ(zpx(PSMZ32, 1, 0), 100u);
  EXPECT_EQ(zpx(PSMZ32, 3, 0), 300u);
  clear();
  draw(kLine, {vtx(0, 0, 0x80000000), vtx(4, 0, 0x80000064)});  // flat: the end vertex's colour
  EXPECT_EQ(px(0, 0), 0x80000064u);
}

TEST_P(Raster, PointTruncatesItsPosition) {
  // 3.75 and 2.5 become 3 and 2, whereas a line would round the same start up.
  draw(kPoint, {vtx(3.75, 2.5, 0x80123456)});
  EXPECT_EQ(drawn(32, 32), (std::vector<Pt>{{3, 2}}));
  EXPECT_EQ(px(3, 2), 0x80123456u);
}

TEST_P(Raster, OffsetMovesVerticesBeforeSampling) {
  // XYOFFSET is in sixteenths as well, so 100 * 16 moves the origin to column 100 and the vertex
  // at 105 lands in column 5.
  ctx().xyoffset = (100ull * 16) | ((200ull * 16) << 32);
  draw(kPoint, {vtx(105, 203)});
  EXPECT_EQ(drawn(32, 32), (std::vector<Pt>{{5, 3}}));
}

// ---- sprites and texture coordinates ----

class TexRaster : public Raster {
 protected:
  // A 16 × 16 PSMCT32 texture whose texel (u, v) holds u in red, v in green.
  void uv_texture(u32 size = 16) {
    for (u32 v = 0; v < size; ++v)
      for (u32 u = 0; u < size; ++u) write_pixel(PSMCT32, kTbp, 1, u, v, 0xFF000000 | u | (v << 8));
    // The register describes 16 × 16 texels whatever size was written above.
    ctx().tex0 = tex0(PSMCT32, 4, 4);
  }
};

TEST_P(TexRaster, FstSpriteMapsTexelsOneToOne) {
  uv_texture();
  // The UV range equals the sprite's size, so each step of one pixel is one texel and pixel (x, y)
  // must show texel (x, y). The end corner belongs to neither, so column 16 and row 16 stay empty.
  draw(kSprite | kTme | kFst, {with_uv(vtx(0, 0), 0, 0), with_uv(vtx(16, 16), 16, 16)});
  EXPECT_EQ(drawn(32, 32).size(), 256u);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) ASSERT_EQ(px(x, y), 0xFF000000 | x | (y << 8)) << x << "," << y;
  EXPECT_EQ(px(8, 0) & 0xFF, 8u);
  EXPECT_EQ(px(16, 0), 0u);
  EXPECT_EQ(px(0, 16), 0u);
}

TEST_P(TexRaster, SpriteTakesColourAndDepthFromTheSecondVertex) {
  ctx().test = test_reg(false, 0, 0, 0, false, 0, true, 1);
  draw(kSprite, {vtx(2, 2, 0x80111111, 5), vtx(4, 4, 0x80222222, 9)});
  EXPECT_EQ(drawn(32, 32), (std::vector<Pt>{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
  EXPECT_EQ(px(3, 3), 0x80222222u);
  EXPECT_EQ(zpx(PSMZ32, 2, 2), 9u);
}

TEST_P(TexRaster, SpriteWithReversedCornersDrawsTheSameBox) {
  // With the corners swapped the second vertex is the top left one, yet the right and bottom edges
  // must still be the ones left out.
  draw(kSprite, {vtx(4, 4), vtx(2, 2)});
  EXPECT_EQ(drawn(32, 32), (std::vector<Pt>{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
}

TEST_P(TexRaster, QZeroActsAsOne) {
  uv_texture();
  std::vector<std::string> with_one;
  // Negative zero is listed on its own because its bit pattern differs from that of plain zero; a
  // test on the bits alone would miss it.
  for (const float q : {1.0f, 0.0f, -0.0f}) {
    SCOPED_TRACE(q);
    clear();
    uv_texture();
    draw(kSprite | kTme, {with_stq(vtx(0, 0), 0, 0, q), with_stq(vtx(16, 16), 1, 1, q)});
    for (u32 x = 0; x < 16; ++x) ASSERT_EQ(px(x, 5), 0xFF000000 | x | (5u << 8)) << x;
  }
}

TEST_P(TexRaster, StqDividesByQ) {
  uv_texture();
  draw(kSprite | kTme, {with_stq(vtx(0, 0), 0, 0, 2), with_stq(vtx(16, 16), 2, 2, 2)});
  for (u32 x = 0; x < 16; ++x) ASSERT_EQ(px(x, 0) & 0xFF, x) << x;
  clear();
  uv_texture();
  // S / Q reaches 1 / 2, which is 8 texels over 16 pixels. Pixel 8 therefore shows texel 4 on both
  // axes, 0x0404.
  draw(kSprite | kTme, {with_stq(vtx(0, 0), 0, 0, 2), with_stq(vtx(16, 16), 1, 1, 2)});
  EXPECT_EQ(px(8, 8), 0xFF000404u);
  // A sprite divides by the second vertex's Q only.
  clear();
  uv_texture();
  // Only the first vertex's Q changed, from 2 to 8, and the result must not change with it.
  draw(kSprite | kTme, {with_stq(vtx(0, 0), 0, 0, 8), with_stq(vtx(16, 16), 1, 1, 2)});
  EXPECT_EQ(px(8, 8), 0xFF000404u);
}

TEST_P(TexRaster, TriangleTexturePerspective) {
  uv_texture();
  // S / Q * 2^TW with S and T running to 2 and Q = 2: one texel per pixel
  // (the weights are exact here).
  draw(kTriangle | kTme, {with_stq(vtx(0, 0), 0, 0, 2), with_stq(vtx(16, 0), 2, 0, 2),
                          with_stq(vtx(0, 16), 0, 2, 2)});
  EXPECT_EQ(px(8, 4), 0xFF000408u);
  EXPECT_EQ(px(3, 11), 0xFF000B03u);
}

struct BilinearCase {
  double s, t;  // texel coordinates
  u32 expect;
};

// 2 × 2 texture, worked out per channel by hand.
const BilinearCase kBilinear[] = {
    {0.75, 0.75, 0x64129F3B},
    {1.0, 1.0, 0x70198055},
    {0.25, 0.5, 0x600DBF19},  // u - 0.5 < 0: the left texel wraps to column 1
};

TEST_P(TexRaster, BilinearBlendsFourTexels) {
  // For (0.75, 0.75), subtracting half a texel leaves a weight of 0.25 on both axes. Red is 0 and
  // 100 in the top row, giving 25, and 200 and 40 in the bottom row, giving 160. Between the rows
  // that makes 25 + 0.25 * 135 = 58.75, rounded to 59 = 0x3B.
  write_pixel(PSMCT32, kTbp, 1, 0, 0, 0x800AFF00);
  write_pixel(PSMCT32, kTbp, 1, 1, 0, 0x00140064);
  write_pixel(PSMCT32, kTbp, 1, 0, 1, 0x401E00C8);
  write_pixel(PSMCT32, kTbp, 1, 1, 1, 0xFF28FF28);
  ctx().tex0 = tex0(PSMCT32, 1, 1);
  // Bit 5 selects linear filtering for magnified textures.
  ctx().tex1 = 1u << 5;
  for (const auto& c : kBilinear) {
    SCOPED_TRACE(::testing::Message() << c.s << "," << c.t);
    draw(kPoint | kTme | kFst, {with_uv(vtx(0, 0), c.s, c.t)});
    EXPECT_EQ(px(0, 0), c.expect);
  }
  ctx().tex1 = 0;  // nearest
  draw(kPoint | kTme | kFst, {with_uv(vtx(0, 0), 0.75, 0.75)});
  EXPECT_EQ(px(0, 0), 0x800AFF00u);
}

struct TfxCase {
  u32 tfx;
  bool tcc;
  u32 expect;
};

// Texel (200, 100, 50, 64), vertex colour (255, 128, 64, 32).
const TfxCase kTfx[] = {
    {0, false, 0x201964FF}, {0, true, 0x101964FF},  // MODULATE
    {1, false, 0x203264C8}, {1, true, 0x403264C8},  // DECAL
    {2, false, 0x203984FF}, {2, true, 0x603984FF},  // HIGHLIGHT
    {3, false, 0x203984FF}, {3, true, 0x403984FF},  // HIGHLIGHT2
};

TEST_P(TexRaster, TextureFunctions) {
  // MODULATE multiplies and shifts right by 7: red is 200 * 255 >> 7 = 398, clamped to 255, and
  // blue 50 * 64 >> 7 = 25 = 0x19. Both HIGHLIGHT modes add the vertex alpha 32 to that, so blue
  // becomes 57 = 0x39. Without tcc the vertex alpha 0x20 is kept.
  write_pixel(PSMCT32, kTbp, 1, 0, 0, 0x403264C8);
  for (const auto& c : kTfx) {
    SCOPED_TRACE(::testing::Message() << "tfx " << c.tfx << " tcc " << c.tcc);
    ctx().tex0 = tex0(PSMCT32, 0, 0, c.tfx, c.tcc);
    draw(kPoint | kTme | kFst, {with_uv(vtx(0, 0, 0x204080FF), 0, 0)});
    EXPECT_EQ(px(0, 0), c.expect);
  }
}

struct WrapCase {
  const char* name;
  u32 mode;
  u32 lo, hi;   // MINU/MAXU or MINV/MAXV
  u32 tw;
  float coord;  // texel coordinate before wrapping
  u32 expect;
};

// Region repeat computes (u & lo) | hi, with lo as the mask: 6 & 3 = 2, and 2 | 8 = 10. Negative
// coordinates round down before wrapping, so -0.5 is texel -1, which repeats to 15 and gives 3 | 8
// = 11 in region repeat.
const WrapCase kWraps[] = {
    {"repeat", 0, 0, 0, 4, 18.5f, 2},
    {"repeat negative", 0, 0, 0, 4, -0.5f, 15},
    {"repeat above 9 counts as 10", 0, 0, 0, 15, 1030.5f, 6},
    {"clamp high", 1, 0, 0, 4, 18.5f, 15},
    {"clamp negative", 1, 0, 0, 4, -3.5f, 0},
    {"region clamp low", 2, 3, 9, 4, 1.5f, 3},
    {"region clamp high", 2, 3, 9, 4, 12.5f, 9},
    {"region clamp inside", 2, 3, 9, 4, 5.5f, 5},
    {"region repeat", 3, 3, 8, 4, 6.5f, 10},
    {"region repeat 2", 3, 3, 8, 4, 13.5f, 9},
    {"region repeat negative", 3, 3, 8, 4, -0.5f, 11},
};

TEST_P(TexRaster, WrapModesOnBothAxes) {
  uv_texture();
  for (int axis = 0; axis < 2; ++axis) {
    for (const auto& c : kWraps) {
      SCOPED_TRACE(::testing::Message() << c.name << (axis ? " (T)" : " (S)"));
      // Texture coordinate = S * 2^tw with Q = 1.
      const float st = c.coord / static_cast<float>(1u << std::min(c.tw, 10u));
      if (axis == 0) {
        ctx().tex0 = tex0(PSMCT32, c.tw, 4);
        ctx().clamp = clamp_reg(c.mode, 0, c.lo, c.hi, 0, 0);
        // The other axis stays at half a texel, well inside texel 0, so only the axis under test
        // affects the result.
        draw(kPoint | kTme, {with_stq(vtx(0, 0), st, 0.5f / 16, 1)});
        EXPECT_EQ(px(0, 0) & 0xFF, c.expect);
      } else {
        ctx().tex0 = tex0(PSMCT32, 4, c.tw);
        ctx().clamp = clamp_reg(0, c.mode, 0, 0, c.lo, c.hi);
        draw(kPoint | kTme, {with_stq(vtx(0, 0), 0.5f / 16, st, 1)});
        EXPECT_EQ((px(0, 0) >> 8) & 0xFF, c.expect);
      }
    }
  }
}

struct TexelCase {
  const char* name;
  u32 psm;
  u32 stored;  // written with `store_psm`
  u32 store_psm;
  u32 cpsm, csa;
  bool aem;
  u32 expect;
};

// TA0 0x30, TA1 0x7E; CLUT entry 37 = 0xABCD801F, 200 = 0x12345678, 5 = 0x99999999.
const TexelCase kTexels[] = {
    {"T4 with CSA", PSMT4, 5, PSMT4, 0, 2, false, 0xABCD801F},
    {"T4 uses CSA & 15", PSMT4, 5, PSMT4, 0, 18, false, 0xABCD801F},
    {"T4 without CSA", PSMT4, 5, PSMT4, 0, 0, false, 0x99999999},
    {"T4 with CT24 CLUT", PSMT4, 5, PSMT4, 1, 2, false, 0xABCD801F},
    {"T4 with CT16 CLUT", PSMT4, 5, PSMT4, PSMCT16, 2, false, 0x7E0000F8},
    {"T4 with CT16S CLUT", PSMT4, 5, PSMT4, PSMCT16S, 2, false, 0x7E0000F8},
    {"T4HL", PSMT4HL, 0x05000000, PSMCT32, 0, 2, false, 0xABCD801F},
    {"T4HH", PSMT4HH, 0x50000000, PSMCT32, 0, 2, false, 0xABCD801F},
    {"T8", PSMT8, 200, PSMT8, 0, 0, false, 0x12345678},
    {"T8H", PSMT8H, 0xC8000000, PSMCT32, 0, 0, false, 0x12345678},
    {"CT16 zero, AEM off", PSMCT16, 0x0000, PSMCT16, 0, 0, false, 0x30000000},
    {"CT16 zero, AEM on", PSMCT16, 0x0000, PSMCT16, 0, 0, true, 0x00000000},
    {"CT16 colour, AEM on", PSMCT16, 0x0001, PSMCT16, 0, 0, true, 0x30000008},
    {"CT16 bit 15", PSMCT16, 0x8000, PSMCT16, 0, 0, true, 0x7E000000},
    {"CT16 white", PSMCT16, 0x7FFF, PSMCT16, 0, 0, false, 0x30F8F8F8},
    {"CT16S", PSMCT16S, 0x83E0, PSMCT16S, 0, 0, false, 0x7E00F800},
    {"Z16 as texture", PSMZ16, 0x7C00, PSMZ16, 0, 0, false, 0x30F80000},
    {"CT24 zero, AEM off", PSMCT24, 0xEE000000, PSMCT32, 0, 0, false, 0x30000000},
    {"CT24 zero, AEM on", PSMCT24, 0xEE000000, PSMCT32, 0, 0, true, 0x00000000},
    {"CT24 colour", PSMCT24, 0xEE010203, PSMCT32, 0, 0, true, 0x30010203},
    {"Z24 colour", PSMZ24, 0xEE010203, PSMZ32, 0, 0, false, 0x30010203},
    {"CT32", PSMCT32, 0x01020304, PSMCT32, 0, 0, true, 0x01020304},
    {"unknown code", 0x07, 0x01020304, PSMCT32, 0, 0, true, 0x01020304},
};

TEST_P(TexRaster, TexelFormatsAndClut) {
  // A 4-bit index is added to CSA * 16: index 5 with CSA 2 reads entry 37, and with CSA 0 entry 5.
  // With a 16-bit CLUT only the low half of the entry counts: 0x801F has red 31, widened to 0xF8,
  // and its alpha bit set, which selects TA1 = 0x7E.
  r().clut[5] = 0x99999999;
  r().clut[37] = 0xABCD801F;
  r().clut[200] = 0x12345678;
  r().texa = texa(0x30, false, 0x7E);
  for (const auto& c : kTexels) {
    SCOPED_TRACE(c.name);
    clear();
    // Formats that live in the top byte of a 32-bit word are stored through PSMCT32. That also
    // leaves known bits around the index, and for 24-bit texels a top byte that must be ignored.
    write_pixel(c.store_psm, kTbp, 1, 0, 0, c.stored);
    ctx().tex0 = tex0(c.psm, 0, 0, 1, true, c.cpsm, c.csa);
    r().texa = texa(0x30, c.aem, 0x7E);
    draw(kPoint | kTme | kFst, {with_uv(vtx(0, 0), 0, 0)});
    EXPECT_EQ(px(0, 0), c.expect);
  }
}

// ---- pipeline ----

struct FogCase {
  u8 f;
  u32 expect;
};

// Colour (100, 50, 255, 0x80), fog colour (10, 200, 255).
const FogCase kFog[] = {{64, 0x80FEA120}, {255, 0x80FE3163}, {0, 0x80FEC709}};

TEST_P(Raster, FogMixesWithTheFogColour) {
  // The expected values are (F * C + (255 - F) * fog) >> 8. For F = 64, green is (64 * 50 + 191 *
  // 200) >> 8 = 161 = 0xA1. The weights add up to 255, not 256, so blue comes out as 254 although
  // both colours have 255.
  r().fogcol = 10 | (200 << 8) | (255 << 16);
  for (const auto& c : kFog) {
    SCOPED_TRACE(static_cast<int>(c.f));
    Vertex v = vtx(0, 0, 0x80FF3264);
    v.f = c.f;
    draw(kPoint | kFge, {v});
    EXPECT_EQ(px(0, 0), c.expect);
  }
}

struct AlphaTestCase {
  u32 atst;
  u32 a, aref;
  bool pass;
};

// The comparisons in order are never, always, less, less or equal, equal, greater or equal,
// greater and not equal, with source alpha on the left and AREF on the right. The pairs sit on
// both sides of the boundary, where a wrong comparison would show.
const AlphaTestCase kAlphaTests[] = {
    {0, 0x80, 0x80, false}, {1, 0x00, 0xFF, true},  {2, 0x7F, 0x80, true},  {2, 0x80, 0x80, false},
    {3, 0x80, 0x80, true},  {3, 0x81, 0x80, false}, {4, 0x80, 0x80, true},  {4, 0x7F, 0x80, false},
    {5, 0x80, 0x80, true},  {5, 0x7F, 0x80, false}, {6, 0x81, 0x80, true},  {6, 0x80, 0x80, false},
    {6, 0xFF, 0x01, true},  {7, 0x7F, 0x80, true},  {7, 0x80, 0x80, false},
};

TEST_P(Raster, AlphaTestAndItsFailModes) {
  for (const auto& c : kAlphaTests) {
    for (u32 afail = 0; afail < 4; ++afail) {
      SCOPED_TRACE(::testing::Message() << "atst " << c.atst << " a " << c.a << " afail " << afail);
      // Frame and Z are reset for every fail mode, since a passing draw or an earlier mode has
      // overwritten them.
      set_px(1, 1, 0x11223344);
      write_pixel(PSMZ32, kZblock, 1, 1, 1, 0x100);
      ctx().test = test_reg(true, c.atst, c.aref, afail, false, 0, true, 1);
      const u32 colour = (c.a << 24) | 0x556677;
      draw(kPoint, {vtx(1, 1, colour, 0x200)});
      // What a passing pixel leaves behind; the switch replaces the parts that the fail mode
      // protects.
      u32 frame = colour, z = 0x200;
      if (!c.pass) {
        switch (afail) {
          case 0: frame = 0x11223344; z = 0x100; break;              // keep
          case 1: z = 0x100; break;                                  // frame only
          case 2: frame = 0x11223344; break;                         // Z only
          // The frame's old alpha 0x11 stays and only the colour changes.
          case 3: frame = 0x11556677; z = 0x100; break;              // RGB only
        }
      }
      EXPECT_EQ(px(1, 1), frame);
      EXPECT_EQ(zpx(PSMZ32, 1, 1), z);
    }
  }
}

struct DateCase {
  u32 fpsm;
  u32 stored;
  u32 datm;
  bool drawn;
};

const DateCase kDate[] = {
    {PSMCT32, 0x80000000, 1, true},  {PSMCT32, 0x80000000, 0, false},
    {PSMCT32, 0x7FFFFFFF, 0, true},  {PSMCT32, 0x7FFFFFFF, 1, false},
    {PSMCT24, 0x000000, 1, true},    {PSMCT24, 0x000000, 0, false},  // reads with bit 31 set
    {PSMCT16, 0x8000, 1, true},      {PSMCT16, 0x8000, 0, false},
    {PSMCT16, 0x7FFF, 0, true},      {PSMCT16, 0x7FFF, 1, false},
    {PSMCT16S, 0x8000, 1, true},     {PSMCT16S, 0x7FFF, 1, false},
};

TEST_P(Raster, DestinationAlphaTest) {
  for (const auto& c : kDate) {
    SCOPED_TRACE(::testing::Message() << "psm " << c.fpsm << " stored " << c.stored << " datm " << c.datm);
    clear();
    ctx().frame = (1ull << 16) | (static_cast<u64>(c.fpsm) << 24);
    ctx().test = test_reg(false, 0, 0, 0, true, c.datm, false, 0);
    set_px(2, 2, c.stored);
    draw(kPoint, {vtx(2, 2, 0x80123456)});
    // Change counts as drawn. This works because the colour, reduced to any of the listed formats,
    // equals none of the stored values.
    EXPECT_EQ(px(2, 2) != c.stored, c.drawn);
  }
}

struct DepthCase {
  const char* name;
  u32 zfmt;     // ZBUF PSM field: 0 Z32, 1 Z24, 2 Z16, 10 Z16S
  u32 stored;   // the whole word/halfword
  u32 z;        // incoming
  u32 ztst;
  bool pass;
  u32 after;    // the stored word/halfword afterwards
};

// Incoming Z is clamped to the format's maximum before the test, not cut off: 0x12345 becomes
// 0xFFFF for Z16, equal to the stored value, so it passes "greater or equal" and fails "greater".
// Z24 compares only the low 24 bits and keeps the top byte, so 0x11 beats 0xFF000010 and leaves
// 0xFF000011.
const DepthCase kDepth[] = {
    {"never", 0, 0x100, 0x200, 0, false, 0x100},
    {"always", 0, 0x100, 0x000, 1, true, 0x000},
    {"gequal equal", 0, 0x100, 0x100, 2, true, 0x100},
    {"gequal less", 0, 0x100, 0x0FF, 2, false, 0x100},
    {"greater equal", 0, 0x100, 0x100, 3, false, 0x100},
    {"greater more", 0, 0x100, 0x101, 3, true, 0x101},
    {"z32 full range", 0, 0xFFFFFFFE, 0xFFFFFFFF, 3, true, 0xFFFFFFFF},
    {"z16 clamps", 2, 0xFFFF, 0x12345, 2, true, 0xFFFF},
    {"z16 clamped equal fails greater", 2, 0xFFFF, 0x12345, 3, false, 0xFFFF},
    {"z16 less", 2, 0x1000, 0x0FFF, 2, false, 0x1000},
    {"z16s clamps", 10, 0x0000, 0x10000, 3, true, 0xFFFF},
    {"z24 masks the stored word", 1, 0xFF000010, 0x11, 3, true, 0xFF000011},
    {"z24 clamps", 1, 0xAB000000, 0x1FFFFFF, 3, true, 0xABFFFFFF},
};

TEST_P(Raster, DepthTestsAndFormats) {
  for (const auto& c : kDepth) {
    SCOPED_TRACE(c.name);
    clear();
    // The ZBUF field holds the low four bits of the format code and the codes for depth formats
    // start at 0x30, so 10 gives 0x3A, the 16-bit S variant.
    const u32 zpsm = 0x30 | c.zfmt;
    const u32 raw_psm = c.zfmt == 1 ? PSMZ32 : zpsm;  // Z24: see the whole word
    ctx().zbuf = kZbp | (static_cast<u64>(c.zfmt) << 24);
    ctx().test = test_reg(false, 0, 0, 0, false, 0, true, c.ztst);
    write_pixel(raw_psm, kZblock, 1, 3, 3, c.stored);
    draw(kPoint, {vtx(3, 3, 0x80FFFFFF, c.z)});
    EXPECT_EQ(px(3, 3) != 0, c.pass);
    EXPECT_EQ(zpx(raw_psm, 3, 3), c.after);
  }
}

TEST_P(Raster, DepthWriteNeedsZteAndNoZmsk) {
  ctx().test = test_reg(false, 0, 0, 0, false, 0, false, 0);  // ZTE off: no test, no write
  draw(kPoint, {vtx(0, 0, 0x80FFFFFF, 7)});
  EXPECT_NE(px(0, 0), 0u);
  EXPECT_EQ(zpx(PSMZ32, 0, 0), 0u);
  ctx().test = test_reg(false, 0, 0, 0, false, 0, true, 1);
  ctx().zbuf = kZbp | (1ull << 32);  // ZMSK
  draw(kPoint, {vtx(1, 0, 0x80FFFFFF, 7)});
  EXPECT_NE(px(1, 0), 0u);
  EXPECT_EQ(zpx(PSMZ32, 1, 0), 0u);
}

struct BlendCase {
  u32 a, b, c, d, fix;
  u32 clamped, wrapped;  // each colour channel with COLCLAMP on, off
};

// Cs = 200, As = 0x40, Cd = 100, Ad = 0xC0 in every channel.
const BlendCase kBlends[] = {
    {0, 1, 0, 1, 0, 150, 150},    // (Cs - Cd) * As + Cd
    {1, 0, 0, 0, 0, 150, 150},    // negative difference
    {0, 2, 1, 1, 0, 255, 144},    // 400
    {2, 0, 2, 2, 128, 0, 56},     // -200
    {3, 3, 3, 0, 0, 200, 200},    // selector 3: zero, zero, FIX
    {3, 1, 3, 0, 128, 100, 100},
    {0, 2, 2, 3, 128, 200, 200},
    {0, 2, 3, 2, 64, 100, 100},
    {1, 0, 2, 0, 1, 199, 199},    // -100 >> 7 is -1
};

// In the 400 case frame alpha is the factor: 200 * 0xC0 >> 7 = 300, plus 100. Clamped that is 255;
// wrapped, 400 & 255 = 144. In the negative case 0 - 200 clamps to 0 and wraps to 56.
TEST_P(Raster, BlendOperandsAndColourClamp) {
  for (const auto& c : kBlends) {
    for (const bool colclamp : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "ABCD " << c.a << c.b << c.c << c.d << " colclamp " << colclamp);
      set_px(0, 0, 0xC0646464);
      ctx().alpha = alpha_reg(c.a, c.b, c.c, c.d, c.fix);
      r().colclamp = colclamp;
      draw(kPoint | kAbe, {vtx(0, 0, 0x40C8C8C8)});
      const u32 ch = colclamp ? c.clamped : c.wrapped;
      EXPECT_EQ(px(0, 0), 0x40000000 | ch | (ch << 8) | (ch << 16));  // alpha is the source's
    }
  }
}

TEST_P(Raster, PabeBlendsOnlyWhenSourceAlphaBit7IsSet) {
  // With PABE, a pixel whose alpha has bit 7 clear is stored unblended, as 0x40C8C8C8 is. Without
  // it the same pixel gives (200 - 100) * 64 >> 7 + 100 = 150 = 0x96.
  r().pabe = 1;
  ctx().alpha = alpha_reg(0, 1, 0, 1, 0);
  set_px(0, 0, 0xC0646464);
  draw(kPoint | kAbe, {vtx(0, 0, 0x40C8C8C8)});
  EXPECT_EQ(px(0, 0), 0x40C8C8C8u);
  set_px(0, 0, 0xC0646464);
  draw(kPoint | kAbe, {vtx(0, 0, 0x80C8C8C8)});
  EXPECT_EQ(px(0, 0), 0x80C8C8C8u);  // (200 - 100) * 128 >> 7 + 100
  set_px(0, 0, 0xC0646464);
  r().pabe = 0;
  draw(kPoint | kAbe, {vtx(0, 0, 0x40C8C8C8)});
  EXPECT_EQ(px(0, 0), 0x40969696u);
}

TEST_P(Raster, DestinationOfShortFormatsForBlending) {
  ctx().alpha = alpha_reg(1, 2, 1, 2, 0);  // Cd * Ad
  ctx().frame = (1ull << 16) | (static_cast<u64>(PSMCT16) << 24);
  set_px(0, 0, 0x801F);  // red 31 -> 248, alpha bit -> 0x80
  set_px(1, 0, 0x001F);  // alpha 0
  draw(kPoint | kAbe, {vtx(0, 0, 0x00000000)});
  draw(kPoint | kAbe, {vtx(1, 0, 0x00000000)});
  // Alpha 0x80 is a factor of exactly 1, so red survives as 31. The alpha bit is lost because the
  // stored alpha comes from the source, which is 0.
  EXPECT_EQ(px(0, 0), 0x001Fu);
  EXPECT_EQ(px(1, 0), 0x0000u);
  ctx().frame = (1ull << 16) | (static_cast<u64>(PSMCT24) << 24);
  write_pixel(PSMCT32, 0, 1, 2, 0, 0x00646464);  // Ad reads as 0x80
  draw(kPoint | kAbe, {vtx(2, 0, 0x00000000)});
  EXPECT_EQ(read_pixel(PSMCT32, 0, 1, 2, 0), 0x00646464u);
}

TEST_P(Raster, FbaForcesAlphaBit7) {
  ctx().fba = 1;
  draw(kPoint, {vtx(0, 0, 0x10203040)});
  EXPECT_EQ(px(0, 0), 0x90203040u);
  // Source times 1 plus zero gives the source colour again, so the same result is expected while
  // the pixel goes through blending.
  ctx().alpha = alpha_reg(0, 2, 2, 2, 128);
  draw(kPoint | kAbe, {vtx(1, 0, 0x10203040)});
  EXPECT_EQ(px(1, 0), 0x90203040u);
}

TEST_P(Raster, FrameMaskKeepsMaskedBits) {
  // Set bits in FBMSK protect the frame: bytes 0 and 2 keep 0xDD and 0xBB, the others take the new
  // colour.
  ctx().frame = (1ull << 16) | (0x00FF00FFull << 32);
  set_px(0, 0, 0xAABBCCDD);
  draw(kPoint, {vtx(0, 0, 0x11223344)});
  EXPECT_EQ(px(0, 0), 0x11BB33DDu);
}

struct Ct16Case {
  u32 fbmsk;
  u32 stored;
  u32 expect;
};

// Colour (0xFF, 0x80, 0x08, 0x80) packs to 0x861F.
const Ct16Case kCt16[] = {
    {0, 0x0000, 0x861F},          {0x80000000, 0x0000, 0x061F}, {0x80000000, 0x8000, 0x861F},
    {0x000000F8, 0x0015, 0x8615}, {0x00000007, 0x0015, 0x861F}, {0x0000FF00, 0x03E0, 0x87FF},
};

// The 32-bit mask is reduced in the same way as the colour, five bits per channel and the top
// alpha bit. 0xF8 therefore protects all of red, while 0x07 covers only bits that are dropped and
// protects nothing. Protecting green with 0x03E0 stored gives 0x8400 | 0x03E0 | 0x001F = 0x87FF.
TEST_P(Raster, Ct16PacksAndMergesUnderTheMask) {
  for (const u32 psm : {static_cast<u32>(PSMCT16), static_cast<u32>(PSMCT16S)}) {
    for (const auto& c : kCt16) {
      SCOPED_TRACE(::testing::Message() << "psm " << psm << " fbmsk " << std::hex << c.fbmsk);
      ctx().frame = (1ull << 16) | (static_cast<u64>(psm) << 24) | (static_cast<u64>(c.fbmsk) << 32);
      set_px(4, 4, c.stored);
      set_px(12, 4, 0x1234);
      draw(kPoint, {vtx(4, 4, 0x800880FF)});
      EXPECT_EQ(px(4, 4), c.expect);
      EXPECT_EQ(px(12, 4), 0x1234u);  // the other half of the same word
    }
  }
}

TEST_P(Raster, Ct24NeverChangesByte3) {
  ctx().frame = (1ull << 16) | (static_cast<u64>(PSMCT24) << 24);
  ctx().fba = 1;
  const u64 flags[] = {0, kAbe};
  // Adds the source to the frame, whose colour bits are 0, so both flag sets expect the same
  // 0x102030. FBA must not reach byte 3 either.
  ctx().alpha = alpha_reg(0, 2, 2, 1, 128);
  for (const u64 f : flags) {
    write_pixel(PSMCT32, 0, 1, 0, 0, 0xAB000000);
    draw(kPoint | f, {vtx(0, 0, 0xFF102030)});
    EXPECT_EQ(read_pixel(PSMCT32, 0, 1, 0, 0), 0xAB102030u);
  }
}

// Flat sprites are filled row by row: the same memory as the per-pixel
// pipeline gives, for random register sets (frame formats and masks, FBA,
// alpha and destination alpha tests with every fail mode, fog, COLCLAMP,
// scan mask, scissor), sprites with fractional and reversed corners, and
// random memory under them.
TEST_P(Raster, FlatSpriteFillWritesWhatThePipelineWrites) {
  std::mt19937 rng(20260516);
  const u32 psms[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ16S, PSMT8};
  std::vector<u8> start(kLocalMemorySize);
  for (u8& b : start) b = static_cast<u8>(rng());
  std::vector<u8> filled(kLocalMemorySize);
  int drew = 0;
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    const u32 psm = psms[rng() % std::size(psms)];
    const u64 fbmsk = rng() % 3 == 0 ? rng() : 0;
    ctx().frame = (1ull << 16) | (static_cast<u64>(psm) << 24) | (fbmsk << 32);
    ctx().fba = rng() & 1;
    // ZTE is off in all sets, so the random Z values play no part.
    ctx().test = test_reg(rng() % 3 == 0, rng() % 8, rng() % 256, rng() % 4, rng() % 5 == 0, rng() % 2, false, 1);
    const u64 x0 = rng() % 32, y0 = rng() % 32;
    // The upper bounds start from the lower ones and stop at 31, so the scissor is never empty and
    // stays on the frame.
    ctx().scissor = x0 | ((x0 + rng() % (32 - x0)) << 16) | (y0 << 32) | ((y0 + rng() % (32 - y0)) << 48);
    r().scanmsk = rng() % 4;
    r().fogcol = rng() & 0xFFFFFF;
    r().colclamp = rng() & 1;
    const u64 prim = kSprite | (rng() % 2 ? kFge : 0);
    // Corners on either side of the middle, in either order.
    std::vector<Vertex> v = {vtx((rng() % 288) / 16.0 - 2, (rng() % 288) / 16.0 - 2, rng(), rng()),
                             vtx((rng() % 288) / 16.0 + 16, (rng() % 288) / 16.0 + 16, rng(), rng())};
    // Swapping makes the first vertex the lower right corner in about half the sets, which must
    // not change the box.
    if (rng() % 2) std::swap(v[0], v[1]);
    v[0].f = static_cast<u8>(rng());
    v[1].f = static_cast<u8>(rng());
    std::memcpy(local_memory(), start.data(), kLocalMemorySize);
    // Both draws start from a copy of the same memory and differ only in this switch: first the
    // row fill, then the per-pixel pipeline.
    sw_set_span_fill(true);
    draw(prim, v);
    std::memcpy(filled.data(), local_memory(), kLocalMemorySize);
    std::memcpy(local_memory(), start.data(), kLocalMemorySize);
    sw_set_span_fill(false);
    draw(prim, v);
    // The switch is global, so it is put back on before the assertion below can leave the test.
    sw_set_span_fill(true);
    drew += std::memcmp(filled.data(), start.data(), kLocalMemorySize) != 0;
    // Compares all of local memory and not just the frame, so a write outside the sprite is caught
    // as well.
    ASSERT_EQ(std::memcmp(local_memory(), filled.data(), kLocalMemorySize), 0);
  }
  EXPECT_GT(drew, 90);  // many sets draw something, not only the empty ones
}

TEST_P(Raster, ScanMaskSkipsRows) {
  const std::vector<std::string> all = {"####", "####", "####", "####"};
  const std::vector<std::string> odd = {"....", "####", "....", "####"};
  const std::vector<std::string> even = {"####", "....", "####", "...."};
  // Modes 0 and 1 draw every row, 2 skips the even rows and 3 the odd ones.
  const std::vector<std::string> expect[4] = {all, all, odd, even};
  for (u32 m = 0; m < 4; ++m) {
    SCOPED_TRACE(m);
    clear();
    r().scanmsk = m;
    draw(kSprite, {vtx(0, 0), vtx(4, 4)});
    EXPECT_EQ(join(picture(4, 4)), join(expect[m]));
  }
}

TEST_P(Raster, ScissorIsInclusive) {
  // Columns 2 to 5 and rows 3 to 6, both ends included, so the sprite leaves a block of 4 × 4
  // pixels.
  ctx().scissor = 2 | (5u << 16) | (3ull << 32) | (6ull << 48);
  draw(kSprite, {vtx(0, 0), vtx(16, 16)});
  EXPECT_PICTURE(picture(8, 8), "........", "........", "........", "..####..", "..####..", "..####..",
                 "..####..", "........");
  clear();
  draw(kLine, {vtx(0, 4), vtx(8, 4)});
  draw(kPoint, {vtx(6, 3)});
  // Lies on the scissor's last column and row and is drawn; the point at (6, 3) before it is one
  // column outside.
  draw(kPoint, {vtx(5, 6)});
  draw(kTriangle, {vtx(0, 0), vtx(8, 0), vtx(0, 8)});
  EXPECT_PICTURE(picture(8, 8), "........", "........", "........", "..###...", "..####..", "..#.....",
                 ".....#..", "........");
}

TEST_P(Raster, FlagsComeFromPrmodeUnlessPrmodecontIsSet) {
  r().ctx[1].frame = 1 | (1ull << 16);  // context 2 draws at page 1
  r().ctx[1].alpha = alpha_reg(2, 2, 2, 2, 0);  // blending would give black
  // PRMODE now supplies the flags while the type still comes from PRIM. kCtxt there sends the
  // point to context 2, whose frame at page 1 starts at block 32.
  r().prmodecont = 0;
  r().prmode = kCtxt;
  draw(kPoint | kAbe, {vtx(0, 0, 0x80123456)});  // ABE in PRIM is ignored
  EXPECT_EQ(px(0, 0), 0u);
  EXPECT_EQ(read_pixel(PSMCT32, 32, 1, 0, 0), 0x80123456u);
  r().prmodecont = 1;
  r().prmode = 0;
  draw(kPoint | kCtxt, {vtx(1, 0, 0x80654321)});
  EXPECT_EQ(read_pixel(PSMCT32, 32, 1, 1, 0), 0x80654321u);
  draw(kPoint, {vtx(2, 0, 0x80777777)});
  EXPECT_EQ(px(2, 0), 0x80777777u);
}

TEST_P(Raster, TypeSevenDrawsNothing) {
  draw(7, {vtx(0, 0), vtx(8, 0), vtx(0, 8)});
  EXPECT_TRUE(drawn(32, 32).empty());
}

// ---- robustness ----

TEST_P(Raster, AnyFormatCodeIsSafe) {
  r().clut[0] = 0xFFFFFFFF;
  // The format field has six bits, so this covers every code, known or not. No pixel values are
  // checked: the test passes by coming to its end.
  for (u32 psm = 0; psm < 64; ++psm) {
    SCOPED_TRACE(psm);
    for (auto& c : r().ctx) {
      c.frame = (1ull << 16) | (static_cast<u64>(psm) << 24);
      c.zbuf = kZbp | (static_cast<u64>(psm & 15) << 24);
      c.tex0 = tex0(psm, 3, 3, psm & 3, true, psm & 15, psm & 31);
      c.test = test_reg(true, 1, 0, 0, true, 0, true, 1);
      c.alpha = alpha_reg(1, 0, 1, 0, 0);
      c.tex1 = 1u << 5;
    }
    draw(kSprite | kTme | kAbe | kFst, {with_uv(vtx(0, 0), 0, 0), with_uv(vtx(8, 8), 8, 8)});
    draw(kTriangle | kTme | kAbe, {vtx(0, 0), vtx(8, 0), vtx(0, 8)});
  }
  SUCCEED();
}

TEST_P(Raster, GarbageRegistersAndHugeCoordinates) {
  std::mt19937_64 rng(12345);
  auto fill = [&](void* p, size_t n) {
    auto* b = static_cast<u8*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<u8>(rng());
  };
  // As floats these are both infinities, a NaN, the smallest denormal, the largest finite values
  // of either sign, and both zeros. They go into S or Q, where the division and the conversion to
  // texels have to cope with them.
  const u32 specials[] = {0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001, 0x7F7FFFFF, 0xFF7FFFFF, 0, 0x80000000};
  Vertex v[3];
  for (int i = 0; i < 400; ++i) {
    fill(&r(), sizeof(Regs));
    fill(v, sizeof v);
    // Mostly small boxes, so the test stays quick; some cover the scissor.
    for (auto& c : r().ctx)
      if (i % 8) c.scissor &= 0x003F003F003F003Full;
    for (auto& x : v) {
      if (i % 3 == 0) x.s = specials[rng() % 8];
      if (i % 3 == 1) x.q = specials[rng() % 8];
      if (i % 5 == 0) x.x = 0xFFFF;
    }
    r().prim = rng();
    // The vertex count runs from 0 to 3 whatever type the random PRIM asks for, so many draws have
    // too few vertices.
    sw_draw_primitive(r(), v, static_cast<int>(rng() % 4));
  }
  // A null pointer with a count that looks valid must be turned away before any vertex is read.
  sw_draw_primitive(r(), nullptr, 3);
  SUCCEED();
}

// ---- the wide forms against the SSE2 one ----

// Each case draws on the SSE2 form and on the form under test from the same
// random memory and compares all of local memory. A 128 × 64 frame at block
// 0 (FBW 2), Z from page 8 and textures from page 16, unless a case puts
// them over the frame.
class WideMatchesSse2 : public ::testing::TestWithParam<SwPath> {
 protected:
  static constexpr u32 kZPage = 8;
  static constexpr u32 kTexBlock = 16 * 32;
  // Added to the positions and taken off again by XYOFFSET. A triangle may reach some 75 pixels
  // left of or above the frame, which an unsigned position could not hold without it.
  static constexpr u32 kOffset = 1024;

  void SetUp() override {
    if (!path_.select(GetParam())) GTEST_SKIP() << "this host cannot run " << path_name(GetParam());
    // Random words, some with colour bits zero (AEM's transparent black in
    // 24-bit and 16-bit texels) or only the 16-bit alpha bit set.
    auto word = [&] {
      const u32 w = static_cast<u32>(rng_());
      switch (rng_() % 8) {
        case 0: return w & 0xFF000000u;
        case 1: return w & 0x80008000u;
        default: return w;
      }
    };
    // Built once per test. same_on_both() copies it back before each draw, so no case depends on
    // what the one before it drew.
    start_.resize(kLocalMemorySize);
    for (u32 i = 0; i < kLocalMemorySize; i += 4) {
      const u32 w = word();
      std::memcpy(&start_[i], &w, 4);
    }
    r_ = std::make_unique<Regs>();
    std::memset(r_.get(), 0, sizeof(Regs));
    for (u32& e : r_->clut) e = word();
  }

  // Picks one entry at random; listing a value twice doubles its odds.
  u32 pick(std::initializer_list<u32> from) { return from.begin()[rng_() % from.size()]; }
  bool one_in(u32 n) { return rng_() % n == 0; }

  // Random registers. `fast` keeps to what the lane-parallel tail takes (32-bit
  // frame, no fog, no failing alpha tests, MODULATE, buffers apart); the rest
  // covers every stage.
  void random_regs(bool fast) {
    Regs& r = *r_;
    Context& c = r.ctx[0];
    r.prmodecont = 1;
    const u64 fpsm = fast ? PSMCT32 : pick({PSMCT32, PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ16, PSMT8});
    const u64 fbmsk = one_in(4) ? static_cast<u32>(rng_()) : 0;
    c.frame = (2ull << 16) | (fpsm << 24) | (fbmsk << 32);
    // Pages 0 and 1 put Z over the frame, so a pixel's depth write can change colours that later
    // pixels read. The wide form must then keep the order of the pixel-by-pixel one.
    const u64 zbp = fast ? kZPage : pick({kZPage, kZPage, kZPage, 0, 1});
    c.zbuf = zbp | (static_cast<u64>(pick({0, 0, 1, 2, 10, static_cast<u32>(rng_() % 16)})) << 24) | (static_cast<u64>(one_in(4)) << 32);
    const u64 tpsm = pick({PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT8, PSMT8H, PSMT4, PSMT4HL, PSMT4HH, PSMZ32,
                           PSMZ24, PSMZ16, PSMZ16S});
    // Base 0 samples the frame being drawn and kZPage * 32 the Z buffer, again making the order of
    // reads and writes matter.
    const u64 tbp = fast ? kTexBlock : pick({kTexBlock, kTexBlock, 0, kZPage * 32});
    const u64 tfx = fast ? 0 : rng_() % 4;
    c.tex0 = tbp | (static_cast<u64>(1 + rng_() % 4) << 14) | (tpsm << 20) | (static_cast<u64>(rng_() % 11) << 26) |
             (static_cast<u64>(rng_() % 11) << 30) | (static_cast<u64>(rng_() & 1) << 34) | (tfx << 35) |
             (static_cast<u64>(pick({0, 2, 10})) << 51) | (static_cast<u64>(rng_() % 32) << 56);
    c.tex1 = (rng_() & 1) << 5;
    c.clamp = clamp_reg(rng_() % 4, rng_() % 4, rng_() % 1024, rng_() % 1024, rng_() % 1024, rng_() % 1024);
    r.texa = texa(rng_() % 256, rng_() & 1, rng_() % 256);
    const bool zte = rng_() % 3 != 0;
    const u32 ztst = pick({0, 1, 1, 2, 2, 3});
    // The fast sets may enable the alpha test, but only with comparison 1, which always passes.
    if (fast)
      c.test = test_reg(rng_() & 1, 1, rng_() % 256, rng_() % 4, false, 0, zte, ztst);
    else
      c.test = test_reg(rng_() & 1, rng_() % 8, rng_() % 256, rng_() % 4, one_in(4), rng_() & 1, zte, ztst);
    c.alpha = alpha_reg(rng_() % 4, rng_() % 4, rng_() % 4, rng_() % 4, rng_() % 256);
    c.fba = rng_() & 1;
    r.pabe = one_in(4);
    r.colclamp = rng_() & 1;
    r.fogcol = rng_() & 0xFFFFFF;
    r.scanmsk = one_in(4) ? rng_() % 4 : 0;
    const u64 x0 = one_in(2) ? 0 : rng_() % 16, y0 = one_in(2) ? 0 : rng_() % 16;
    // The maximum is never below the minimum, so the scissor always has at least one pixel, and it
    // stays within 128 × 64.
    const u64 x1 = one_in(2) ? 127 : x0 + rng_() % (128 - x0), y1 = one_in(2) ? 63 : y0 + rng_() % (64 - y0);
    c.scissor = x0 | (x1 << 16) | (y0 << 32) | (y1 << 48);
    c.xyoffset = (kOffset * 16) | (static_cast<u64>(kOffset * 16) << 32);
    prim_ = kTriangle | (rng_() & 1 ? kIip : 0) | (rng_() % 4 ? kTme : 0) | (!fast && one_in(3) ? kFge : 0) |
            (rng_() & 1 ? kAbe : 0) | (rng_() & 1 ? kFst : 0);
  }

  // (x, y) on the frame; the offset keeps negative positions in range.
  Vertex random_vertex(double x, double y) {
    // Half of the depths stay below 0x20000. They lie on both sides of 0xFFFF, where 16-bit
    // formats begin to clamp, which full 32-bit values would rarely show.
    Vertex v = vtx(x + kOffset, y + kOffset, static_cast<u32>(rng_()), one_in(2) ? static_cast<u32>(rng_()) : rng_() % 0x20000);
    v.u = rng_() % (16 * 1024);
    v.v = rng_() % (16 * 1024);
    std::uniform_real_distribution<float> st(-2.0f, 3.0f), q(0.25f, 4.0f);
    v.s = std::bit_cast<u32>(st(rng_));
    v.t = std::bit_cast<u32>(st(rng_));
    // One vertex in eight gets Q = 0, the case that acts as 1 for a single vertex and that
    // interpolation can approach inside a triangle.
    v.q = std::bit_cast<u32>(one_in(8) ? 0.0f : q(rng_));
    v.f = static_cast<u8>(rng_());
    return v;
  }

  // Mostly large triangles over the frame, some small or thin ones.
  std::vector<Vertex> random_triangle() {
    // The corners spread up to half the span to each side of a centre on the frame: 75 pixels for
    // large triangles, 6 for small ones.
    const double span = one_in(4) ? 12.0 : 150.0;
    const double cx = (rng_() % (16 * 128)) / 16.0, cy = (rng_() % (16 * 64)) / 16.0;
    auto coord = [&](double c) { return c + ((rng_() % 65536) / 65536.0 - 0.5) * span; };
    return {random_vertex(coord(cx), coord(cy)), random_vertex(coord(cx), coord(cy)),
            random_vertex(coord(cx), coord(cy))};
  }

  // Draws `v` on both forms from the start memory; false when the primitive
  // changed nothing.
  bool same_on_both(const std::vector<Vertex>& v) {
    const int n = static_cast<int>(v.size());
    std::memcpy(local_memory(), start_.data(), kLocalMemorySize);
    // The SSE2 result is drawn first and kept as the reference. The second selection leaves the
    // form under test in place for the next case.
    EXPECT_TRUE(sw_select_path(SwPath::Sse2));
    r_->prim = prim_;
    sw_draw_primitive(*r_, v.data(), n);
    reference_.assign(local_memory(), local_memory() + kLocalMemorySize);
    std::memcpy(local_memory(), start_.data(), kLocalMemorySize);
    EXPECT_TRUE(sw_select_path(GetParam()));
    sw_draw_primitive(*r_, v.data(), n);
    // Finds the first byte that differs, so a failure names one address and both values instead of
    // dumping all of memory.
    const auto diff = std::mismatch(reference_.begin(), reference_.end(), local_memory());
    EXPECT_TRUE(diff.first == reference_.end())
        << "byte " << (diff.first - reference_.begin()) << ": SSE2 wrote " << int{*diff.first} << ", "
        << path_name(GetParam()) << " " << int{*diff.second};
    // Tells the caller whether the triangle did anything. Callers add this up, since two forms
    // that both draw nothing would agree without proving much.
    return reference_ != start_;
  }

  Regs& r() { return *r_; }
  Context& ctx() { return r_->ctx[0]; }

  std::mt19937_64 rng_{20261216};
  u64 prim_ = kTriangle;

 private:
  std::vector<u8> start_, reference_;
  std::unique_ptr<Regs> r_;
  OnPath path_;
};

TEST_P(WideMatchesSse2, RandomScenesAndRegisterSets) {
  int drew = 0;
  for (int n = 0; n < 400; ++n) {
    SCOPED_TRACE(n);
    // Even rounds keep to the fast sets and odd rounds use every stage.
    random_regs(n % 2 == 0);
    drew += same_on_both(random_triangle());
    // Stops at the first differing scene, because its number and registers are what matter and
    // later ones would only flood the log.
    if (HasFailure()) return;
  }
  EXPECT_GT(drew, 180);  // about half the sets draw something
}

// Boxes of every width from 1 to 18 columns at every start column modulo 8,
// and across the page column at x = 64: the last group of a row is cut at
// the box's edge, never past it.
TEST_P(WideMatchesSse2, SpanEnds) {
  int drew = 0;
  for (int x0 : {0, 1, 2, 3, 4, 5, 6, 7, 8, 57, 60, 63}) {
    for (int w = 1; w <= 18; ++w) {
      SCOPED_TRACE(testing::Message() << "x0 " << x0 << " width " << w);
      random_regs(w % 3 != 0);
      ctx().test = test_reg(false, 1, 0, 0, false, 0, rng_() & 1, 1);
      // The whole frame and no skipped rows, so that only the box's own edges cut a row.
      ctx().scissor = (127u << 16) | (63ull << 48);
      r().scanmsk = 0;
      const double x1 = x0 + w, y1 = 2 + rng_() % 4;
      // The two triangles share the diagonal from (x0, 0) to (x1, y1) and together fill the box.
      // 12 starts and 18 widths with two triangles make 432 draws, of which more than 330 must
      // change memory.
      drew += same_on_both({random_vertex(x0, 0), random_vertex(x1, 0), random_vertex(x1, y1)});
      drew += same_on_both({random_vertex(x0, 0), random_vertex(x1, y1), random_vertex(x0, y1)});
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(drew, 330);
}

// The wide form reads 16-bit words from the aligned word that holds them and
// 32-bit ones in place: every buffer format keeps its pixels on their size.
TEST(SwizzleTables, EntriesKeepThePixelsAlignment) {
  const struct {
    u32 offset, words, align;
  } tables[] = {{T_OFF32, 2048, 4}, {T_OFFZ32, 2048, 4}, {T_OFF16, 4096, 2},
                {T_OFF16S, 4096, 2}, {T_OFFZ16, 4096, 2}, {T_OFFZ16S, 4096, 2}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.offset);
    // Entries are byte offsets within a page, so an offset that is a multiple of the pixel's size
    // never lets a pixel straddle two words.
    for (u32 i = 0; i < t.words; ++i) ASSERT_EQ(detail::swizzle[t.offset + i] % t.align, 0u) << i;
  }
}

// Every frame format with every Z format and depth test.
TEST_P(WideMatchesSse2, FrameAndDepthFormats) {
  for (u32 fpsm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ24, PSMZ16, PSMZ16S, PSMT8}) {
    for (u32 zfmt : {0u, 1u, 2u, 10u}) {
      for (u32 ztst = 0; ztst < 4; ++ztst) {
        SCOPED_TRACE(testing::Message() << "frame " << fpsm << " z " << zfmt << " ztst " << ztst);
        random_regs(true);
        // Clears the six format bits before putting in the new ones; width and mask stay as
        // random_regs() chose them.
        ctx().frame = (ctx().frame & ~(0x3Full << 24)) | (static_cast<u64>(fpsm) << 24);
        ctx().zbuf = kZPage | (static_cast<u64>(zfmt) << 24) | (static_cast<u64>(one_in(4)) << 32);
        ctx().test = test_reg(false, 1, 0, 0, false, 0, true, ztst);
        // The result is not counted here: with ztst 0 nothing passes, so an unchanged memory is
        // right for a quarter of the cases.
        same_on_both(random_triangle());
        if (HasFailure()) return;
      }
    }
  }
}

// Every texel format with every wrap mode on both axes, filtered and not.
TEST_P(WideMatchesSse2, TexelFormatsAndWrapModes) {
  for (u32 tpsm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT8H, PSMT4, PSMT4HL, PSMT4HH, PSMZ32, PSMZ16S}) {
    // The low two bits are the mode for S and the high two the mode for T, which covers all 16
    // pairs.
    for (u32 wrap = 0; wrap < 16; ++wrap) {
      for (u32 mmag = 0; mmag < 2; ++mmag) {
        SCOPED_TRACE(testing::Message() << "psm " << tpsm << " wms " << (wrap & 3) << " wmt " << (wrap >> 2)
                                        << " mmag " << mmag);
        random_regs(true);
        // random_regs() leaves a quarter of the primitives untextured, and those would not test a
        // texel format.
        prim_ |= kTme;
        ctx().tex0 = (ctx().tex0 & ~(0x3Full << 20)) | (static_cast<u64>(tpsm) << 20);
        ctx().tex1 = mmag << 5;
                ctx().clamp = clamp_reg(wrap & 3, wrap >> 2, rng_() % 64, rng_() % 64, rng_() % 64, rng_() % 64);
        same_on_both(random_triangle());
        if (HasFailure()) return;
      }
    }
  }
}

// Bilinear filtering of a magnified texture, where the wide form reads the
// two texels side by side in a row of most groups with one read of the
// table: every texel format with every horizontal wrap mode, the groups
// also crossing page columns, the texture's edge and clamps.
TEST_P(WideMatchesSse2, MagnifiedBilinearTexelPairs) {
  int drew = 0;
  for (u32 tpsm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT8H, PSMT4, PSMT4HL, PSMT4HH, PSMZ32, PSMZ16S}) {
    for (u32 wms = 0; wms < 4; ++wms) {
      for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(testing::Message() << "psm " << tpsm << " wms " << wms << " n " << n);
        random_regs(true);
        prim_ |= kTme | kFst;
        const u64 size = static_cast<u64>(6 + rng_() % 3);  // 64 to 256 texels
        ctx().tex0 = (ctx().tex0 & ~((0x3Full << 20) | (0xFull << 26) | (0xFull << 30))) |
                     (static_cast<u64>(tpsm) << 20) | (size << 26) | (size << 30);
        ctx().tex1 = 1u << 5;
        // The upper bounds start at 64 and the lower ones stay below it, so a region clamp always
        // has a valid range.
        ctx().clamp = clamp_reg(wms, rng_() % 4, rng_() % 64, 64 + rng_() % 192, rng_() % 64, 64 + rng_() % 192);
        // some 48 texels over the triangle's 150 columns
        std::vector<Vertex> v = random_triangle();
        // The starting texel lies anywhere in 256, also for a texture of 64, so many triangles run
        // over its edge and wrap or clamp there.
        const u32 u0 = rng_() % (16 * 256), v0 = rng_() % (16 * 256);
        for (Vertex& x : v) {
          x.u = u0 + rng_() % (16 * 48);
          x.v = v0 + rng_() % (16 * 48);
        }
        drew += same_on_both(v);
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(drew, 60);
}

// Texture coordinates whose lanes lie on both sides of 2^23, where the
// short floor stops being exact: such groups go pixel by pixel.
TEST_P(WideMatchesSse2, CoordinatesAtTheShortFloorsLimit) {
  for (float sign : {1.0f, -1.0f}) {
    for (u32 mmag = 0; mmag < 2; ++mmag) {
      for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(testing::Message() << "sign " << sign << " mmag " << mmag << " n " << n);
        random_regs(true);
        // kFst is cleared because UV coordinates have too few bits to get near 2^23; only S / Q
        // can.
        prim_ = (prim_ | kTme) & ~kFst;
        ctx().tex0 = (ctx().tex0 & ~((0xFull << 26) | (0xFull << 30))) | (10ull << 26) | (10ull << 30);
        ctx().tex1 = mmag << 5;
        ctx().test = test_reg(false, 1, 0, 0, false, 0, false, 1);
        ctx().scissor = (127u << 16) | (63ull << 48);
        r().scanmsk = 0;
        // S / Q * 1024 runs from 2^23 - 24 to 2^23 + 40 over the 64 columns
        std::vector<Vertex> v = {random_vertex(0, 0), random_vertex(64, 0), random_vertex(0, 8)};
        // One texel per column puts the limit at column 24, within a row. Below 2^23 a float can
        // still hold halves, from there on only whole numbers. The division by 1024 is exact,
        // being by a power of two.
        const float lo = sign * (8388608.0f - 24.0f) / 1024.0f, hi = sign * (8388608.0f + 40.0f) / 1024.0f;
        v[0] = with_stq(v[0], lo, 0.5f, 1.0f);
        v[1] = with_stq(v[1], hi, 0.5f, 1.0f);
        v[2] = with_stq(v[2], lo, 2.0f, 1.0f);
        EXPECT_TRUE(same_on_both(v));
        if (HasFailure()) return;
      }
    }
  }
}

// Every alpha test with every fail mode, with and without fog and
// destination alpha test.
TEST_P(WideMatchesSse2, AlphaTestFogAndDestinationAlpha) {
  for (u32 atst = 0; atst < 8; ++atst) {
    for (u32 afail = 0; afail < 4; ++afail) {
      for (u32 extra = 0; extra < 4; ++extra) {
        SCOPED_TRACE(testing::Message() << "atst " << atst << " afail " << afail << " fog " << (extra & 1)
                                        << " date " << (extra >> 1));
        random_regs(true);
        // Comparison 0 is left out for depth, so that a depth test which never passes does not
        // hide the alpha results.
        ctx().test = test_reg(true, atst, rng_() % 256, afail, extra >> 1, rng_() & 1, rng_() & 1, 1 + rng_() % 3);
        prim_ = (extra & 1) ? prim_ | kFge : prim_ & ~kFge;
        same_on_both(random_triangle());
        if (HasFailure()) return;
      }
    }
  }
}

// SSE2 is not listed, as it is the reference and would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(Paths, WideMatchesSse2, ::testing::Values(SwPath::Avx2, SwPath::Avx512), path_param_name);

const auto kEveryPath = ::testing::Values(SwPath::Sse2, SwPath::Avx2, SwPath::Avx512);
INSTANTIATE_TEST_SUITE_P(Paths, Raster, kEveryPath, path_param_name);
// TexRaster is a suite of its own although it derives from Raster, so without this line its tests
// would not be run on any form.
INSTANTIATE_TEST_SUITE_P(Paths, TexRaster, kEveryPath, path_param_name);

}  // namespace
