#pragma once
// A WebGPU layer that records what the renderer asks of it and answers with
// made-up handles, so that encoding and submission are testable without a
// device. Map callbacks are held back until the instance is polled.
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu_device.h"

namespace gpuspy {

struct Call {
  std::string name;
  std::vector<uint64_t> args;
};

struct PendingMap {
  WGPUBuffer buffer;
  WGPUBufferMapCallbackInfo info;
};

struct Spy {
  bool record = true;
  std::vector<Call> calls;
  uint64_t next_handle = 0x10000;
  std::vector<PendingMap> pending_maps;
  std::vector<WGPUQueueWorkDoneCallbackInfo> pending_done;
  uint32_t map_status = wgpu_enum::kMapSuccess;
  std::vector<uint64_t> mapped;  // what a mapped range shows
  bool deliver_on_poll = true;   // false: polls deliver nothing
};

Spy& spy();
void reset();
const ps2::gpu::WebGpuApi& api();

// Puts the spy under the device record: handles, nine pipelines, the
// batched decode, SCALE 1 sizes, no timestamps.
void install(ps2::gpu::GpuDevice& d);

size_t count(const std::string& name);
std::vector<Call> calls_named(const std::string& name);

inline void* handle_of(uint64_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); }
inline uint64_t value_of(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace gpuspy
