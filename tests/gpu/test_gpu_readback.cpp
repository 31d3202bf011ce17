// Synchronous read-backs on the device: byte ranges of GS memory land at
// their own offset and nothing around them changes; at SCALE 2 the read
// returns sample 0 of every word; a failed map leaves the destination alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gpu;

constexpr u32 kBytes = 4u << 20;
constexpr u8 kUntouched = 0xCD;

u32 pattern(u32 word, u32 sample) { return (word * 2654435761u) ^ (sample * 0x01010101u) ^ 0x5A5A0000u; }

class Readback : public testing::Test {
 protected:
  void start(const char* scale) {
    testsupport::set_env("PS2_BACKEND", "vulkan");
    testsupport::set_env("PS2_SCALE", scale);
    ASSERT_TRUE(gpu_init(1));
    GpuDevice& d = gpu_device();
    const u32 s2 = d.scale * d.scale;
    std::vector<u32> vram(size_t{s2} * (kBytes / 4));
    for (u32 w = 0; w < kBytes / 4; ++w)
      for (u32 k = 0; k < s2; ++k) vram[size_t{w} * s2 + k] = pattern(w, k);
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, vram.data(), vram.size() * 4);
    expected.resize(kBytes);
    for (u32 w = 0; w < kBytes / 4; ++w) {
      const u32 v = pattern(w, 0);
      std::memcpy(&expected[size_t{w} * 4], &v, 4);
    }
  }
  // Reads the range into a fresh destination and checks every byte of it.
  void check(u32 offset, u32 bytes) {
    std::vector<u8> dst(kBytes, kUntouched);
    gpu_read_local(dst.data(), offset, bytes);
    for (u32 i = 0; i < kBytes; ++i) {
      const bool inside = i >= offset && i < offset + bytes;
      const u8 want = inside ? expected[i] : kUntouched;
      if (dst[i] != want) {
        ADD_FAILURE() << "offset " << offset << " bytes " << bytes << ": byte " << i << " is " << int(dst[i])
                      << ", wanted " << int(want);
        return;
      }
    }
  }
  void ranges() {
    struct Row {
      u32 offset, bytes;
    };
    const Row rows[] = {
        {0, 4}, {4, 8}, {6, 5}, {1, 1}, {3, 2}, {kBytes - 4, 4}, {kBytes - 3, 3}, {8192, 65536}, {0, kBytes},
    };
    for (const Row& r : rows) check(r.offset, r.bytes);
  }
  std::vector<u8> expected;
};

TEST_F(Readback, RangesAtScale1) {
  start("1");
  ranges();
}

TEST_F(Readback, RangesAtScale2AreSampleZero) {
  start("2");
  ranges();
}

TEST_F(Readback, OutOfRangeAndEmptyReadsLeaveTheDestination) {
  start("1");
  struct Row {
    u32 offset, bytes;
  };
  for (const Row& r : {Row{kBytes - 4, 8}, Row{kBytes, 1}, Row{0xFFFFFFF0u, 32}, Row{16, 0}}) {
    std::vector<u8> dst(kBytes, kUntouched);
    testsupport::StderrCapture cap;
    gpu_read_local(dst.data(), r.offset, r.bytes);
    const std::string text = cap.text();
    EXPECT_EQ(text.empty(), r.bytes == 0) << text;
    for (u32 i = 0; i < kBytes; ++i)
      if (dst[i] != kUntouched) {
        ADD_FAILURE() << "byte " << i << " changed for offset " << r.offset;
        break;
      }
  }
}

struct Seen {
  bool done = false;
  uint32_t status = 0;
  std::thread::id thread;
};
void on_seen(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* s = static_cast<Seen*>(u1);
  s->done = true, s->status = status, s->thread = std::this_thread::get_id();
  gpu_request_end();
}

TEST_F(Readback, MapCallbacksRunInsideTheWaitingPollOnThisThread) {
  start("1");
  GpuDevice& d = gpu_device();
  Seen seen;
  gpu_request_begin();
  d.api->wgpuBufferMapAsync(d.readback, wgpu_enum::kMapModeRead, 0, 256,
                            WGPUBufferMapCallbackInfo{nullptr, wgpu_enum::kCallbackAllowProcessEvents,
                                                      reinterpret_cast<void*>(&on_seen), &seen, nullptr});
  EXPECT_FALSE(seen.done) << "the callback ran before any poll";
  gpu_device_poll(true);  // returns once the pending map has completed
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(seen.status, wgpu_enum::kMapSuccess);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(d.outstanding, 0u);
  d.api->wgpuBufferUnmap(d.readback);
  // With nothing pending the waiting poll returns at once.
  gpu_device_poll(true);
}

WebGpuApi g_failing;
using MapCb = void (*)(uint32_t, WGPUStringView, void*, void*);
WGPUFuture failing_map(WGPUBuffer, uint64_t, size_t, size_t, WGPUBufferMapCallbackInfo info) {
  reinterpret_cast<MapCb>(info.callback)(wgpu_enum::kMapError, WGPUStringView{nullptr, 0}, info.userdata1,
                                         info.userdata2);
  return WGPUFuture{0};
}

TEST_F(Readback, AFailedMapPrintsItsStatusAndLeavesTheDestination) {
  start("1");
  GpuDevice& d = gpu_device();
  g_failing = *d.api;
  g_failing.wgpuBufferMapAsync = failing_map;
  const WebGpuApi* real = d.api;
  d.api = &g_failing;
  std::vector<u8> dst(64, kUntouched);
  testsupport::StderrCapture cap;
  gpu_read_buffer_sync(d.vram, 64, dst.data(), 0);
  EXPECT_EQ(cap.text(), "[gpu] map failed 3\n");
  EXPECT_EQ(dst, std::vector<u8>(64, kUntouched));
  d.api = real;
  // The read-back buffer is still usable afterwards.
  check(0, 64);
}

}  // namespace
