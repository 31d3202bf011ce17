// Display read-backs of a 640 x 448 CT32 frame on this machine's device.
// Target: the CPU cost of one asynchronous read-back per present, the copy
// of the finished picture included, <= 0.3 ms. Between two presents the
// device has time to finish, so the wait for it is outside the measured
// time; the synchronous read (which waits) is shown for comparison, and so is
// the floor under both: one submission of the display dispatch alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"
#include "gs/regs.h"

namespace {

using namespace ps2::gpu;
using Clock = std::chrono::steady_clock;

constexpr DisplayView kView{0, 10, ps2::gs::PSMCT32, 0, 0, 640, 448, false};

bool device() {
  setenv("PS2_BACKEND", "vulkan", 0);
  static const bool ok = [] {
    if (!gpu_init(2)) return false;
    GpuDevice& d = gpu_device();
    std::vector<u32> frame(640 * 512);
    for (u32 i = 0; i < frame.size(); ++i) frame[i] = i * 2654435761u;
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, frame.data(), frame.size() * 4);
    return true;
  }();
  return ok;
}

void settle() {
  while (gpu_device().outstanding != 0) gpu_device_poll(true);
}

void BM_AsyncDisplayReadbackPerPresent(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no WebGPU device");
  std::vector<u32> out;
  u32 w = 0, h = 0;
  gpu_read_display_async(kView, out, w, h);
  settle();
  u64 pictures = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool got = gpu_read_display_async(kView, out, w, h);
    const auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    pictures += got ? 1 : 0;
    benchmark::DoNotOptimize(out.data());
    settle();  // the time until the next present
  }
  state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(pictures) * 640 * 448 * 4);
}
BENCHMARK(BM_AsyncDisplayReadbackPerPresent)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SyncDisplayReadback(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no WebGPU device");
  std::vector<u32> out;
  u32 w = 0, h = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gpu_read_display(kView, out, w, h));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 448 * 4);
}
BENCHMARK(BM_SyncDisplayReadback)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SubmitOfOneDisplayDispatch(benchmark::State& state) {
  if (!device()) return state.SkipWithError("no WebGPU device");
  for (auto _ : state) {
    settle();
    gpu_queue_display(kView, 0, 0, 0);
    const auto t0 = Clock::now();
    gpu_submit(nullptr);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_SubmitOfOneDisplayDispatch)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
