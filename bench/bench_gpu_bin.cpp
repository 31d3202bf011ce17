// CPU cost of a batch flush: binning into tiles, the tile table and lists.
// Targets: 65,536 triangles of at most 16 x 16 pixels <= 3 ms; 10 full-screen
// triangles <= 50 us (per-row spans must not fall back to box fill).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gs/regs.h"

namespace {

using namespace ps2::gpu;
using ps2::gs::Regs;
using ps2::gs::Vertex;

Vertex at(float x, float y) {
  Vertex v{};
  v.x = static_cast<u32>(x * 16.0f);
  v.y = static_cast<u32>(y * 16.0f);
  v.rgba = 0x80808080u;
  v.q = std::bit_cast<u32>(1.0f);
  return v;
}

Regs target() {
  Regs r;
  std::memset(&r, 0, sizeof(r));
  r.prmodecont = 1;
  r.prim = 3 | 1 << 3;
  r.ctx[0].frame = 10ull << 16;
  r.ctx[0].zbuf = 0x100 | 1ull << 32;
  r.ctx[0].scissor = 639ull << 16 | 447ull << 48;
  return r;
}

// Fills the batch with `tris` (three vertices each) and keeps a copy.
GpuBatch build(const std::vector<Vertex>& tris) {
  gpu_batch_reset();
  GpuDevice& d = gpu_device();
  d.scale = 1;
  Regs r = target();
  for (size_t i = 0; i + 2 < tris.size(); i += 3) gpu_draw_prim(r, &tris[i], 3);
  return gpu_batch();
}

void run(benchmark::State& state, const GpuBatch& saved) {
  GpuDevice& d = gpu_device();
  for (auto _ : state) {
    state.PauseTiming();
    gpu_batch() = saved;
    d.data_words.clear();
    d.params_list.clear();
    d.dispatch_list.clear();
    state.ResumeTiming();
    gpu_flush();
    benchmark::DoNotOptimize(d.data_words.data());
  }
  state.counters["prims"] = static_cast<double>(saved.prim_count());
  gpu_batch_reset();
}

void BM_BinSmallTriangles(benchmark::State& state) {
  std::vector<Vertex> tris;
  // 65,535 small triangles scattered over the screen, kept below the
  // automatic flush; the last one is appended as a copy.
  for (u32 i = 0; i + 1 < kMaxBatchPrims; ++i) {
    const float x = static_cast<float>((i * 37) % 620), y = static_cast<float>((i * 11) % 430);
    tris.push_back(at(x, y));
    tris.push_back(at(x + 15, y + 2));
    tris.push_back(at(x + 3, y + 16));
  }
  GpuBatch saved = build(tris);
  saved.prims.insert(saved.prims.end(), saved.prims.end() - kPrimWords, saved.prims.end());
  saved.boxes.insert(saved.boxes.end(), saved.boxes.end() - 2, saved.boxes.end());
  run(state, saved);
}
BENCHMARK(BM_BinSmallTriangles)->Unit(benchmark::kMillisecond);

void BM_BinFullScreenTriangles(benchmark::State& state) {
  std::vector<Vertex> tris;
  for (int i = 0; i < 5; ++i) {
    tris.push_back(at(0, 0));
    tris.push_back(at(640, 0));
    tris.push_back(at(0, 448));
    tris.push_back(at(640, 0));
    tris.push_back(at(640, 448));
    tris.push_back(at(0, 448));
  }
  run(state, build(tris));
}
BENCHMARK(BM_BinFullScreenTriangles)->Unit(benchmark::kMicrosecond);

}  // namespace
