// The raster entry against the software rasteriser: each row builds a scene
// in software local memory, copies it to the device, draws the same
// primitives with both, and compares all of GS memory word for word.
// Geometry sits on whole pixels or triangles whose doubled area is a power
// of two, so both sides' arithmetic is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gpu/gpu_device.h"
#include "tests/gpu/gpu_test_hash.h"
#include "tests/gpu/gpu_diff_harness.h"

namespace {

using namespace gputest;
using ps2::gs::Regs;

// The number WebGPU gives the Vulkan backend; run_rows compares it with the backend the harness
// reports, so rows never run on another backend unnoticed.
constexpr u32 kVulkan = 6;
// Local memory counted in 32-bit words. The device keeps this many words for each sample, so
// compare() reads kWords words per sample index.
constexpr u32 kWords = ps2::gs::kLocalMemorySize / 4;
// Frame at page 0 (64 pixels wide), Z at page 8, textures at block 0x2000.
constexpr u32 kZbp = 8;
// Blocks are 256 bytes, so this is byte 0x200000, far above the frame at 0 and the Z buffer at 8 *
// 8192 = 0x10000. Drawing therefore never changes the texture, except in the rows that point TEX0
// at the frame.
constexpr u32 kTbp = 0x2000;

// One comparison. The members are applied in order: state changes the registers before the upload,
// prims are drawn in sequence, and rule edits the software result after drawing. An unset state or
// rule is skipped.
struct Row {
  const char* name;
  std::function<void(Regs&)> state;  // registers beyond the defaults
  std::vector<DiffPrim> prims;
  // Range of frame words handed to run(). Both zero means an empty window, which suits rows whose
  // primitives don't read texels that the same batch has overwritten.
  u32 window_lo = 0, window_hi = 0;  // snapshot window in GS words
  // Where the GPU's value differs by rule: turns software memory into the
  // GPU's expected memory.
  std::function<void(u8* mem)> rule = nullptr;
};

// Frame, Z and texture areas hold a pattern; the CLUT too.
void fill_scene(Regs& r) {
  // The whole memory is rewritten for each row, so nothing drawn by one row can reach the next,
  // even though all rows share one harness.
  u8* m = ps2::gs::local_memory();
  std::memset(m, 0, ps2::gs::kLocalMemorySize);
  // This covers 0x20000 bytes, and the Z fill below then overwrites the upper half from 0x10000.
  // The order of the two loops matters: swapped, the Z buffer would hold noise and the equal-depth
  // rows would lose their meaning.
  for (u32 i = 0; i < 0x20000 / 4; ++i) {
    const u32 w = mix32(i);
    std::memcpy(m + 4 * i, &w, 4);
  }
  for (u32 i = 0; i < 0x10000 / 4; ++i) {
    // The same value as the default z of sprite(), tri() and line(), so a depth test with default
    // arguments meets exactly equal depths.
    const u32 w = 0x00001234u;
    std::memcpy(m + kZbp * 8192 + 4 * i, &w, 4);
  }
  for (u32 i = 0; i < 0x40000 / 4; ++i) {
    // The index offset starts the texture beyond the indices used for the frame (0 to 0x7FFF), so
    // a texel fetched from the frame by mistake doesn't carry the matching word.
    const u32 w = mix32(i + 0x9999);
    std::memcpy(m + kTbp * 256 + 4 * i, &w, 4);
  }
  // The palette is written straight into the register block, so indexed textures need no CLUT load
  // from memory first.
  for (u32 i = 0; i < 512; ++i) r.clut[i] = mix32(i + 77);
}

// The baseline that each row's state function then modifies: a CT32 frame 64 pixels wide, Z32 with
// writes masked, alpha and destination alpha tests off, depth test on but always passing, and a 64
// x 64 CT32 decal texture.
void default_state(Regs& r) {
  auto& c = r.ctx[0];
  c.frame = frame_reg(0, 1, 0x00);
  // The last argument masks Z writes. Rows that want to see depth results pass false, which brings
  // the Z area into the comparison.
  c.zbuf = zbuf_reg(kZbp, 0x30, true);
  c.test = test_reg(0, 1, 0, 0, 0, 0, 1, 1);
  c.scissor = scissor_reg(0, 63, 0, 63);
  c.tex0 = tex0_reg(kTbp, 1, 0x00, 6, 6, 1, 1);
  // TA0 = 0x80 sits in bits 0 to 7 and TA1 = 0xC0 in bits 32 to 39. They supply alpha to texels
  // that store one bit of it or none.
  r.texa = 0x80ull | 0xC0ull << 32;
}

// Builds a sprite with UV coordinates equal to its positions, so texel (x, y) lands on pixel (x,
// y). Mind the parameter order: here abe comes before fge, while prim_reg takes fge before abe.
DiffPrim sprite(float x0, float y0, float x1, float y1, u32 rgba, u32 z = 0x1234, bool tme = false,
                bool abe = false, bool fge = false, u8 fog = 0) {
  DiffPrim p{prim_reg(6, false, tme, fge, abe, true), {}, 2};
  // UV is fixed point with four fraction bits, hence the factor 16: a corner at x = 64 gets u =
  // 1024. S, T and Q are filled in too, but the last prim_reg argument selects UV.
  p.v[0] = vtx(x0, y0, z, rgba, 0, 0, 1, static_cast<u32>(x0 * 16), static_cast<u32>(y0 * 16), fog);
  p.v[1] = vtx(x1, y1, z, rgba, 0, 0, 1, static_cast<u32>(x1 * 16), static_cast<u32>(y1 * 16), fog);
  return p;
}

// Compares sample k of every GS word with software memory, so it has to run after run() and after
// any rule. A size mismatch ends it before the loop can index past the result.
void compare(DiffHarness& h, const char* name, u32 k = 0) {
  const auto gpu = h.gpu_words(0, kWords, k);
  ASSERT_EQ(gpu.size(), kWords) << name;
  const u8* m = ps2::gs::local_memory();
  int bad = 0;
  u32 first_bad = 0;
  std::string report;
  for (u32 i = 0; i < kWords; ++i) {
    u32 sw;
    std::memcpy(&sw, m + 4 * i, 4);
    if (sw != gpu[i]) {
      // Up to a million words can differ, so the report lists the first six and the final message
      // gives the total and the first position.
      if (bad < 6) {
        char line[96];
        std::snprintf(line, sizeof line, "  word 0x%05x: software %08x gpu %08x\n", i, sw, gpu[i]);
        report += line;
      }
      if (bad == 0) first_bad = i;
      ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << name << ": " << bad << " words differ from 0x" << std::hex << first_bad << "\n" << report;
}

// column_rows 0: the program's default (a column of 16 samples an
// invocation); 1: one sample an invocation, as on a GPU.
void run_rows(const std::vector<Row>& rows, u32 scale = 1, u32 column_rows = 0) {
  // One device serves all rows, as opening it is the costly step. Each row brings its own memory
  // and registers, which keeps the rows independent.
  DiffHarness h;
  std::string error;
  ASSERT_TRUE(h.open(scale, error, column_rows)) << error;
  ASSERT_EQ(h.backend(), kVulkan);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Regs r{};
    // The order is fixed: scene and registers first, then upload so both sides start from the same
    // bytes, then the draws, then run().
    fill_scene(r);
    default_state(r);
    if (row.state) row.state(r);
    h.upload(r);
    for (const DiffPrim& p : row.prims) h.draw(r, p);
    h.run(64, 64, row.window_lo, row.window_hi);
    // The rule edits software memory in place, so it must follow the drawing and come before the
    // first compare(); it runs once and its result serves all samples.
    if (row.rule) row.rule(ps2::gs::local_memory());
    // Without a rule every sample of a pixel equals the software pixel.
    for (u32 k = 0; k < scale * scale; ++k) compare(h, row.name, k);
  }
  // Device errors are gathered over all rows and shown once at the end, so they aren't lost when
  // the pixels happen to match.
  std::string errs;
  for (const auto& e : h.errors()) errs += e + "\n";
  EXPECT_TRUE(h.errors().empty()) << errs;
}

// Red is the low byte: R 0x10, G 0x20, B 0x40, A 0x80. Four different bytes make a swapped channel
// visible.
const u32 kColour = 0x80402010u;

// Covers how a finished colour and depth are stored. The CT16 rows keep the top five bits of a
// channel and the top bit of alpha: 0x00A0C0E0 gives R 28, G 24, B 20, A 0, packed as 0x531C.
TEST(GpuRasterDiff, FrameFormatsMasksAndDepth) {
  // Set FBMSK bits keep the old frame bits, so white through 0x00FF00FF changes green and alpha
  // alone. FBA forces the top alpha bit: 0x10203040 is stored as 0x90203040. SCANMSK 2 skips even
  // lines and 3 skips odd ones.
  std::vector<Row> rows = {
      {"ct32", nullptr, {sprite(4, 4, 40, 30, kColour)}},
      {"ct24 keeps alpha", [](Regs& r) { r.ctx[0].frame = frame_reg(0, 1, 0x01); }, {sprite(4, 4, 40, 30, kColour)}},
      {"ct16 packing", [](Regs& r) { r.ctx[0].frame = frame_reg(0, 1, 0x02); }, {sprite(3, 5, 41, 33, 0x80F8F8F8u)}},
      {"ct16s packing", [](Regs& r) { r.ctx[0].frame = frame_reg(0, 1, 0x0A); }, {sprite(3, 5, 41, 33, 0x00A0C0E0u)}},
      {"fbmsk ct32", [](Regs& r) { r.ctx[0].frame = frame_reg(0, 1, 0x00, 0x00FF00FFu); },
       {sprite(0, 0, 64, 64, 0xFFFFFFFFu)}},
      {"fbmsk ct16 alpha bit", [](Regs& r) { r.ctx[0].frame = frame_reg(0, 1, 0x02, 0x80000000u); },
       {sprite(0, 0, 64, 64, 0x00FFFFFFu)}},
      {"fba", [](Regs& r) { r.ctx[0].fba = 1; }, {sprite(0, 0, 64, 64, 0x10203040u)}},
      {"scanmsk 2", [](Regs& r) { r.scanmsk = 2; }, {sprite(0, 0, 64, 64, kColour)}},
      {"scanmsk 3", [](Regs& r) { r.scanmsk = 3; }, {sprite(0, 0, 64, 64, kColour)}},
      {"scissor", [](Regs& r) { r.ctx[0].scissor = scissor_reg(7, 20, 9, 33); }, {sprite(0, 0, 64, 64, kColour)}},
  };
  // Sprite and buffer depths are both 0x1234. ZTST 0 (never) and 3 (greater) reject the whole
  // sprite, while 1 (always) and 2 (greater or equal) draw it, so the loop pins down the equal
  // case.
  for (u32 zt = 0; zt < 4; ++zt) {
    static const char* names[4] = {"ztst 0 equal z", "ztst 1 equal z", "ztst 2 equal z", "ztst 3 equal z"};
    // zt is captured by value because run_rows calls the lambda long after this loop has ended.
    rows.push_back({names[zt], [zt](Regs& r) {
                      r.ctx[0].test = test_reg(0, 1, 0, 0, 0, 0, 1, zt);
                      r.ctx[0].zbuf = zbuf_reg(kZbp, 0x30, false);
                    },
                    {sprite(2, 2, 50, 40, kColour, 0x1234)}});
  }
  // 0xFFFFFFFF doesn't fit the 24 bits of this Z format, and 0x12345678 in the next row doesn't
  // fit 16. Z writes are on, so the stored depths are compared as well as the colours.
  rows.push_back({"z24 write saturates", [](Regs& r) { r.ctx[0].zbuf = zbuf_reg(kZbp, 0x31, false); },
                  {sprite(0, 0, 64, 20, kColour, 0xFFFFFFFFu)}});
  rows.push_back({"z16 write", [](Regs& r) { r.ctx[0].zbuf = zbuf_reg(kZbp, 0x32, false); },
                  {sprite(0, 0, 64, 20, kColour, 0x12345678u)}});
  // DATE tests the top bit of the alpha already in the frame against DATM. The two rows use the
  // same frame pattern and draw complementary sets of pixels.
  rows.push_back({"date datm 0", [](Regs& r) { r.ctx[0].test = test_reg(0, 1, 0, 0, 1, 0, 1, 1); },
                  {sprite(0, 0, 64, 64, kColour)}});
  rows.push_back({"date datm 1", [](Regs& r) { r.ctx[0].test = test_reg(0, 1, 0, 0, 1, 1, 1, 1); },
                  {sprite(0, 0, 64, 64, kColour)}});
  run_rows(rows);
}

TEST(GpuRasterDiff, AlphaTestBlendAndFog) {
  std::vector<Row> rows;
  static const char* afail_names[4] = {"atst less fails, afail 0", "afail 1", "afail 2", "afail 3"};
  // Alpha 0x80 is not less than the reference 0x40, so the test fails everywhere and AFAIL alone
  // decides: 0 writes nothing, 1 the frame, 2 depth, 3 RGB without alpha. Depth 0x5555 differs
  // from the stored 0x1234, so a depth write shows.
  for (u32 af = 0; af < 4; ++af)
    rows.push_back({afail_names[af], [af](Regs& r) {
                      r.ctx[0].test = test_reg(1, 2, 0x40, af, 0, 0, 1, 1);
                      r.ctx[0].zbuf = zbuf_reg(kZbp, 0x30, false);
                    },
                    {sprite(1, 1, 60, 60, kColour, 0x5555)}});
  static const char* atst_names[8] = {"atst 0", "atst 1", "atst 2", "atst 3", "atst 4", "atst 5", "atst 6", "atst 7"};
  // Three sprites carry alpha 0x7F, 0x80 and 0x81 around the reference 0x80, so each of the eight
  // comparisons meets below, equal and above. ATST 5 (greater or equal), for example, draws the
  // last two.
  for (u32 at = 0; at < 8; ++at)
    rows.push_back({atst_names[at], [at](Regs& r) { r.ctx[0].test = test_reg(1, at, 0x80, 0, 0, 0, 1, 1); },
                    {sprite(0, 0, 32, 32, 0x7F102030u), sprite(32, 0, 64, 32, 0x80102030u),
                     sprite(0, 32, 64, 64, 0x81102030u)}});
  // The arguments of alpha_reg pick A, B, C, D and FIX in (A - B) * C / 128 + D. Source alpha 0x60
  // is 96 / 128, so the result moves three quarters of the way from the old colour to the new.
  rows.push_back({"blend cs-cd*as+cd ct32", [](Regs& r) { r.ctx[0].alpha = alpha_reg(0, 1, 0, 1, 0); },
                  {sprite(0, 0, 64, 64, 0x60A0B0C0u, 0x1234, false, true)}});
  // A CT24 frame stores no alpha, and the GS takes destination alpha as 0x80, a factor of one. The
  // bytes above the colour still hold noise, which the blend must not pick up.
  rows.push_back({"blend ct24 ad", [](Regs& r) {
                    r.ctx[0].frame = frame_reg(0, 1, 0x01);
                    r.ctx[0].alpha = alpha_reg(0, 1, 1, 1, 0);
                  },
                  {sprite(0, 0, 64, 64, 0x60A0B0C0u, 0x1234, false, true)}});
  // 0xF0 * 0x90 / 128 = 270 before the old colour is added, so every channel overflows. Without
  // COLCLAMP the low eight bits stay (270 becomes 14 over a zero background); the next row clamps
  // to 255.
  rows.push_back({"blend fix, wraps without colclamp", [](Regs& r) { r.ctx[0].alpha = alpha_reg(0, 2, 2, 1, 0x90); },
                  {sprite(0, 0, 64, 64, 0x60F0F0F0u, 0x1234, false, true)}});
  rows.push_back({"blend fix with colclamp", [](Regs& r) {
                    r.ctx[0].alpha = alpha_reg(0, 2, 2, 1, 0x90);
                    r.colclamp = 1;
                  },
                  {sprite(0, 0, 64, 64, 0x60F0F0F0u, 0x1234, false, true)}});
  // Computes old colour minus 0xF0, which is negative for most values: 0x20 gives 32 - 240 = -208
  // and clamps to 0. It checks the lower end of the clamp.
  rows.push_back({"blend cd-cs negative, colclamp", [](Regs& r) {
                    r.ctx[0].alpha = alpha_reg(1, 0, 2, 2, 0x80);
                    r.colclamp = 1;
                  },
                  {sprite(0, 0, 64, 64, 0x60F0F0F0u, 0x1234, false, true)}});
  // With PABE a pixel blends when the top bit of its source alpha is set. The left sprite (0x70)
  // must be written unblended and the right one (0x90) blended.
  rows.push_back({"pabe", [](Regs& r) {
                    r.ctx[0].alpha = alpha_reg(0, 1, 0, 1, 0);
                    r.pabe = 1;
                  },
                  {sprite(0, 0, 32, 64, 0x70A0B0C0u, 0x1234, false, true),
                   sprite(32, 0, 64, 64, 0x90A0B0C0u, 0x1234, false, true)}});
  // These rows use both ends of the 8-bit fog coefficient. The fog colour (R 0x40, G 0x80, B 0xFF)
  // differs from kColour in each channel, so mixing the ends up shows.
  rows.push_back({"fog 255 keeps colour", [](Regs& r) { r.fogcol = 0x00FF8040u; },
                  {sprite(0, 0, 64, 64, kColour, 0x1234, false, false, true, 255)}});
  rows.push_back({"fog 0 gives fog colour", [](Regs& r) { r.fogcol = 0x00FF8040u; },
                  {sprite(0, 0, 64, 64, kColour, 0x1234, false, false, true, 0)}});
  run_rows(rows);
}

// Texture rows: a 64 x 64 texture at kTbp drawn 1:1 in UV mode.
TEST(GpuRasterDiff, TexturesFunctionsAndWrapModes) {
  std::vector<Row> rows;
  static const char* tfx_names[8] = {"tfx 0", "tfx 0 tcc", "tfx 1", "tfx 1 tcc",
                                     "tfx 2", "tfx 2 tcc", "tfx 3", "tfx 3 tcc"};
  // The low bit of i is TCC and the rest is TFX: i = 5 means highlight with texture alpha. Vertex
  // RGB 0x80 is a factor of one and alpha 0x40 one half, so the source of the alpha is visible.
  for (u32 i = 0; i < 8; ++i)
    rows.push_back({tfx_names[i], [i](Regs& r) { r.ctx[0].tex0 = tex0_reg(kTbp, 1, 0x00, 6, 6, i & 1, i >> 1); },
                    {sprite(0, 0, 64, 64, 0x40808080u, 0x1234, true)}});
  struct Psm {
    const char* name;
    u32 psm, cpsm, csa;
    u64 texa;
  };
  // Bit 15 of TEXA is AEM, which makes a texel with zero colour transparent. csa selects a group
  // of 16 palette entries, so T4 with csa 3 looks up entries 48 to 63.
  static const Psm psms[] = {
      {"tex ct24", 0x01, 0, 0, 0x80ull | 0xC0ull << 32},
      {"tex ct24 aem", 0x01, 0, 0, 0x80ull | 1ull << 15 | 0xC0ull << 32},
      {"tex ct16", 0x02, 0, 0, 0x80ull | 0xC0ull << 32},
      {"tex ct16 aem", 0x02, 0, 0, 0x80ull | 1ull << 15 | 0xC0ull << 32},
      {"tex t8 clut ct32", 0x13, 0, 0, 0},
      {"tex t8 clut ct16", 0x13, 2, 0, 0x30ull | 0xA0ull << 32},
      {"tex t4 csa 3", 0x14, 0, 3, 0},
      {"tex t8h", 0x1B, 0, 0, 0},
      {"tex t4hl", 0x24, 0, 5, 0},
      {"tex t4hh", 0x2C, 0, 7, 0},
  };
  for (const Psm& p : psms)
    rows.push_back({p.name, [p](Regs& r) {
                      // The buffer width is 2 because pages of the 8-bit and 4-bit formats are 128
                      // pixels wide, which is two 64-pixel units.
                      r.ctx[0].tex0 = tex0_reg(kTbp, 2, p.psm, 6, 6, 1, 1, p.cpsm, p.csa);
                      r.texa = p.texa;
                    },
                    {sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true)}});
  struct Wrap {
    const char* name;
    u64 clamp;
  };
  // For the 16 x 16 texture below, u = 17 becomes 1 with repeat and 15 with clamp. Region clamp
  // limits u to 5..20. Region repeat computes (u & 0x0F) | 0x30, so 17 becomes 0x31.
  static const Wrap wraps[] = {
      {"repeat", clamp_reg(0, 0, 0, 0, 0, 0)},
      {"clamp", clamp_reg(1, 1, 0, 0, 0, 0)},
      {"region clamp", clamp_reg(2, 2, 5, 20, 3, 9)},
      {"region repeat 0x0f 0x30", clamp_reg(3, 3, 0x0F, 0x30, 0x07, 0x10)},
  };
  for (const Wrap& w : wraps)
    rows.push_back({w.name, [w](Regs& r) {
                      // The texture shrinks to 16 x 16 while the sprite keeps UV up to 64, so
                      // coordinates run past the edge and the wrap mode takes effect.
                      r.ctx[0].tex0 = tex0_reg(kTbp, 1, 0x00, 4, 4, 1, 1);
                      r.ctx[0].clamp = w.clamp;
                    },
                    {sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true)}});
  // Bit 5 of TEX1 is MMAG, which turns on bilinear filtering for magnification. The T8 row filters
  // after the palette lookup, since palette indices can't be averaged.
  rows.push_back({"bilinear ct32", [](Regs& r) { r.ctx[0].tex1 = 1ull << 5; },
                  {sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true)}});
  rows.push_back({"bilinear t8", [](Regs& r) {
                    r.ctx[0].tex1 = 1ull << 5;
                    r.ctx[0].tex0 = tex0_reg(kTbp, 2, 0x13, 6, 6, 1, 1);
                  },
                  {sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true)}});
  run_rows(rows);
}

// All three vertices share one depth, so Z plays no part unless a caller changes it. With iip
// false the GS uses the colour of the last vertex, c2, for the whole triangle.
DiffPrim tri(float x0, float y0, float x1, float y1, float x2, float y2, u32 c0, u32 c1, u32 c2, bool iip = true,
             bool abe = false) {
  DiffPrim p{prim_reg(3, iip, false, false, abe, true), {}, 3};
  p.v[0] = vtx(x0, y0, 0x1234, c0);
  p.v[1] = vtx(x1, y1, 0x1234, c1);
  p.v[2] = vtx(x2, y2, 0x1234, c2);
  return p;
}

DiffPrim line(float x0, float y0, float x1, float y1, u32 c) {
  DiffPrim p{prim_reg(1, false, false, false, false, true), {}, 2};
  p.v[0] = vtx(x0, y0, 0x1234, c);
  p.v[1] = vtx(x1, y1, 0x1234, c);
  return p;
}

// Reads a frame pixel through the CT32 address swizzle for base 0 and a width of 64 pixels,
// matching default_state. It holds for CT32 frames with x below 64.
u32 word_of(const u8* m, u32 x, u32 y) {
  u32 w;
  std::memcpy(&w, m + ps2::gs::detail::addr_ct32(0, 1, x, y), 4);
  return w;
}
void set_word(u8* m, u32 x, u32 y, u32 w) { std::memcpy(m + ps2::gs::detail::addr_ct32(0, 1, x, y), &w, 4); }

// A flat triangle's colour on the GPU is the truncated weighted sum of three
// equal colours (f32, the program's operation order); its alpha stays exact.
u32 flat_rule(u8* m, float x0, float y0, float x1, float y1, float x2, float y2, u32 rgb) {
  // Dividing by the signed doubled area makes the weights positive inside for either winding. For
  // the row that uses this it is 3029.125, not a power of two, so the inverse is rounded and the
  // error appears.
  const float inv = 1.0f / ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
  u32 changed = 0;
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      const float px = static_cast<float>(x), py = static_cast<float>(y);
      const float w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) * inv;
      const float w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) * inv;
      const float e2 = ((x0 - px) * (y1 - py) - (x1 - px) * (y0 - py)) * inv;
      if (!(w0 > 0 && w1 > 0 && e2 > 0)) continue;  // rows keep samples off the edges' ties
      // The third weight comes from the other two by subtraction, while e2 above serves for the
      // inside test alone. Using e2 in the sum would round differently and give other truncated
      // values.
      const float w2 = 1.0f - w0 - w1;
      u32 out = word_of(m, x, y) & 0xFF000000u;
      for (u32 n = 0; n < 3; ++n) {
        const float c = static_cast<float>((rgb >> (8 * n)) & 0xFF);
        const float sum = c * w0 + c * w1 + c * w2;
        out |= static_cast<u32>(static_cast<i32>(sum)) << (8 * n);
      }
      // The comparison has to precede set_word, or no pixel would ever count as changed.
      changed += out != word_of(m, x, y);
      set_word(m, x, y, out);
    }
  return changed;
}

// Returns the rows instead of running them, because two tests use the same list with different
// sample layouts.
std::vector<Row> triangles_lines_and_points() {
  std::vector<Row> rows;
  rows.push_back({"gouraud triangle", nullptr,
                  {tri(0, 0, 32, 0, 0, 32, 0x80000000u, 0x80008000u, 0x80800080u)}});
  // The blend adds the source to the old colour (FIX 0x80 is a factor of one). A pixel on the
  // common diagonal x + y = 32 drawn by both triangles would gain 0x30 per channel instead of 0x10
  // or 0x20, and one drawn by neither would gain nothing.
  rows.push_back({"shared edge drawn once", [](Regs& r) { r.ctx[0].alpha = alpha_reg(0, 2, 2, 1, 0x80); },
                  {tri(0, 0, 32, 0, 0, 32, 0x80101010u, 0x80101010u, 0x80101010u, true, true),
                   tri(32, 0, 32, 32, 0, 32, 0x80202020u, 0x80202020u, 0x80202020u, true, true)}});
  rows.push_back({"line 0..4", nullptr, {line(0, 0, 4, 0, kColour)}});
  rows.push_back({"line vertical", nullptr, {line(5, 2, 5, 30, kColour)}});
  rows.push_back({"line zero length", nullptr, {line(9, 9, 9, 9, kColour)}});
  DiffPrim pt{prim_reg(0, false, false, false, false, true), {}, 1};
  pt.v[0] = vtx(13, 17, 0x1234, kColour);
  rows.push_back({"point", nullptr, {pt}});
  // (0,0)-(4,2): steps 4, y = k / 2 lands on halves at k = 1 and 3; the GPU
  // rounds them to even, the software away from zero.
  rows.push_back({"line half steps round to even by rule", nullptr, {line(0, 0, 4, 2, kColour)}, 0, 0, [](u8* m) {
                    // The end point isn't drawn, so k stops at 3. Only k = 1 differs: y = 0.5 goes
                    // to 1 in software and to 0 on the GPU. At k = 3, y = 1.5 rounds to 2 both
                    // ways and the loop skips it.
                    for (u32 k = 0; k < 4; ++k) {
                      const float y = 2.0f * static_cast<float>(k) / 4.0f;
                      const u32 sw_y = static_cast<u32>(std::lround(y)), gpu_y = static_cast<u32>(std::nearbyint(y));
                      if (sw_y == gpu_y) continue;
                      // Puts back the background word that fill_scene stored there, derived from
                      // the same word index, before the pixel is set at the GPU's row.
                      set_word(m, k, sw_y, mix32(ps2::gs::detail::addr_ct32(0, 1, k, sw_y) / 4));
                      set_word(m, k, gpu_y, kColour);
                    }
                  }});
  rows.push_back({"z16 triangle clamps depth", [](Regs& r) {
                    r.ctx[0].zbuf = zbuf_reg(kZbp, 0x32, false);
                    r.ctx[0].frame = frame_reg(0, 1, 0x00);
                  },
                  {[] {
                    DiffPrim p = tri(0, 0, 32, 0, 0, 32, kColour, kColour, kColour);
                    // 0x123456 needs more than the 16 bits of this Z format, and writes are on, so
                    // the stored depth shows how each side reduces it.
                    p.v[0].z = p.v[1].z = p.v[2].z = 0x123456;
                    return p;
                  }()}});
  rows.push_back({"flat triangle 255 by rule", nullptr,
                  {tri(0.5f, 0.25f, 61.25f, 3.5f, 7.75f, 50.5f, 0x11111111u, 0x22222222u, 0xFFFFFFFFu, false)}, 0, 0,
                  [](u8* m) {
                    // The geometry is chosen so that the rule matters somewhere.
                    EXPECT_GT(flat_rule(m, 0.5f, 0.25f, 61.25f, 3.5f, 7.75f, 50.5f, 0xFFFFFFu), 0u);
                  }});
  return rows;
}

TEST(GpuRasterDiff, TrianglesLinesAndPoints) { run_rows(triangles_lines_and_points()); }

// The layout a GPU device gets: every invocation of the tile owns a sample.
TEST(GpuRasterDiff, OneSampleAnInvocation) {
  // The adapter type picks the layout: a software adapter gets columns of 16 samples, a discrete
  // GPU one. The row list then runs with the one-sample layout forced through column_rows.
  EXPECT_EQ(ps2::gpu::gpu_raster_column_rows(wgpu_enum::kAdapterCpu), 16u);
  EXPECT_EQ(ps2::gpu::gpu_raster_column_rows(1), 1u);  // discrete GPU
  run_rows(triangles_lines_and_points(), 1, 1);
}

TEST(GpuRasterDiff, FeedbackAndCopySprites) {
  // Texture = the frame itself (block 0, CT32, 64 x 64), decal.
  auto self = [](Regs& r) { r.ctx[0].tex0 = tex0_reg(0, 1, 0x00, 6, 6, 1, 1); };
  DiffPrim shifted = sprite(0, 0, 32, 32, 0x80808080u, 0x1234, true);
  // Pixel (x, y) reads texel (x + 1, y + 16): the software reads it before
  // drawing it; the device reads it from the pre-batch copy.
  shifted.v[0].u = 16, shifted.v[1].u = 33 * 16;
  shifted.v[0].v = 16 * 16, shifted.v[1].v = 48 * 16;
  // The first window covers words 0 to 2047, the page with rows 0 to 31, which are all the rows
  // the sprite writes. Texels in rows 32 to 47 stay unchanged. In the copy row each pixel reads
  // itself, so no snapshot is needed.
  std::vector<Row> rows = {
      {"feedback sprite reads pre-batch values", self, {shifted}, 0, 2048},
      {"1:1 copy sprite with the empty window", self, {sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true)}},
      {"16-bit frame blend", [](Regs& r) {
         r.ctx[0].frame = frame_reg(0, 1, 0x02);
         // CT16 destination alpha is one bit, read as 0 or 0x80, so this blend yields either the
         // old colour or the source for each pixel.
         r.ctx[0].alpha = alpha_reg(0, 1, 1, 1, 0);
       },
       {sprite(0, 0, 64, 64, 0x60A0B0C0u, 0x1234, false, true)}},
      {"16-bit frame date", [](Regs& r) {
         r.ctx[0].frame = frame_reg(0, 1, 0x02);
         r.ctx[0].test = test_reg(0, 1, 0, 0, 1, 1, 1, 1);
       },
       {sprite(0, 0, 64, 64, kColour)}},
  };
  run_rows(rows);
}

// At SCALE 2 a 1:1 UV sprite without filtering samples on the pixel grid, so
// all four samples equal the software pixel; bilinear T8 samples differ.
TEST(GpuRasterDiff, ScaleTwoSprites) {
  std::vector<Row> rows = {
      {"1:1 uv sprite", nullptr, {sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true)}},
      {"untextured sprite", nullptr, {sprite(3, 5, 41, 33, kColour)}},
  };
  run_rows(rows, 2);

  // Done by hand because run_rows demands that all samples match the software, and with bilinear
  // filtering that holds for sample 0 alone.
  DiffHarness h;
  std::string error;
  ASSERT_TRUE(h.open(2, error)) << error;
  Regs r{};
  fill_scene(r);
  default_state(r);
  r.ctx[0].tex1 = 1ull << 5;
  r.ctx[0].tex0 = tex0_reg(kTbp, 2, 0x13, 6, 6, 1, 1);
  h.upload(r);
  h.draw(r, sprite(0, 0, 64, 64, 0x80808080u, 0x1234, true));
  h.run(64, 64);
  compare(h, "bilinear t8 sample 0", 0);
  // Samples 0 and 3 are opposite corners of the 2 x 2 group in a pixel. The 4096 words are the
  // whole 64 x 64 frame.
  const auto s0 = h.gpu_words(0, 4096, 0), s3 = h.gpu_words(0, 4096, 3);
  ASSERT_EQ(s0.size(), 4096u);
  ASSERT_EQ(s3.size(), 4096u);
  u32 differ = 0;
  for (u32 i = 0; i < 4096; ++i) differ += s0[i] != s3[i];
  // More than half of the pixels must differ; some may still agree by chance after filtering and
  // rounding.
  EXPECT_GT(differ, 2048u) << "bilinear samples should use their own sub-pixel positions";
}

// At SCALE 3 a tile row of 16 samples spans 5 1/3 pixels, so the samples an
// invocation walks down its tile belong to several pixel rows with differing
// sample indices. Pixel-decided primitives must still give every sample the
// software pixel, in kick order (the blend reads what the previous one left);
// a triangle's sample 0 sits on the pixel corner and matches too. Only the
// frame (words 0..4095) is drawn, so only it is read back.
class ScaleThree : public ::testing::TestWithParam<u32> {};

TEST_P(ScaleThree, SamplesAcrossPixelRows) {
  DiffPrim pt{prim_reg(0, false, false, false, false, true), {}, 1};
  pt.v[0] = vtx(20, 21, 0x1234, kColour);
  DiffPrim a = sprite(3, 5, 41, 33, 0x40FF2010u), b = sprite(11, 2, 29, 47, 0x80103050u);
  // Sprite a has alpha 0x40 and mixes half and half, while b has 0x80 and replaces what is below.
  // Drawing a, b, a therefore gives a different picture if the order is not kept.
  a.prim = b.prim = prim_reg(6, false, false, false, true, true);
  struct Case {
    const char* name;
    std::vector<DiffPrim> prims;
    u32 samples;  // samples compared with the software pixel
  };
  // Nine samples are all of a 3 x 3 pixel. Triangles are sampled at sub-pixel positions, so just
  // sample 0 can be held against the software.
  const std::vector<Case> cases = {
      {"overlapping blended sprites", {a, b, a}, 9},
      {"lines and a point", {line(5, 2, 5, 30, kColour), line(0, 0, 30, 30, kColour), pt}, 9},
      {"triangles at sample 0",
       {tri(0, 0, 32, 0, 0, 32, 0x80000000u, 0x80008000u, 0x80800080u),
        tri(32, 0, 32, 32, 0, 32, 0x80202020u, 0x80202020u, 0x80202020u)},
       1},
  };
  DiffHarness h;
  std::string error;
  ASSERT_TRUE(h.open(3, error, GetParam())) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Regs r{};
    fill_scene(r);
    default_state(r);
    // Set for every case, but it affects the sprites alone, since the other primitives have
    // blending off.
    r.ctx[0].alpha = alpha_reg(0, 1, 0, 1, 0);
    h.upload(r);
    for (const DiffPrim& p : c.prims) h.draw(r, p);
    h.run(64, 64);
    for (u32 k = 0; k < c.samples; ++k) {
      const auto gpu = h.gpu_words(0, 4096, k);
      ASSERT_EQ(gpu.size(), 4096u);
      u32 bad = 0, first = 0;
      for (u32 i = 0; i < 4096; ++i) {
        u32 sw;
        std::memcpy(&sw, ps2::gs::local_memory() + 4 * i, 4);
        // The count rises only on a mismatch, because the right-hand side is evaluated only then,
        // and the first one records its position.
        if (sw != gpu[i] && bad++ == 0) first = i;
      }
      EXPECT_EQ(bad, 0u) << "sample " << k << ", first at word 0x" << std::hex << first;
    }
  }
  EXPECT_TRUE(h.errors().empty());
}

// The default column of 16 samples, and one sample an invocation.
INSTANTIATE_TEST_SUITE_P(GpuRasterDiff, ScaleThree, ::testing::Values(0u, 1u));

}  // namespace
