// CPU cost of encoding a frame's dispatches into one compute pass and
// submitting it. Target: 500 dispatches <= 0.5 ms (under 3 % of a 16.7 ms
// frame). The layer underneath does nothing, so only our side is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"

namespace {

using namespace ps2::gpu;

template <typename T>
T handle(uintptr_t v) {
  return reinterpret_cast<T>(v);
}

WebGpuApi quiet_layer() {
  WebGpuApi a;
  a.wgpuInstanceProcessEvents = [](WGPUInstance) {};
  a.wgpuDeviceCreateBuffer = [](WGPUDevice, const WGPUBufferDescriptor*) { return handle<WGPUBuffer>(0x100); };
  a.wgpuBufferRelease = [](WGPUBuffer) {};
  a.wgpuDeviceCreateBindGroup = [](WGPUDevice, const WGPUBindGroupDescriptor*) {
    return handle<WGPUBindGroup>(0x200);
  };
  a.wgpuBindGroupRelease = [](WGPUBindGroup) {};
  a.wgpuQueueWriteBuffer = [](WGPUQueue, WGPUBuffer, uint64_t, const void* p, size_t n) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(n);
  };
  a.wgpuDeviceCreateCommandEncoder = [](WGPUDevice, const WGPUCommandEncoderDescriptor*) {
    return handle<WGPUCommandEncoder>(0x300);
  };
  a.wgpuCommandEncoderBeginComputePass = [](WGPUCommandEncoder, const WGPUComputePassDescriptor*) {
    return handle<WGPUComputePassEncoder>(0x400);
  };
  a.wgpuComputePassEncoderSetPipeline = [](WGPUComputePassEncoder, WGPUComputePipeline p) {
    benchmark::DoNotOptimize(p);
  };
  a.wgpuComputePassEncoderSetBindGroup = [](WGPUComputePassEncoder, uint32_t, WGPUBindGroup, size_t,
                                            const uint32_t* o) { benchmark::DoNotOptimize(*o); };
  a.wgpuComputePassEncoderDispatchWorkgroups = [](WGPUComputePassEncoder, uint32_t x, uint32_t, uint32_t) {
    benchmark::DoNotOptimize(x);
  };
  a.wgpuComputePassEncoderEnd = [](WGPUComputePassEncoder) {};
  a.wgpuComputePassEncoderRelease = [](WGPUComputePassEncoder) {};
  a.wgpuCommandEncoderFinish = [](WGPUCommandEncoder, const WGPUCommandBufferDescriptor*) {
    return handle<WGPUCommandBuffer>(0x500);
  };
  a.wgpuCommandEncoderRelease = [](WGPUCommandEncoder) {};
  a.wgpuCommandBufferRelease = [](WGPUCommandBuffer) {};
  a.wgpuQueueSubmit = [](WGPUQueue, size_t, const WGPUCommandBuffer*) {};
  return a;
}

void BM_Submit500Dispatches(benchmark::State& state) {
  static const WebGpuApi layer = quiet_layer();
  GpuDevice& d = gpu_device();
  d = GpuDevice{};
  d.api = &layer;
  d.instance = handle<WGPUInstance>(0x10);
  d.device = handle<WGPUDevice>(0x20);
  d.queue = handle<WGPUQueue>(0x30);
  for (int i = 0; i < kPipeCount; ++i) d.pipelines[i] = handle<WGPUComputePipeline>(0x1000 + 0x10 * i);
  d.sizes = gpu_sizes(1);
  gpu_rebind();
  // A frame's mix: raster runs broken by uploads, snapshots and resolves.
  static const i32 kMix[] = {kPipeSnapshot, kPipeRaster, kPipeRaster, kPipeUpload, kPipeRaster,
                             kPipeLoadClut, kPipeRaster, kPipeRaster, kPipeDecode, kPipeRaster};
  for (auto _ : state) {
    for (u32 i = 0; i < 500; ++i) {
      GpuParams p{};
      p.w[0] = i;  // every dispatch its own slot, as a frame has
      const u32 slot = gpu_push_params(p);
      gpu_push_dispatch({kMix[i % 10], 40, 3, slot, 1});
    }
    gpu_submit(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * 500);
  d = GpuDevice{};
}
BENCHMARK(BM_Submit500Dispatches)->Unit(benchmark::kMicrosecond);

// One device for every device benchmark of the process: a second
// `gpu_init` would find the first one's state.
bool device_ready() {
  static const bool ok = [] {
    setenv("PS2_BACKEND", "vulkan", 0);
    return gpu_init(1);
  }();
  return ok;
}

// The same on the device, Dawn's encoding included. Needs the driver the
// device tests use (VK_DRIVER_FILES and friends); skipped without it. The
// GPU's own work is waited for outside the timed part.
void BM_Submit500DispatchesOnDevice(benchmark::State& state) {
  if (!device_ready()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    for (u32 i = 0; i < 500; ++i) {
      GpuParams p{};
      p.w[0] = i;  // every dispatch its own slot, as a frame has
      const u32 slot = gpu_push_params(p);
      gpu_push_dispatch({i % 3 ? kPipeRaster : kPipeSnapshot, 1, 1, slot, 1});
    }
    gpu_submit(nullptr);
    state.PauseTiming();
    gpu_wait_idle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Submit500DispatchesOnDevice)->Unit(benchmark::kMicrosecond);

// Dawn's own floor for the same frame: the raw calls without our side.
// Arg 0: encoder, pass, finish and submit with no dispatch; 1: + 500
// dispatches under one bind group; 2: + a bind group per dispatch (its own
// offset); 3: + the pipeline alternation of the test above. The counters
// split each frame into recording the pass, finishing the command buffer
// and submitting it (microseconds per frame).
void BM_RawDawnFloor(benchmark::State& state) {
  if (!device_ready()) {
    state.SkipWithError("no device");
    return;
  }
  GpuDevice& d = gpu_device();
  // Size the params buffer for 500 slots.
  for (u32 i = 0; i < 500; ++i) gpu_push_params(GpuParams{});
  gpu_push_dispatch({kPipeRaster, 1, 1, 0, 1});
  gpu_submit(nullptr);
  gpu_wait_idle();
  const WebGpuApi& a = *d.api;
  const i64 mode = state.range(0);
  using Clock = std::chrono::steady_clock;
  double record_us = 0, finish_us = 0, submit_us = 0;
  auto us = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    WGPUCommandEncoder enc = a.wgpuDeviceCreateCommandEncoder(d.device, nullptr);
    WGPUComputePassDescriptor pd{};
    WGPUComputePassEncoder pass = a.wgpuCommandEncoderBeginComputePass(enc, &pd);
    if (mode >= 1) {
      const uint32_t zero = 0;
      a.wgpuComputePassEncoderSetPipeline(pass, d.pipelines[kPipeRaster]);
      a.wgpuComputePassEncoderSetBindGroup(pass, 0, d.bind_group, 1, &zero);
      WGPUComputePipeline cur = d.pipelines[kPipeRaster];
      for (u32 i = 0; i < 500; ++i) {
        if (mode >= 3) {
          WGPUComputePipeline p = d.pipelines[i % 3 ? kPipeRaster : kPipeSnapshot];
          if (p != cur) a.wgpuComputePassEncoderSetPipeline(pass, cur = p);
        }
        if (mode >= 2) {
          const uint32_t off = i * 256;
          a.wgpuComputePassEncoderSetBindGroup(pass, 0, d.bind_group, 1, &off);
        }
        a.wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
      }
    }
    a.wgpuComputePassEncoderEnd(pass);
    a.wgpuComputePassEncoderRelease(pass);
    const auto t1 = Clock::now();
    WGPUCommandBuffer cmd = a.wgpuCommandEncoderFinish(enc, nullptr);
    const auto t2 = Clock::now();
    a.wgpuQueueSubmit(d.queue, 1, &cmd);
    a.wgpuCommandBufferRelease(cmd);
    a.wgpuCommandEncoderRelease(enc);
    const auto t3 = Clock::now();
    record_us += us(t0, t1);
    finish_us += us(t1, t2);
    submit_us += us(t2, t3);
    state.PauseTiming();
    gpu_wait_idle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 500);
  state.counters["record_us"] = benchmark::Counter(record_us, benchmark::Counter::kAvgIterations);
  state.counters["finish_us"] = benchmark::Counter(finish_us, benchmark::Counter::kAvgIterations);
  state.counters["submit_us"] = benchmark::Counter(submit_us, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RawDawnFloor)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
