// A fixed 640 x 448 scene of 5,000 textured triangles drawn by the GPU
// renderer on this machine's device and by the software rasteriser in the
// same run. Target: ratio (device / software) <= 1; lavapipe spreads tiles
// over all cores, so losing to one CPU thread means batching or binning is
// broken. The device side is the renderer's own path: set-up of every
// primitive, the flush with its binning, the submission and the wait for
// completion. The raw variant runs the raster entry over box-binned records
// made by the test harness, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/sw_raster.h"
#include "tests/gpu/gpu_diff_harness.h"

namespace {

using namespace gputest;
using ps2::gs::Regs;

constexpr u32 kPrims = 5000;
constexpr u32 kTbp = 0x3000;

struct Scene {
  Regs regs{};
  std::vector<DiffPrim> prims;
};

Scene make_scene(bool textured = true) {
  Scene s;
  auto& c = s.regs.ctx[0];
  c.frame = frame_reg(0, 10, 0x00);
  c.zbuf = zbuf_reg(150, 0x30, false);
  c.test = test_reg(0, 1, 0, 0, 0, 0, 1, 2);
  c.scissor = scissor_reg(0, 639, 0, 447);
  c.tex0 = tex0_reg(kTbp, 1, 0x00, 6, 6, 1, 0);
  s.regs.texa = 0x80;
  s.regs.prmodecont = 1;
  s.regs.prim = prim_reg(3, true, textured, false, false, true);
  u32 seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (u32 i = 0; i < kPrims; ++i) {
    const float x = static_cast<float>(next() % 600), y = static_cast<float>(next() % 410);
    const float w = static_cast<float>(8 + next() % 32), h = static_cast<float>(8 + next() % 32);
    DiffPrim p{prim_reg(3, true, textured, false, false, true), {}, 3};
    const u32 z = 0x1000 + i;
    p.v[0] = vtx(x, y, z, 0x80FFFFFFu, 0, 0, 1, 0, 0);
    p.v[1] = vtx(x + w, y, z, 0x80808080u, 0, 0, 1, 64 * 16, 0);
    p.v[2] = vtx(x, y + h, z, 0x80404040u, 0, 0, 1, 0, 64 * 16);
    s.prims.push_back(p);
  }
  return s;
}

void fill_memory() {
  u8* m = ps2::gs::local_memory();
  std::memset(m, 0, ps2::gs::kLocalMemorySize);
  for (u32 i = 0; i < 64 * 64; ++i) {
    const u32 w = i * 0x9E3779B9u;
    std::memcpy(m + kTbp * 256 + 4 * i, &w, 4);
  }
}

// The device starts from the same memory as the software rasteriser.
void mirror_memory() {
  gpu_wait_idle();
  ps2::gpu::GpuDevice& d = ps2::gpu::gpu_device();
  d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, ps2::gs::local_memory(), ps2::gs::kLocalMemorySize);
  gpu_wait_idle();
}

double software_pass(Scene& scene) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const DiffPrim& p : scene.prims) ps2::gs::sw_draw_primitive(scene.regs, p.v, 3);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State& state, double gpu_s, double sw_s) {
  const double n = static_cast<double>(state.iterations());
  state.counters["gpu_ms"] = gpu_s / n * 1e3;
  state.counters["sw_ms"] = sw_s / n * 1e3;
  state.counters["ratio"] = sw_s > 0 ? gpu_s / sw_s : 0;
}

void BM_GpuRasterVsSoftware(benchmark::State& state) {
  setenv("PS2_BACKEND", "vulkan", 0);
  static const bool ok = gpu_init(1);
  if (!ok || ps2::gpu::gpu_device().scale != 1) {
    state.SkipWithError("no device at SCALE 1");
    return;
  }
  Scene scene = make_scene(state.range(0) != 0);
  fill_memory();
  mirror_memory();
  // The driver compiles the raster pipeline at its first dispatch.
  gpu_draw(scene.regs, scene.prims[0].v, 3);
  gpu_wait_idle();
  double gpu_s = 0, sw_s = 0, cpu_s = 0;
  const ps2::gpu::GpuFlushStats before = ps2::gpu::gpu_flush_stats();
  for (auto _ : state) {
    const std::clock_t c0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    for (const DiffPrim& p : scene.prims) gpu_draw(scene.regs, p.v, 3);
    gpu_wait_idle();
    const double g = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu_s += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    gpu_s += g;
    sw_s += software_pass(scene);
    state.SetIterationTime(g);
  }
  report(state, gpu_s, sw_s);
  const ps2::gpu::GpuFlushStats& after = ps2::gpu::gpu_flush_stats();
  const double n = static_cast<double>(state.iterations());
  // Processor time of every thread (the driver's workers included): the
  // work the device side costs, less disturbed by other load than wall time.
  state.counters["gpu_cpu_ms"] = cpu_s / n * 1e3;
  state.counters["tiles"] = static_cast<double>(after.tiles - before.tiles) / n;
  state.counters["entries"] = static_cast<double>(after.tile_entries - before.tile_entries) / n;
}
// Arg 1 is the target scene; arg 0 the same triangles untextured, which
// shows how much of the time texel reads take.
BENCHMARK(BM_GpuRasterVsSoftware)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// The raster entry alone over the harness's box binning (every tile a
// primitive's box touches), on a bare device of its own.
void BM_RasterEntryBoxBinned(benchmark::State& state) {
  static DiffHarness* h = nullptr;
  static std::string error;
  if (!h) {
    h = new DiffHarness;
    if (!h->open(1, error) || h->backend() != 6) {
      state.SkipWithError(("no Vulkan device: " + error).c_str());
      return;
    }
  }
  Scene scene = make_scene();
  fill_memory();
  h->upload(scene.regs);
  h->queue(scene.regs, scene.prims[0]);
  h->run(640, 448);
  h->finish();
  double gpu_s = 0, sw_s = 0;
  for (auto _ : state) {
    for (const DiffPrim& p : scene.prims) h->queue(scene.regs, p);
    const auto t0 = std::chrono::steady_clock::now();
    h->run(640, 448);
    h->finish();
    const double g = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    gpu_s += g;
    sw_s += software_pass(scene);
    state.SetIterationTime(g);
  }
  report(state, gpu_s, sw_s);
}
BENCHMARK(BM_RasterEntryBoxBinned)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
