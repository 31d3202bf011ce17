#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/sw_raster.h"

namespace {

using namespace ps2::gs;

constexpr u32 kW = 640;
constexpr u32 kH = 448;

Vertex vtx(u32 x, u32 y, u32 rgba, u32 z, u32 u = 0, u32 v = 0) {
  Vertex o{};
  o.x = x * 16;
  o.y = y * 16;
  o.z = z;
  o.rgba = rgba;
  o.u = u * 16;
  o.v = v * 16;
  return o;
}

// A 640 × 448 PSMCT32 frame, Z32 buffer after it, flags from PRIM.
std::unique_ptr<Regs> frame_regs() {
  auto r = std::make_unique<Regs>();
  std::memset(r.get(), 0, sizeof(Regs));
  r->prmodecont = 1;
  Context& c = r->ctx[0];
  c.frame = (static_cast<u64>(kW / 64) << 16);
  c.zbuf = 140;  // pages after the frame
  c.scissor = (static_cast<u64>(kW - 1) << 16) | (static_cast<u64>(kH - 1) << 48);
  return r;
}

void BM_FlatSprite(benchmark::State& state) {
  auto r = frame_regs();
  r->prim = 6;
  const Vertex v[2] = {vtx(0, 0, 0x80402010, 0), vtx(kW, kH, 0x80402010, 0)};
  for (auto _ : state) sw_draw_primitive(*r, v, 2);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FlatSprite)->Name("flat_sprite_ct32_640x448")->Unit(benchmark::kMillisecond);

// The same sprite through the per-pixel pipeline, for the pair.
void BM_FlatSpritePerPixel(benchmark::State& state) {
  sw_set_span_fill(false);
  BM_FlatSprite(state);
  sw_set_span_fill(true);
}
BENCHMARK(BM_FlatSpritePerPixel)->Name("flat_sprite_ct32_640x448_per_pixel")->Unit(benchmark::kMillisecond);

// PSMT8 256 × 256 texture with a 32-bit CLUT, bilinear, MODULATE, Gouraud,
// Z test GEQUAL with Z write, alpha blending (Cs - Cd) * As + Cd.
void BM_TexturedTriangles(benchmark::State& state) {
  auto r = frame_regs();
  Context& c = r->ctx[0];
  const u32 tbp = 280 * 32;
  for (u32 y = 0; y < 256; ++y)
    for (u32 x = 0; x < 256; ++x) write_pixel(PSMT8, tbp, 4, x, y, (x * 7 + y * 13) & 0xFF);
  for (u32 i = 0; i < 256; ++i) r->clut[i] = 0x80000000u | (i * 0x010307u);
  c.tex0 = tbp | (4ull << 14) | (static_cast<u64>(PSMT8) << 20) | (8ull << 26) | (8ull << 30) | (1ull << 34);
  c.tex1 = 1u << 5;
  c.test = (1u << 16) | (2u << 17);
  c.alpha = 0 | (1u << 2) | (0u << 4) | (1u << 6);
  r->prim = 3 | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 8);  // IIP TME ABE FST
  const Vertex a[3] = {vtx(0, 0, 0x80FF8040, 100, 0, 0), vtx(kW, 0, 0x8040FF80, 200, 255, 0),
                       vtx(0, kH, 0x808040FF, 300, 0, 255)};
  const Vertex b[3] = {vtx(kW, 0, 0x8040FF80, 200, 255, 0), vtx(kW, kH, 0x80FFFFFF, 400, 255, 255),
                       vtx(0, kH, 0x808040FF, 300, 0, 255)};
  for (auto _ : state) {
    std::memset(local_memory() + 140 * 8192, 0, 140 * 8192);  // Z back to 0 so every pixel passes
    sw_draw_primitive(*r, a, 3);
    sw_draw_primitive(*r, b, 3);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_TexturedTriangles)->Name("t8_bilinear_modulate_ztest_blend_640x448")->Unit(benchmark::kMillisecond);

// Two flat-shaded triangles over the frame: no texture, depth or blending.
void BM_FlatTriangles(benchmark::State& state) {
  auto r = frame_regs();
  r->prim = 3;
  const Vertex a[3] = {vtx(0, 0, 0x80402010, 0), vtx(kW, 0, 0x80402010, 0), vtx(0, kH, 0x80402010, 0)};
  const Vertex b[3] = {vtx(kW, 0, 0x80402010, 0), vtx(kW, kH, 0x80402010, 0), vtx(0, kH, 0x80402010, 0)};
  for (auto _ : state) {
    sw_draw_primitive(*r, a, 3);
    sw_draw_primitive(*r, b, 3);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FlatTriangles)->Name("flat_triangles_ct32_640x448")->Unit(benchmark::kMillisecond);

// A benchmark on one form of the triangle rasteriser, for the pair with the
// form picked at start-up; skipped where the host cannot run it.
void on_path(benchmark::State& state, SwPath path, void (*bm)(benchmark::State&)) {
  const SwPath saved = sw_path();
  if (!sw_select_path(path)) {
    state.SkipWithError("this host cannot run the form");
    return;
  }
  bm(state);
  sw_select_path(saved);
}
BENCHMARK_CAPTURE(on_path, t8_sse2, SwPath::Sse2, BM_TexturedTriangles)
    ->Name("t8_bilinear_modulate_ztest_blend_640x448_sse2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(on_path, t8_avx2, SwPath::Avx2, BM_TexturedTriangles)
    ->Name("t8_bilinear_modulate_ztest_blend_640x448_avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(on_path, t8_avx512, SwPath::Avx512, BM_TexturedTriangles)
    ->Name("t8_bilinear_modulate_ztest_blend_640x448_avx512")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(on_path, flat_sse2, SwPath::Sse2, BM_FlatTriangles)
    ->Name("flat_triangles_ct32_640x448_sse2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(on_path, flat_avx2, SwPath::Avx2, BM_FlatTriangles)
    ->Name("flat_triangles_ct32_640x448_avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(on_path, flat_avx512, SwPath::Avx512, BM_FlatTriangles)
    ->Name("flat_triangles_ct32_640x448_avx512")
    ->Unit(benchmark::kMillisecond);

}  // namespace
