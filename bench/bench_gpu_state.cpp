// The GPU payload of a "gs" save-state section at SCALE 1 on this machine's
// device: wait for the device, read the 4 MiB of VRAM and the current CLUT
// slot back. Target: <= 30 ms per save. The load (write, replicate, wait) is
// shown beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"

namespace {

using namespace ps2::gpu;

bool device() {
  setenv("PS2_BACKEND", "vulkan", 0);
  setenv("PS2_SCALE", "1", 0);
  static const bool ok = gpu_init(1);
  return ok;
}

void BM_SaveVramScale1(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no WebGPU device");
  u32 scale = 0;
  std::vector<u32> vram, clut;
  for (auto _ : state) {
    gpu_wait_idle();
    gpu_save_vram(scale, vram, clut);
    benchmark::DoNotOptimize(vram.data());
  }
  if (vram.size() != 1u << 20 || clut.size() != 512) state.SkipWithError("the save read nothing back");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_SaveVramScale1)->Unit(benchmark::kMillisecond)->UseRealTime();

// arg 1: a state of the same scale; arg 2: one saved at SCALE 2, replicated.
void BM_LoadVram(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no WebGPU device");
  const u32 saved = static_cast<u32>(state.range(0));
  const std::vector<u32> vram(size_t{saved} * saved << 20, 0x12345678u), clut(512, 7);
  for (auto _ : state) gpu_load_vram(saved, vram, clut);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_LoadVram)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
