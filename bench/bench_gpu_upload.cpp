// Cutting a 1 MiB texture sent in 64 KiB packets into upload batches: the
// CPU side of a frame's texture upload, without a device (a table whose
// queue write does nothing stands in for it). Effective rate = texture
// bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"
#include "gs/regs.h"

namespace {

using namespace ps2::gpu;

constexpr u32 kSide = 512;  // 512 x 512 PSMCT32 = 1 MiB
constexpr size_t kBytes = size_t{kSide} * kSide * 4;
constexpr size_t kPacket = 64 << 10;

WebGpuApi g_api{};

void setup_device() {
  g_api.wgpuQueueWriteBuffer = [](WGPUQueue, WGPUBuffer, uint64_t, const void*, size_t) {};
  GpuDevice& d = gpu_device();
  d.api = &g_api;
  d.queue = reinterpret_cast<WGPUQueue>(uintptr_t{0x100});
  d.cache = reinterpret_cast<WGPUBuffer>(uintptr_t{0x200});
  gpu_transfer_reset();
}

std::vector<u8> texture() {
  std::vector<u8> t(kBytes);
  u32 x = 12345;
  for (auto& b : t) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<u8>(x >> 24);
  }
  return t;
}

void upload(const std::vector<u8>& tex) {
  ps2::gs::Regs r{};
  r.bitbltbuf = u64{0x1000} << 32 | u64{8} << 48;
  r.trxreg = u64{kSide} | u64{kSide} << 32;
  gpu_begin_transfer(r);
  for (size_t at = 0; at < kBytes; at += kPacket) gpu_transfer_data(tex.data() + at, kPacket);
  gpu_commit_staged();
}

// What a submission does to the state the upload touches.
void end_submission() {
  GpuDevice& d = gpu_device();
  d.ops.clear();
  d.data_words.clear();
  ++d.submit_counter;
}

void BM_UploadCacheHit(benchmark::State& state) {
  setup_device();
  const std::vector<u8> tex = texture();
  for (int i = 0; i < 2; ++i) {  // arena, then into the cache
    upload(tex);
    end_submission();
  }
  const u64 hits = gpu_upload_cache().hits;
  for (auto _ : state) {
    upload(tex);
    end_submission();
  }
  if (gpu_upload_cache().hits - hits != 2 * static_cast<u64>(state.iterations())) state.SkipWithError("missed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_UploadCacheHit)->Unit(benchmark::kMicrosecond);

void BM_UploadFirstSighting(benchmark::State& state) {
  setup_device();
  std::vector<u8> tex = texture();
  u64 n = 0;
  for (auto _ : state) {
    // New bytes where the hash of each batch starts: never seen before.
    ++n;
    std::memcpy(tex.data(), &n, 8);
    std::memcpy(tex.data() + kPacket, &n, 8);
    upload(tex);
    end_submission();
  }
  if (gpu_upload_cache().inserts != 0) state.SkipWithError("cached");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_UploadFirstSighting)->Unit(benchmark::kMicrosecond);

void BM_UploadSecondSighting(benchmark::State& state) {
  setup_device();
  std::vector<u8> tex = texture();
  u64 n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++n;
    std::memcpy(tex.data(), &n, 8);
    std::memcpy(tex.data() + kPacket, &n, 8);
    upload(tex);
    end_submission();
    state.ResumeTiming();
    upload(tex);  // copied into the cache
    end_submission();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_UploadSecondSighting)->Unit(benchmark::kMicrosecond);

}  // namespace
