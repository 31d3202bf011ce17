// "Both" mode end to end: one register stream goes through the GS with
// PS2_GS=both, so the software rasteriser and the GPU renderer's own set-up,
// batching, binning and submission draw it from the same memory. GS memory is
// then read back with gpu_read_local and compared word for word; where the
// GPU differs by rule, the row turns the software result into the GPU's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gs/gif.h"
#include "gs/display.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "runtime/options.h"
#include "tests/gpu/gpu_test_hash.h"
#include "tests/gpu/gpu_diff_harness.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace gputest;
using namespace ps2::gs;

constexpr u32 kWords = kLocalMemorySize / 4;
// A 128 x 64 frame at page 0, Z at page 8, textures at block 0x2000.
constexpr u32 kFbw = 2;
constexpr u32 kZbp = 8;
constexpr u32 kTbp = 0x2000;

struct V {
  float x, y;
  u32 z;
  u32 rgba;
  u32 u = 0, v = 0;  // texels (UV mode)
  u8 fog = 0;
};

struct Prim {
  u64 prim;
  std::vector<V> v;
};

// Registers of context 1 and the shared ones a row may set.
struct State {
  u64 frame = frame_reg(0, kFbw, PSMCT32);
  u64 zbuf = zbuf_reg(kZbp, PSMZ32, true);
  u64 test = test_reg(0, 1, 0, 0, 0, 0, 1, 1);
  u64 alpha = 0, tex0 = tex0_reg(kTbp, 1, PSMCT32, 6, 6, 1, 1), tex1 = 0, clamp = 0;
  u64 scissor = scissor_reg(0, 127, 0, 63);
  u64 texa = 0x80ull | 0xC0ull << 32, fogcol = 0x00FF8040u;
  u64 scanmsk = 0, colclamp = 0, pabe = 0, fba = 0;
};

using Rule = std::function<void(u8* expected, const u8* before)>;

struct Row {
  const char* name;
  std::function<void(State&)> state;
  std::vector<Prim> prims;
  Rule rule = nullptr;
};

void apply(const State& s) {
  write_reg(kPRMODECONT, 1);
  write_reg(kXYOFFSET_1, 0);
  write_reg(kDTHE, 0);
  write_reg(kFRAME_1, s.frame);
  write_reg(kZBUF_1, s.zbuf);
  write_reg(kTEST_1, s.test);
  write_reg(kALPHA_1, s.alpha);
  write_reg(kTEX0_1, s.tex0);
  write_reg(kTEX1_1, s.tex1);
  write_reg(kCLAMP_1, s.clamp);
  write_reg(kSCISSOR_1, s.scissor);
  write_reg(kTEXA, s.texa);
  write_reg(kFOGCOL, s.fogcol);
  write_reg(kSCANMSK, s.scanmsk);
  write_reg(kCOLCLAMP, s.colclamp);
  write_reg(kPABE, s.pabe);
  write_reg(kFBA_1, s.fba);
}

// Pseudo primitives between draws.
constexpr u64 kTexflush = ~0ull;   // a TEXFLUSH write
constexpr u64 kMoveFrame = ~1ull;  // FRAME_1 moves to page 16

void kick(const Prim& p) {
  if (p.prim == kTexflush) return write_reg(kTEXFLUSH, 0);
  if (p.prim == kMoveFrame) return write_reg(kFRAME_1, frame_reg(16, kFbw, PSMCT32));
  write_reg(kPRIM, p.prim);
  for (const V& v : p.v) {
    write_reg(kRGBAQ, v.rgba | u64{0x3F800000} << 32);
    write_reg(kUV, (v.u & 0x3FFF) | u64(v.v & 0x3FFF) << 16);
    write_reg(kFOG, u64(v.fog) << 56);
    const u64 x = static_cast<u64>(v.x * 16.0f) & 0xFFFF, y = static_cast<u64>(v.y * 16.0f) & 0xFFFF;
    write_reg(kXYZ2, x | y << 16 | u64(v.z) << 32);
  }
}

// One GIF packet through path 3: A+D register writes, then image data in
// IMAGE tags of at most 4,096 quadwords, each handed over on its own so that
// the GPU sees the transfer arrive in pieces.
void gif_ad(const std::vector<std::pair<u32, u64>>& writes) {
  std::vector<u64> q;
  q.push_back(u64(writes.size()) | u64{1} << 60);  // NLOOP, NREG 1
  q.push_back(0xE);                                // A+D
  for (const auto& [reg, value] : writes) {
    q.push_back(value);
    q.push_back(reg);
  }
  gif_input(3, q.data(), static_cast<u32>(q.size() / 2));
}

void gif_image(const std::vector<u32>& pixels) {
  const u32 qwords = static_cast<u32>(pixels.size() / 4);
  for (u32 at = 0; at < qwords;) {
    const u32 n = std::min<u32>(qwords - at, 4096);
    std::vector<u64> q(2 + 2 * size_t{n});
    q[0] = u64(n) | u64{2} << 58 | u64(at + n == qwords) << 15;  // FLG IMAGE, EOP on the last
    std::memcpy(&q[2], pixels.data() + 4 * size_t{at}, 16 * size_t{n});
    gif_input(3, q.data(), n + 1);
    at += n;
  }
}

// A host-to-local transfer of a w x h rectangle at (0, 0) of buffer bp.
void transfer(u32 bp, u32 bw, u32 psm, u32 w, u32 h, const std::vector<u32>& pixels) {
  gif_ad({{kBITBLTBUF, u64(bp) << 32 | u64(bw) << 48 | u64(psm) << 56},
          {kTRXPOS, 0},
          {kTRXREG, u64(w) | u64(h) << 32},
          {kTRXDIR, 0}});
  gif_image(pixels);
}

// Frame, Z, texture and CLUT hold patterns, sent as GIF image transfers and
// a TEX0 CLUT load, so that both renderers build their memory and CLUT
// through their own transfer and CLUT paths.
constexpr u32 kCbp = 0x3000;

void build_scene() {
  // All of memory to zero: 1024 x 1024 CT32 pixels cover the 4 MiB.
  transfer(0, 16, PSMCT32, 1024, 1024, std::vector<u32>(1u << 20, 0));
  std::vector<u32> px(128 * 128);
  for (u32 i = 0; i < px.size(); ++i) px[i] = mix32(i);
  transfer(0, kFbw, PSMCT32, 128, 128, px);
  for (u32 i = 0; i < px.size(); ++i) {
    // Depths below, equal to and above the primitives' 0x1234.
    const u32 h = mix32(i + 5) % 3;
    px[i] = h == 0 ? 0x1000u : h == 1 ? 0x1234u : 0x2000u;
  }
  transfer(kZbp * 32, kFbw, PSMZ32, 128, 128, px);
  std::vector<u32> tex(64 * 1024);
  for (u32 i = 0; i < tex.size(); ++i) tex[i] = mix32(i + 0x9999);
  transfer(kTbp, 1, PSMCT32, 64, 1024, tex);
  std::vector<u32> clut(256);
  for (u32 i = 0; i < clut.size(); ++i) clut[i] = mix32(i + 77);
  transfer(kCbp, 1, PSMCT32, 16, 16, clut);
  // An 8-bit CT32 CLUT fills every entry; CLD 1 loads it.
  gif_ad({{kTEX0_1, tex0_reg(kTbp, 2, PSMT8, 6, 6, 1, 1) | u64(kCbp) << 37 | u64{1} << 61}});
}

u64 prim(u32 type, bool iip, bool tme = false, bool fge = false, bool abe = false) {
  return prim_reg(type, iip, tme, fge, abe, true);
}

Prim sprite(float x0, float y0, float x1, float y1, u32 rgba, bool tme = false, bool abe = false, bool fge = false,
            u8 fog = 0, u32 z = 0x1234) {
  return {prim(6, false, tme, fge, abe),
          {{x0, y0, z, rgba, static_cast<u32>(x0 * 16), static_cast<u32>(y0 * 16), fog},
           {x1, y1, z, rgba, static_cast<u32>(x1 * 16), static_cast<u32>(y1 * 16), fog}}};
}

// Right triangle with legs `a` (a power of two, so both sides' weights are exact).
Prim tri(float x, float y, float a, u32 c0, u32 c1, u32 c2, bool iip = true, bool tme = false, u32 z = 0x1234) {
  return {prim(3, iip, tme),
          {{x, y, z, c0, static_cast<u32>(x * 16), static_cast<u32>(y * 16)},
           {x + a, y, z, c1, static_cast<u32>((x + a) * 16), static_cast<u32>(y * 16)},
           {x, y + a, z, c2, static_cast<u32>(x * 16), static_cast<u32>((y + a) * 16)}}};
}

Prim line(float x0, float y0, float x1, float y1, u32 c) {
  return {prim(1, false), {{x0, y0, 0x1234, c}, {x1, y1, 0x1234, c}}};
}

// One of each kind, placed apart: what every state row draws.
std::vector<Prim> mix(bool tme = false, bool abe = false, bool fge = false, u8 fog = 0) {
  return {sprite(2, 3, 40, 30, 0x80402010u, tme, abe, fge, fog),
          {prim(3, true, tme, fge, abe),
           {{64, 0, 0x1234, 0x80000000u, 0, 0, fog},
            {128, 0, 0x1234, 0x80FC0000u, 64 * 16, 0, fog},
            {64, 64, 0x1234, 0x8000FC40u, 0, 64 * 16, fog}}},
          {prim(1, false, false, fge, abe), {{4, 40, 0x1234, 0x80102030u}, {36, 40, 0x1234, 0x80102030u}}},
          {prim(0, false, false, fge, abe), {{50, 50, 0x1234, 0x80303030u}}}};
}

void compare(const std::vector<u8>& gpu, const u8* expected, const char* name) {
  int bad = 0;
  std::string report;
  for (u32 i = 0; i < kWords; ++i) {
    u32 e, g;
    std::memcpy(&e, expected + 4 * i, 4);
    std::memcpy(&g, gpu.data() + 4 * i, 4);
    if (e == g) continue;
    if (++bad <= 6) {
      char line[96];
      std::snprintf(line, sizeof line, "  word 0x%05x: expected %08x gpu %08x\n", i, e, g);
      report += line;
    }
  }
  EXPECT_EQ(bad, 0) << name << "\n" << report;
}

class GpuBothMode : public testing::Test {
 protected:
  static void start(const char* scale) {
    testsupport::set_env("PS2_GS", "both");
    testsupport::set_env("PS2_BACKEND", "vulkan");
    testsupport::set_env("PS2_SCALE", scale);
    testsupport::StderrCapture cap;
    init();
    errors_ = cap.text();
  }

  void run(const std::vector<Row>& rows) {
    ASSERT_EQ(gpu_mode(), 1u) << errors_;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      testsupport::StderrCapture cap;
      build_scene();
      const std::vector<u8> before(local_memory(), local_memory() + kLocalMemorySize);
      State s;
      if (row.state) row.state(s);
      apply(s);
      for (const Prim& p : row.prims) kick(p);
      std::vector<u8> gpu(kLocalMemorySize, 0xEE);
      gpu_read_local(gpu.data(), 0, kLocalMemorySize);
      std::vector<u8> expected(local_memory(), local_memory() + kLocalMemorySize);
      // A row that draws nothing proves nothing.
      EXPECT_NE(std::memcmp(expected.data(), before.data(), kLocalMemorySize), 0);
      if (row.rule) row.rule(expected.data(), before.data());
      compare(gpu, expected.data(), row.name);
      const std::string text = cap.text();
      EXPECT_EQ(text.find("[gpu] error"), std::string::npos) << text;
    }
  }

  static std::string errors_;
};
std::string GpuBothMode::errors_;

// A Gouraud triangle whose vertices share one colour: the GPU's colour is
// the truncated weighted sum of the three (f32, the program's order of
// operations) and its alpha stays the vertices' alpha exactly, where the
// software interpolates both. Samples on an edge are left to the software.
Rule equal_colours(const Prim& p, u32& alpha_changes) {
  return [p, &alpha_changes](u8* exp, const u8*) {
    const float x0 = p.v[0].x, y0 = p.v[0].y, x1 = p.v[1].x, y1 = p.v[1].y, x2 = p.v[2].x, y2 = p.v[2].y;
    const float inv = 1.0f / ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
    const u32 rgba = p.v[0].rgba;
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 128; ++x) {
        const float px = static_cast<float>(x), py = static_cast<float>(y);
        const float w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) * inv;
        const float w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) * inv;
        const float e2 = ((x0 - px) * (y1 - py) - (x1 - px) * (y0 - py)) * inv;
        if (!(w0 > 0 && w1 > 0 && e2 > 0)) continue;
        const float w2 = 1.0f - w0 - w1;
        const u32 off = detail::addr_ct32(0, kFbw, x, y);
        u32 sw;
        std::memcpy(&sw, exp + off, 4);
        u32 out = rgba & 0xFF000000u;
        for (u32 n = 0; n < 3; ++n) {
          const float c = static_cast<float>((rgba >> (8 * n)) & 0xFF);
          out |= static_cast<u32>(static_cast<i32>(c * w0 + c * w1 + c * w2)) << (8 * n);
        }
        alpha_changes += (sw >> 24) != (out >> 24);
        std::memcpy(exp + off, &out, 4);
      }
  };
}

TEST_F(GpuBothMode, StatesOverEveryKind) {
  start("1");
  std::vector<Row> rows = {
      {"ct32", nullptr, mix()},
      {"ct24 keeps alpha", [](State& s) { s.frame = frame_reg(0, kFbw, PSMCT24); }, mix()},
      {"ct16 mask packing", [](State& s) { s.frame = frame_reg(0, kFbw, PSMCT16, 0x80F800F8u); }, mix()},
      {"ct16s", [](State& s) { s.frame = frame_reg(0, kFbw, PSMCT16S); }, mix()},
      {"fbmsk", [](State& s) { s.frame = frame_reg(0, kFbw, PSMCT32, 0x00FF00FFu); }, mix()},
      {"fba", [](State& s) { s.fba = 1; }, mix()},
      {"scanmsk 2", [](State& s) { s.scanmsk = 2; }, mix()},
      {"scissor", [](State& s) { s.scissor = scissor_reg(7, 90, 9, 33); }, mix()},
      {"date datm 1", [](State& s) { s.test = test_reg(0, 1, 0, 0, 1, 1, 1, 1); }, mix()},
      {"ztst 2 writes z", [](State& s) {
         s.test = test_reg(0, 1, 0, 0, 0, 0, 1, 2);
         s.zbuf = zbuf_reg(kZbp, PSMZ32, false);
       },
       mix()},
      {"ztst 3 z16", [](State& s) {
         s.test = test_reg(0, 1, 0, 0, 0, 0, 1, 3);
         s.zbuf = zbuf_reg(kZbp, PSMZ16, false);
       },
       mix()},
      {"atst gequal afail 3", [](State& s) { s.test = test_reg(1, 5, 0x80, 3, 0, 0, 1, 1); },
       {sprite(0, 0, 64, 64, 0x7F405060u), sprite(64, 0, 128, 64, 0x80405060u)}},
      {"blend ct32", [](State& s) { s.alpha = alpha_reg(0, 1, 0, 1, 0); }, mix(false, true)},
      {"blend ct24 ad", [](State& s) {
         s.frame = frame_reg(0, kFbw, PSMCT24);
         s.alpha = alpha_reg(0, 1, 1, 1, 0);
       },
       mix(false, true)},
      {"blend fix colclamp", [](State& s) {
         s.alpha = alpha_reg(0, 2, 2, 1, 0x90);
         s.colclamp = 1;
       },
       mix(false, true)},
      {"fog 0", nullptr, mix(false, false, true, 0)},
      {"fog 255", nullptr, mix(false, false, true, 255)},
  };
  run(rows);
}

TEST_F(GpuBothMode, TexturesThroughSetUp) {
  start("1");
  struct Tex {
    const char* name;
    u64 tex0, clamp, tex1;
  };
  static const Tex texs[] = {
      {"tfx 0 tcc", tex0_reg(kTbp, 1, PSMCT32, 6, 6, 1, 0), 0, 0},
      {"tfx 2", tex0_reg(kTbp, 1, PSMCT32, 6, 6, 0, 2), 0, 0},
      {"tex ct24", tex0_reg(kTbp, 1, PSMCT24, 6, 6, 1, 1), 0, 0},
      {"tex ct16", tex0_reg(kTbp, 1, PSMCT16, 6, 6, 1, 1), 0, 0},
      {"tex t8", tex0_reg(kTbp, 2, PSMT8, 6, 6, 1, 1), 0, 0},
      {"tex t4 csa 3", tex0_reg(kTbp, 2, PSMT4, 6, 6, 1, 1, 0, 3), 0, 0},
      {"tex t8h clut ct16", tex0_reg(kTbp, 2, PSMT8H, 6, 6, 1, 1, PSMCT16), 0, 0},
      {"tex t4hh", tex0_reg(kTbp, 2, PSMT4HH, 6, 6, 1, 1, 0, 7), 0, 0},
      {"clamp 16x16", tex0_reg(kTbp, 1, PSMCT32, 4, 4, 1, 1), clamp_reg(1, 1, 0, 0, 0, 0), 0},
      {"region repeat 0x0f 0x30", tex0_reg(kTbp, 1, PSMCT32, 6, 6, 1, 1), clamp_reg(3, 3, 0x0F, 0x30, 7, 0x10), 0},
      {"bilinear ct32", tex0_reg(kTbp, 1, PSMCT32, 6, 6, 1, 1), 0, 1ull << 5},
  };
  std::vector<Row> rows;
  for (const Tex& t : texs)
    rows.push_back({t.name, [t](State& s) {
                      s.tex0 = t.tex0;
                      s.clamp = t.clamp;
                      s.tex1 = t.tex1;
                    },
                    mix(true)});
  run(rows);
}

TEST_F(GpuBothMode, BatchesCutsAndRules) {
  start("1");
  // Small overlapping triangles with rising depth under GEQUAL: every tile
  // must see its primitives in kick order.
  std::vector<Prim> field;
  for (u32 i = 0; i < 300; ++i)
    field.push_back(tri(static_cast<float>(mix32(i) % 112), static_cast<float>(mix32(i + 999) % 48), 16,
                        0x80000000u | (mix32(i + 7) & 0xFCFCFC), 0x80000000u | (mix32(i + 8) & 0xFCFCFC),
                        0x80000000u | (mix32(i + 9) & 0xFCFCFC), (i & 1) != 0, false, 0x2000 + i * 4));
  // Texture = the frame itself: pixel (x, y) reads texel (x + 1, y + 16).
  Prim feedback = sprite(0, 0, 32, 32, 0x80808080u, true);
  feedback.v[0].u = 16, feedback.v[1].u = 33 * 16;
  feedback.v[0].v = 16 * 16, feedback.v[1].v = 48 * 16;
  auto self = [](State& s) { s.tex0 = tex0_reg(0, kFbw, PSMCT32, 7, 6, 1, 1); };
  // Off the 1/16 grid's exact cases on purpose: the rule must matter.
  const Prim equal{prim(3, true),
                   {{0.5f, 0.25f, 0x1234, 0x80FFFFFFu}, {61.25f, 3.5f, 0x1234, 0x80FFFFFFu},
                    {7.75f, 50.5f, 0x1234, 0x80FFFFFFu}}};
  u32 alpha_changes = 0;

  std::vector<Row> rows = {
      {"300 triangles in depth order", [](State& s) {
         s.test = test_reg(0, 1, 0, 0, 0, 0, 1, 2);
         s.zbuf = zbuf_reg(kZbp, PSMZ32, false);
       },
       field},
      {"long triangle binned per row", nullptr, {tri(0, 0, 64, 0x80000000u, 0x80FC0000u, 0x8000FC00u)}},
      {"shared edge drawn once", [](State& s) { s.alpha = alpha_reg(0, 2, 2, 1, 0x80); },
       {{prim(3, false, false, false, true),
         {{0, 0, 0x1234, 0x80101010u}, {32, 0, 0x1234, 0x80101010u}, {0, 32, 0x1234, 0x80101010u}}},
        {prim(3, false, false, false, true),
         {{32, 0, 0x1234, 0x80202020u}, {32, 32, 0x1234, 0x80202020u}, {0, 32, 0x1234, 0x80202020u}}}}},
      {"line 0..4 and zero length", nullptr, {line(0, 0, 4, 0, 0x80402010u), line(9, 9, 9, 9, 0x80402010u)}},
      {"feedback sprite reads pre-batch values", self, {feedback}},
      {"1:1 copy sprite", [](State& s) { s.tex0 = tex0_reg(0, kFbw, PSMCT32, 7, 6, 1, 0); },
       {sprite(0, 0, 64, 64, 0x40404040u, true)}},
      // After a TEXFLUSH the same read of a drawn box cuts the batch, so the
      // software's in-order result is the GPU's too.
      {"texflush cuts the batch", self,
       {sprite(0, 16, 64, 48, 0x80112233u), Prim{kTexflush, {}}, feedback}},
      {"frame change between primitives", nullptr,
       {sprite(0, 0, 64, 64, 0x80112233u), Prim{kMoveFrame, {}}, sprite(0, 0, 64, 64, 0x80445566u)}},
      {"equal colours by rule", nullptr, {equal}, equal_colours(equal, alpha_changes)},
      // The texture lies in the last of four pieces of a transfer, which the
      // GPU side gathers: the draw right after it must see it.
      {"texture in the gathered rest of a transfer", [](State&) {
         std::vector<u32> px(64 * 1024);
         for (u32 i = 0; i < px.size(); ++i) px[i] = mix32(i + 4242);
         transfer(kTbp - 0x380, 1, PSMCT32, 64, 1024, px);
       },
       {sprite(0, 0, 64, 64, 0x80808080u, true)}},
  };
  run(rows);
  EXPECT_GT(alpha_changes, 0u) << "the software kept every alpha: the rule went untested";
}

// At SCALE 2 sample 0 sits on the pixel's corner, where the software
// samples, so the resolved read-back equals software memory; a 1:1 UV sprite
// samples on the pixel grid, so all four samples of its pixels agree too.
TEST_F(GpuBothMode, ScaleTwoThroughTheResolve) {
  start("2");
  // The renderer starts once per process; ctest gives every test its own.
  if (gpu_mode() != 0 && ps2::gpu::gpu_device().scale != 2) GTEST_SKIP() << "the renderer already runs at SCALE 1";
  run({{"mix", nullptr, mix()}, {"textured mix", nullptr, mix(true)}});

  build_scene();
  apply(State{});
  kick(sprite(0, 0, 64, 64, 0x80808080u, true));
  gpu_wait_idle();
  ps2::gpu::GpuDevice& d = ps2::gpu::gpu_device();
  ASSERT_EQ(d.scale, 2u);
  std::vector<u32> vram(kWords * 4u);
  ps2::gpu::gpu_read_buffer_sync(d.vram, vram.size() * 4, vram.data(), 0);
  u32 bad = 0;
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      const u32 w = detail::addr_ct32(0, kFbw, x, y) / 4;
      u32 sw;
      std::memcpy(&sw, local_memory() + 4 * w, 4);
      for (u32 k = 0; k < 4; ++k) bad += vram[4 * w + k] != sw;
    }
  EXPECT_EQ(bad, 0u);
}

// Circuit 1 showing the 128 x 64 frame at page 0 in `psm`.
DisplayRegs shown_frame(u32 psm) {
  DisplayRegs r{};
  r.pmode = 1;
  r.dispfb1 = u64{kFbw} << 9 | u64{psm} << 15;
  r.display1 = u64{127} << 32 | u64{63} << 44;
  return r;
}

// With PS2_GS_COMPARE set, reading the displayed picture in "both" mode
// compares the software read-out with the GPU's display entry.
TEST_F(GpuBothMode, ComparedPicturesAgreeWithoutRuleFeatures) {
  testsupport::set_env("PS2_GS_COMPARE", "1");
  start("1");
  ASSERT_EQ(gpu_mode(), 1u) << errors_;
  ps2::options.pal = true;
  struct Case {
    const char* name;
    u32 psm;
  };
  for (const Case& c : {Case{"ct32", PSMCT32}, Case{"ct24", PSMCT24}, Case{"ct16", PSMCT16}}) {
    SCOPED_TRACE(c.name);
    build_scene();
    State s;
    s.frame = frame_reg(0, kFbw, c.psm);
    apply(s);
    for (const Prim& p : mix()) kick(p);
    std::vector<u32> px;
    u32 w = 0, h = 0;
    testsupport::StderrCapture cap;
    ASSERT_TRUE(read_display(shown_frame(c.psm), px, w, h));
    EXPECT_EQ(cap.text(), "[gs] gpu differs in 0 of 8192 pixels (max 0)\n");
    EXPECT_EQ(w * h, 8192u);
  }
}

// "show" hands out the GPU's picture: where the GPU differs by rule (equal
// vertex colours), the picture returned is the GPU's, not the software's.
TEST_F(GpuBothMode, ShowHandsOutTheGpuPicture) {
  testsupport::set_env("PS2_GS_COMPARE", "show");
  start("1");
  ASSERT_EQ(gpu_mode(), 1u) << errors_;
  ps2::options.pal = true;
  build_scene();
  apply(State{});
  kick({prim(3, true),
        {{0.5f, 0.25f, 0x1234, 0x80FFFFFFu}, {61.25f, 3.5f, 0x1234, 0x80FFFFFFu},
         {7.75f, 50.5f, 0x1234, 0x80FFFFFFu}}});
  const DisplayRegs regs = shown_frame(PSMCT32);
  std::vector<u32> shown, gpu;
  u32 w = 0, h = 0, gw = 0, gh = 0;
  testsupport::StderrCapture cap;
  ASSERT_TRUE(read_display(regs, shown, w, h));
  EXPECT_NE(cap.text().find("[gs] gpu differs in "), std::string::npos);
  DisplayView view{0, kFbw, PSMCT32, 0, 0, 128, 64, false};
  ASSERT_TRUE(gpu_read_display(view, gpu, gw, gh));
  EXPECT_EQ(shown, gpu);
  // The software's own read-out differs somewhere, or the row proves nothing.
  std::vector<u32> software(128 * 64);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x) {
      u32 v;
      std::memcpy(&v, local_memory() + detail::addr_ct32(0, kFbw, x, y), 4);
      software[y * 128 + x] = v | 0xFF000000u;
    }
  EXPECT_NE(shown, software);
}

}  // namespace
