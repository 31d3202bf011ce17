// Synchronous read-backs of GS memory from the GPU.
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"

namespace ps2::gpu {

using namespace wgpu_enum;

namespace {

constexpr u64 kLocalBytes = 4ull * 1024 * 1024;

struct MapWait {
  bool done = false;
  uint32_t status = 0;
};

void on_mapped(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* w = static_cast<MapWait*>(u1);
  w->status = status;
  w->done = true;
  gpu_request_end();
}

}  // namespace

void gpu_read_buffer_sync(WGPUBuffer buffer, u64 bytes, void* dst, u64 src_offset) {
  GpuDevice& d = gpu_device();
  if (!d.api || !d.device || !buffer || !dst || bytes == 0) return;
  const WebGpuApi& a = *d.api;
  // Copies and maps work on whole words: widen the range, then cut it back.
  const u64 first = src_offset & ~u64{3};
  const u64 last = (src_offset + bytes + 3) & ~u64{3};
  const u64 span = last - first;
  if (span > d.readback_size) {
    std::fprintf(stderr, "[gpu] read-back of %llu bytes exceeds the read-back buffer\n",
                 static_cast<unsigned long long>(bytes));
    return;
  }
  WGPUCommandEncoder enc = a.wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  a.wgpuCommandEncoderCopyBufferToBuffer(enc, buffer, first, d.readback, 0, span);
  WGPUCommandBuffer cmd = a.wgpuCommandEncoderFinish(enc, nullptr);
  a.wgpuQueueSubmit(d.queue, 1, &cmd);
  a.wgpuCommandBufferRelease(cmd);
  a.wgpuCommandEncoderRelease(enc);

  MapWait w;
  gpu_request_begin();
  a.wgpuBufferMapAsync(d.readback, kMapModeRead, 0, span,
                       WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                 reinterpret_cast<void*>(&on_mapped), &w, nullptr});
  gpu_poll_until(w.done);
  if (w.status != kMapSuccess) {
    std::fprintf(stderr, "[gpu] map failed %d\n", static_cast<int>(w.status));
    return;
  }
  const auto* p = static_cast<const u8*>(a.wgpuBufferGetConstMappedRange(d.readback, 0, span));
  if (p) std::memcpy(dst, p + (src_offset - first), bytes);
  a.wgpuBufferUnmap(d.readback);
}

void gpu_queue_display(const DisplayView&, u32, u32, u32) {}

}  // namespace ps2::gpu

using namespace ps2::gpu;

void gpu_read_local(u8* dst_base, u32 byte_offset, u32 bytes) {
  if (gpu_mode() == 0 || !dst_base || bytes == 0) return;
  if (u64{byte_offset} + bytes > kLocalBytes) {
    std::fprintf(stderr, "[gpu] read of GS bytes [%u, +%u) outside local memory\n", byte_offset, bytes);
    return;
  }
  GpuDevice& d = gpu_device();
  gpu_flush();
  if (d.scale == 1) {
    gpu_submit(nullptr);
    gpu_read_buffer_sync(d.vram, bytes, dst_base + byte_offset, byte_offset);
    return;
  }
  // Sample 0 of every touched word, resolved into the scratch area.
  const u32 first_word = byte_offset / 4;
  const u32 words = (byte_offset + bytes + 3) / 4 - first_word;
  GpuParams p{};
  p.w[0] = first_word;
  const u32 slot = gpu_push_params(p);
  const u32 k = (words + 63) / 64;
  gpu_push_dispatch({kPipeResolve, k < 1024 ? k : 1024, (k + 1023) / 1024, slot, 1});
  gpu_submit(nullptr);
  gpu_read_buffer_sync(d.scratch, bytes, dst_base + byte_offset, byte_offset);
}

bool gpu_readback_start(u8*, u32, u32, i32) { return false; }
bool gpu_readback_finish(i32) { return false; }
bool gpu_read_display(const DisplayView&, std::vector<u32>&, u32&, u32&) { return false; }
bool gpu_read_display_async(const DisplayView&, std::vector<u32>&, u32&, u32&) { return false; }
