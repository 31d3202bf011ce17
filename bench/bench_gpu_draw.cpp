// CPU cost of `gpu_draw`'s set-up for a same-state triangle strip. Target:
// <= 40 ns per primitive, so a heavy field of about 60 k primitives at 60
// fields/s takes at most 15 % of the render thread. The batch is emptied
// outside the timing before it would flush.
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

void BM_SameStateStrip(benchmark::State& state) {
  gpu_batch_reset();
  GpuDevice& d = gpu_device();
  d.scale = 1;
  Regs r;
  std::memset(&r, 0, sizeof(r));
  r.prmodecont = 1;
  r.prim = 4 | 1 << 3 | 1 << 4;  // Gouraud, textured strip
  r.ctx[0].frame = 10ull << 16;
  r.ctx[0].zbuf = 0x100 | 1ull << 32;
  r.ctx[0].scissor = 639ull << 16 | 447ull << 48;
  r.ctx[0].tex0 = 0x2000 | 4ull << 14 | 6ull << 26 | 6ull << 30;
  r.ctx[0].test = 1 << 16 | 2 << 17;
  // A strip zig-zagging over the screen in 8-pixel steps.
  std::vector<Vertex> ring(4096 + 2);
  for (size_t i = 0; i < ring.size(); ++i) {
    Vertex& v = ring[i];
    v = Vertex{};
    v.x = static_cast<u32>(((i / 2) * 8 % 632) * 16);
    v.y = static_cast<u32>((((i / 2) * 8 / 632) * 8 % 440 + (i & 1) * 8) * 16);
    v.z = static_cast<u32>(i * 7);
    v.rgba = 0x80402010u + static_cast<u32>(i);
    v.s = std::bit_cast<u32>(0.25f);
    v.t = std::bit_cast<u32>(0.5f);
    v.q = std::bit_cast<u32>(1.0f);
  }
  size_t k = 0;
  for (auto _ : state) {
    if (gpu_batch().prim_count() + 1 >= kMaxBatchPrims) {
      state.PauseTiming();
      GpuBatch& b = gpu_batch();
      b.prims.clear();
      b.setups.clear();
      b.boxes.clear();
      b.tex_spans.clear();
      b.key = ~0ull;
      b.box = GpuRect{0x40000000, 0x40000000, -1, -1};
      state.ResumeTiming();
    }
    gpu_draw_prim(r, &ring[k], 3);
    if (++k == ring.size() - 2) k = 0;
  }
  benchmark::DoNotOptimize(gpu_batch().prims.data());
  state.SetItemsProcessed(state.iterations());
  gpu_batch_reset();
}
BENCHMARK(BM_SameStateStrip);

}  // namespace
