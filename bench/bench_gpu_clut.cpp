// CLUT loads under the CLUT-cache model that find their table already in a
// slot: the cost a game pays per TEX0 write that reloads a palette.
// Target: a CSM1 hit at most 150 ns per load.
#include <benchmark/benchmark.h>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_clut.h"
#include "gpu/gpu_device.h"

namespace {

using namespace ps2::gpu;

// 4-bit CSM1 at CSA 3, CLD 1.
u64 tex0_t4(u32 cbp) { return u64{0x14} << 20 | u64{cbp} << 37 | u64{3} << 56 | u64{1} << 61; }

// The model on a renderer without a device: hits queue nothing, so nothing
// needs submitting.
void start_model() {
  gpu_batch_reset();
  GpuDevice& d = gpu_device();
  d.mode = 1;
  d.options.clut_o1b = true;
  d.options.clut_o1b_ways = 32;
  gpu_clut_cache() = ClutCache{};
  gpu_page_tracking().model_on = true;
  gpu_reset_page_tracking();
}

// Two palettes taking turns: every load returns to the other slot.
void BM_ClutHitOtherSlot(benchmark::State& state) {
  start_model();
  const u64 a = tex0_t4(0x2000), b = tex0_t4(0x2100), texclut = 0;
  gpu_load_clut(a, texclut);
  gpu_load_clut(b, texclut);
  const u64 hits0 = gpu_clut_cache().stats.hits;
  for (auto _ : state) {
    gpu_load_clut(a, texclut);
    gpu_load_clut(b, texclut);
  }
  state.SetItemsProcessed(2 * static_cast<int64_t>(state.iterations()));
  if (gpu_clut_cache().stats.hits - hits0 != 2 * static_cast<u64>(state.iterations()))
    state.SkipWithError("loads missed");
}
BENCHMARK(BM_ClutHitOtherSlot);

// The same palette again: a hit on the current slot.
void BM_ClutHitCurrentSlot(benchmark::State& state) {
  start_model();
  const u64 a = tex0_t4(0x2000);
  gpu_load_clut(a, 0);
  for (auto _ : state) gpu_load_clut(a, 0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  if (gpu_clut_cache().stats.hits != static_cast<u64>(state.iterations())) state.SkipWithError("loads missed");
}
BENCHMARK(BM_ClutHitCurrentSlot);

}  // namespace
