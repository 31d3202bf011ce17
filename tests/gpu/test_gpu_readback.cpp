// Read-backs on the device: byte ranges of GS memory land at their own offset
// and nothing around them changes; at SCALE 2 a read returns sample 0 of every
// word; a failed map leaves the destination alone. The asynchronous range
// read-back answers by tag with one request outstanding; display pictures
// come synchronously or from three rotating slots; a GPU-only FIFO read of a
// drawn scene equals what the software GS draws.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/sw_raster.h"
#include "gs/transfer.h"
#include "runtime/options.h"
#include "runtime/run_loop.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gpu;

// All of GS local memory, 4 MiB. On the device it becomes kBytes / 4 words with scale * scale
// samples each.
constexpr u32 kBytes = 4u << 20;
// Filler for destination buffers: a byte that no longer holds it after a read was written to.
constexpr u8 kUntouched = 0xCD;

// Multiplying by an odd number maps different words to different values. The sample term changes
// all four bytes at once, so even a one-byte read tells sample 0 from another: sample 1 flips the
// lowest bit of each byte.
u32 pattern(u32 word, u32 sample) { return (word * 2654435761u) ^ (sample * 0x01010101u) ^ 0x5A5A0000u; }

// Fills the device's VRAM with pattern() and keeps the bytes a correct read returns. Tests call
// start() themselves, since the scale differs between them, and must do so before any other
// helper.
class Readback : public testing::Test {
 protected:
  void start(const char* scale) {
    // The environment has to be set before gpu_init so that the device is opened with this backend
    // and scale.
    testsupport::set_env("PS2_BACKEND", "vulkan");
    testsupport::set_env("PS2_SCALE", scale);
    ASSERT_TRUE(gpu_init(1));
    GpuDevice& d = gpu_device();
    const u32 s2 = d.scale * d.scale;
    // The samples of one word lie next to each other: at scale 2, sample 3 of word 10 is entry 10
    // * 4 + 3 = 43.
    std::vector<u32> vram(size_t{s2} * (kBytes / 4));
    for (u32 w = 0; w < kBytes / 4; ++w)
      for (u32 k = 0; k < s2; ++k) vram[size_t{w} * s2 + k] = pattern(w, k);
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, vram.data(), vram.size() * 4);
    // Kept as bytes and taken from sample 0, so ranges that start or end inside a word can be
    // checked directly.
    expected.resize(kBytes);
    for (u32 w = 0; w < kBytes / 4; ++w) {
      const u32 v = pattern(w, 0);
      std::memcpy(&expected[size_t{w} * 4], &v, 4);
    }
  }
  // Reads the range into a fresh destination and checks every byte of it.
  void check(u32 offset, u32 bytes) {
    // The destination is as large as local memory because gpu_read_local places data at dst plus
    // the offset, not at its start.
    std::vector<u8> dst(kBytes, kUntouched);
    gpu_read_local(dst.data(), offset, bytes);
    for (u32 i = 0; i < kBytes; ++i) {
      const bool inside = i >= offset && i < offset + bytes;
      const u8 want = inside ? expected[i] : kUntouched;
      if (dst[i] != want) {
        ADD_FAILURE() << "offset " << offset << " bytes " << bytes << ": byte " << i << " is " << int(dst[i])
                      << ", wanted " << int(want);
        // One wrong byte usually means many, so the check stops at the first instead of printing
        // millions.
        return;
      }
    }
  }
  void ranges() {
    struct Row {
      u32 offset, bytes;
    };
    // WebGPU copies buffers in units of four bytes, so ranges not aligned to that need care at
    // both ends. {6, 5} covers bytes 6 to 10, parts of words 1 and 2. {3, 2} straddles a word
    // boundary, and the rows at kBytes reach the very end.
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
  // The rows run past the end by four bytes, start exactly at the end, wrap around in 32 bits
  // (0xFFFFFFF0 + 32 becomes 0x10, which looks in range), and ask for nothing.
  for (const Row& r : {Row{kBytes - 4, 8}, Row{kBytes, 1}, Row{0xFFFFFFF0u, 32}, Row{16, 0}}) {
    std::vector<u8> dst(kBytes, kUntouched);
    testsupport::StderrCapture cap;
    gpu_read_local(dst.data(), r.offset, r.bytes);
    const std::string text = cap.text();
    // An out-of-range request has to print something, while an empty one is valid and stays
    // silent.
    EXPECT_EQ(text.empty(), r.bytes == 0) << text;
    for (u32 i = 0; i < kBytes; ++i)
      if (dst[i] != kUntouched) {
        ADD_FAILURE() << "byte " << i << " changed for offset " << r.offset;
        break;
      }
  }
}

// What the map callback observed. It lives on the test's stack, so the callback must have run
// before the test returns; the waiting poll sees to that.
struct Seen {
  bool done = false;
  uint32_t status = 0;
  std::thread::id thread;
};
void on_seen(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* s = static_cast<Seen*>(u1);
  s->done = true, s->status = status, s->thread = std::this_thread::get_id();
  // Balances the gpu_request_begin made before the map call. Without it the outstanding count
  // would stay above zero and a loop waiting for that count would not end.
  gpu_request_end();
}

TEST_F(Readback, MapCallbacksRunInsideTheWaitingPollOnThisThread) {
  start("1");
  GpuDevice& d = gpu_device();
  Seen seen;
  // Counted before the map is requested, so that the callback's gpu_request_end has a request to
  // close however early it comes.
  gpu_request_begin();
  // The AllowProcessEvents mode lets the callback run while events are processed, which is why
  // nothing may have happened before the poll and why it runs on the polling thread.
  d.api->wgpuBufferMapAsync(d.readback, wgpu_enum::kMapModeRead, 0, 256,
                            WGPUBufferMapCallbackInfo{nullptr, wgpu_enum::kCallbackAllowProcessEvents,
                                                      reinterpret_cast<void*>(&on_seen), &seen, nullptr});
  EXPECT_FALSE(seen.done) << "the callback ran before any poll";
  gpu_device_poll(true);  // returns once the pending map has completed
  EXPECT_TRUE(seen.done);
  EXPECT_EQ(seen.status, wgpu_enum::kMapSuccess);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(d.outstanding, 0u);
  // A mapped buffer can't be used by the GPU, so it has to be unmapped before later read-backs
  // copy into it.
  d.api->wgpuBufferUnmap(d.readback);
  // With nothing pending the waiting poll returns at once.
  gpu_device_poll(true);
}

// A changed copy of the API table. It has static lifetime because the device holds a pointer to it
// while a test runs.
WebGpuApi g_failing;
using MapCb = void (*)(uint32_t, WGPUStringView, void*, void*);
WGPUFuture failing_map(WGPUBuffer, uint64_t, size_t, size_t, WGPUBufferMapCallbackInfo info) {
  // Answers inside the call, before the future is returned. Code that requests a map must
  // therefore have its bookkeeping ready beforehand.
  reinterpret_cast<MapCb>(info.callback)(wgpu_enum::kMapError, WGPUStringView{nullptr, 0}, info.userdata1,
                                         info.userdata2);
  return WGPUFuture{0};
}

TEST_F(Readback, AFailedMapPrintsItsStatusAndLeavesTheDestination) {
  start("1");
  GpuDevice& d = gpu_device();
  // The whole table is copied first and then one entry replaced, so every other WebGPU call still
  // reaches the real library.
  g_failing = *d.api;
  g_failing.wgpuBufferMapAsync = failing_map;
  const WebGpuApi* real = d.api;
  d.api = &g_failing;
  std::vector<u8> dst(64, kUntouched);
  testsupport::StderrCapture cap;
  // Reads 64 bytes from the start of VRAM through the failing map. The printed 3 is the status
  // that failing_map passes on.
  gpu_read_buffer_sync(d.vram, 64, dst.data(), 0);
  EXPECT_EQ(cap.text(), "[gpu] map failed 3\n");
  EXPECT_EQ(dst, std::vector<u8>(64, kUntouched));
  // The real table must be back before check() runs, since its read needs a map that succeeds.
  d.api = real;
  // The read-back buffer is still usable afterwards.
  check(0, 64);
}

// A layer over the real one whose read-back map requests can be held back
// (and later passed on) or failed at once; it counts them.
struct MapControl {
  // Pass forwards a request, Hold stores it unanswered so it stays in flight, and Fail answers it
  // with an error at once.
  enum Mode { Pass, Hold, Fail } mode = Pass;
  u32 requests = 0;
  // All arguments of a held call. The callback info carries raw user pointers, so whatever they
  // point to must live until the request is released.
  struct Held {
    WGPUBuffer buffer;
    uint64_t map_mode;
    size_t offset, size;
    WGPUBufferMapCallbackInfo info;
  };
  std::vector<Held> held;
  const WebGpuApi* real = nullptr;
  WebGpuApi layer;
};
MapControl g_maps;

WGPUFuture controlled_map(WGPUBuffer b, uint64_t mode, size_t offset, size_t size, WGPUBufferMapCallbackInfo info) {
  // The GPU-time sample's own maps are not read-backs.
  if (b == gpu_device().ts_read) return g_maps.real->wgpuBufferMapAsync(b, mode, offset, size, info);
  // Counted before the mode is looked at, so held and failed requests count too. Tests use the
  // number to see whether a call started a read-back.
  ++g_maps.requests;
  switch (g_maps.mode) {
    case MapControl::Hold:
      g_maps.held.push_back({b, mode, offset, size, info});
      // Returns with the callback not yet called, so the device's outstanding count stays up until
      // release_held_and_wait.
      return WGPUFuture{0};
    case MapControl::Fail:
      return failing_map(b, mode, offset, size, info);
    default:
      return g_maps.real->wgpuBufferMapAsync(b, mode, offset, size, info);
  }
}

void control_maps() {
  GpuDevice& d = gpu_device();
  // The real table is saved before d.api changes. Taken afterwards, it would be the layer itself,
  // and controlled_map would call itself without end.
  g_maps.real = d.api;
  g_maps.layer = *d.api;
  g_maps.layer.wgpuBufferMapAsync = controlled_map;
  d.api = &g_maps.layer;
}

// Passes the held requests on and waits until every request is answered.
void release_held_and_wait() {
  // Goes straight to the real function, so released requests aren't counted twice and a mode still
  // set to Hold doesn't catch them again.
  for (const auto& h : g_maps.held) g_maps.real->wgpuBufferMapAsync(h.buffer, h.map_mode, h.offset, h.size, h.info);
  g_maps.held.clear();
  while (gpu_device().outstanding != 0) gpu_device_poll(true);
}

class RangeReadback : public Readback {
 protected:
  // Asserts that dst holds the expected bytes inside [offset, offset + bytes)
  // and kUntouched elsewhere.
  void expect_range(const std::vector<u8>& dst, u32 offset, u32 bytes) {
    // With a length of 0 no byte is inside, so expect_range(dst, 0, 0) asserts that nothing at all
    // was written.
    for (u32 i = 0; i < kBytes; ++i) {
      const bool inside = i >= offset && i < offset + bytes;
      ASSERT_EQ(dst[i], inside ? expected[i] : kUntouched)
          << "byte " << i << " of [" << offset << ", +" << bytes << ")";
    }
  }
  void ranges_by_tag() {
    struct Row {
      u32 offset, bytes;
    };
    // {8190, 7} crosses the page boundary at 8192 and is unaligned at both ends; {kBytes - 5, 5}
    // ends on the last byte of memory.
    for (const Row r : {Row{3 * 8192, 2 * 8192}, Row{8190, 7}, Row{1, 1}, Row{0, kBytes}, Row{kBytes - 5, 5}}) {
      std::vector<u8> dst(kBytes, kUntouched);
      // Each round goes through the full life of a request: start with tag 5, a refused finish
      // with tag 6, the real finish, and a second finish that finds nothing. The destination is
      // checked after the successful one.
      ASSERT_TRUE(gpu_readback_start(dst.data(), r.offset, r.bytes, 5));
      EXPECT_FALSE(gpu_readback_finish(6)) << "another tag";
      ASSERT_TRUE(gpu_readback_finish(5)) << "the pending request survives a wrong tag";
      expect_range(dst, r.offset, r.bytes);
      EXPECT_FALSE(gpu_readback_finish(5)) << "nothing is pending any more";
    }
  }
};

TEST_F(RangeReadback, FinishByTagAtScale1) {
  start("1");
  ranges_by_tag();
}

TEST_F(RangeReadback, FinishByTagAtScale2ReturnsSampleZero) {
  start("2");
  ranges_by_tag();
}

TEST_F(RangeReadback, ASecondStartWhileTheFirstIsInFlightIsRefused) {
  start("1");
  control_maps();
  // Holding the map keeps the first request in flight for as long as the test needs, independent
  // of how fast the device is.
  g_maps.mode = MapControl::Hold;
  std::vector<u8> a(kBytes, kUntouched), b(kBytes, kUntouched);
  ASSERT_TRUE(gpu_readback_start(a.data(), 8192, 8192, 1));
  EXPECT_FALSE(gpu_readback_start(b.data(), 16384, 8192, 2));
  EXPECT_EQ(g_maps.requests, 1u) << "the refused start asked for no map";
  // Set for the start that follows further down; the held request itself bypasses the mode.
  g_maps.mode = MapControl::Pass;
  release_held_and_wait();
  EXPECT_FALSE(gpu_readback_finish(2)) << "the refused request was never taken";
  ASSERT_TRUE(gpu_readback_finish(1));
  expect_range(a, 8192, 8192);
  // An empty range: the refused start must not have written to b, although it was given that
  // pointer.
  expect_range(b, 0, 0);
  ASSERT_TRUE(gpu_readback_start(b.data(), 16384, 8192, 2));
  ASSERT_TRUE(gpu_readback_finish(2));
  expect_range(b, 16384, 8192);
}

TEST_F(RangeReadback, AStartDeliversAFinishedRequestIntoItsOwnDestination) {
  start("1");
  std::vector<u8> a(kBytes, kUntouched), b(kBytes, kUntouched);
  // The loop below waits until the map has completed, but nobody calls finish. The next start
  // finds a finished, undelivered request.
  ASSERT_TRUE(gpu_readback_start(a.data(), 0, 4096, 1));
  while (gpu_device().outstanding != 0) gpu_device_poll(true);
  // The second, larger request grows the buffer after the first is copied out.
  ASSERT_TRUE(gpu_readback_start(b.data(), 65536, 3 * 65536, 2));
  // Start number two had to copy the first result into a before reusing the buffer. No finish(1)
  // is needed for that, and a later one reports false.
  expect_range(a, 0, 4096);
  EXPECT_FALSE(gpu_readback_finish(1)) << "already delivered";
  ASSERT_TRUE(gpu_readback_finish(2));
  expect_range(b, 65536, 3 * 65536);
}

TEST_F(RangeReadback, AFailedMapDropsTheRequest) {
  start("1");
  control_maps();
  g_maps.mode = MapControl::Fail;
  std::vector<u8> a(kBytes, kUntouched);
  // The start succeeds even though the map fails inside it; the failure shows when finish returns
  // false.
  EXPECT_TRUE(gpu_readback_start(a.data(), 0, 8192, 3));
  EXPECT_FALSE(gpu_readback_finish(3));
  expect_range(a, 0, 0);
  g_maps.mode = MapControl::Pass;
  ASSERT_TRUE(gpu_readback_start(a.data(), 0, 8192, 4)) << "a dropped request blocks nothing";
  ASSERT_TRUE(gpu_readback_finish(4));
  expect_range(a, 0, 8192);
}

TEST_F(RangeReadback, BadRequestsAreRefusedWithAMessage) {
  start("1");
  // Sixteen bytes are enough, because all three requests are turned down before anything is
  // written to the destination.
  std::vector<u8> a(16, kUntouched);
  testsupport::StderrCapture cap;
  // Refused in turn for running four bytes past the end, for a null destination and for a length
  // of zero.
  EXPECT_FALSE(gpu_readback_start(a.data(), kBytes - 4, 8, 1));
  EXPECT_FALSE(gpu_readback_start(nullptr, 0, 8, 1));
  EXPECT_FALSE(gpu_readback_start(a.data(), 0, 0, 1));
  EXPECT_NE(cap.text().find("outside local memory"), std::string::npos) << cap.text();
  EXPECT_FALSE(gpu_readback_finish(1));
}

// Display read-backs of a CT32 frame at block 0, 64 pixels wide, whose VRAM
// words all hold frame_value(frame, word, sample).
u32 frame_value(u32 frame, u32 word, u32 sample) { return (pattern(word, sample) + frame * 0x9E3779B9u) & 0xFFFFFFu; }

class DisplayReadback : public Readback {
 protected:
  // A 40 x 24 window that starts at pixel (5, 3) of the frame. The offset makes a read that
  // ignores the origin return wrong pixels.
  static constexpr DisplayView kView{0, 1, ps2::gs::PSMCT32, 5, 3, 40, 24, false};
  void fill(u32 frame) {
    GpuDevice& d = gpu_device();
    const u32 s2 = d.scale * d.scale;
    // The first 65536 words (256 KiB) are written, which takes in all the pixels of kView at block
    // 0.
    std::vector<u32> vram(size_t{s2} * 65536);
    for (u32 w = 0; w < 65536; ++w)
      for (u32 k = 0; k < s2; ++k) vram[size_t{w} * s2 + k] = frame_value(frame, w, k);
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, vram.data(), vram.size() * 4);
  }
  // The picture of `frame` at the device's scale.
  std::vector<u32> picture(u32 frame, const DisplayView& v = kView) {
    const u32 s = gpu_device().scale;
    std::vector<u32> p(size_t{v.width} * v.height * s * s);
    for (u32 gy = 0; gy < v.height * s; ++gy)
      for (u32 gx = 0; gx < v.width * s; ++gx) {
        // Splits an output position into a frame pixel and a sample. At scale 2, output (3, 1)
        // belongs to view pixel (1, 0), which is frame pixel (6, 3), and to sample 1 * 2 + 1 = 3.
        const u32 word = ps2::gs::detail::locate(v.psm, v.base, v.fbw, v.dbx + gx / s, v.dby + gy / s) / 4;
        p[size_t{gy} * v.width * s + gx] = 0xFF000000u | frame_value(frame, word, (gy % s) * s + gx % s);
      }
    return p;
  }
  std::vector<u32> out;
  u32 w = 0, h = 0;
};

TEST_F(DisplayReadback, SynchronousPictureAtScale1) {
  start("1");
  fill(1);
  ASSERT_TRUE(gpu_read_display(kView, out, w, h));
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 24u);
  EXPECT_EQ(out, picture(1));
}

TEST_F(DisplayReadback, SynchronousPictureAtScale2HasEverySample) {
  start("2");
  fill(2);
  ASSERT_TRUE(gpu_read_display(kView, out, w, h));
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 48u);
  EXPECT_EQ(out, picture(2));
}

TEST_F(DisplayReadback, AFieldModePictureShowsTheFieldOfTheCurrentParity) {
  start("1");
  fill(3);
  DisplayView field = kView;
  // Field mode stretches one field over the full height. The expected rows are looked up in the
  // plain frame picture, so the two views must differ in this flag alone.
  field.field_mode = true;
  const std::vector<u32> frame = picture(3);
  for (u32 parity : {0u, 1u}) {
    gpu_set_field_parity(parity);
    ASSERT_TRUE(gpu_read_display(field, out, w, h));
    ASSERT_EQ(out.size(), frame.size());
    for (u32 y = 0; y < 24; ++y) {
      // Each source row appears twice, moved down by the parity: rows 0, 0, 1, 1, 2 for parity 0
      // and 0, 0, 0, 1, 1 for parity 1. The first case also keeps the unsigned y - parity from
      // wrapping at y = 0.
      const u32 sy = y < parity ? 0 : (y - parity) / 2;
      for (u32 x = 0; x < 40; ++x)
        ASSERT_EQ(out[y * 40 + x], frame[sy * 40 + x]) << "parity " << parity << ": row " << y << " column " << x;
    }
  }
}

TEST_F(DisplayReadback, AFailedMapLeavesThePictureAndReportsFalse) {
  start("1");
  fill(1);
  ASSERT_TRUE(gpu_read_display(kView, out, w, h));
  const std::vector<u32> before = out;
  control_maps();
  g_maps.mode = MapControl::Fail;
  fill(2);
  DisplayView other = kView;
  // A different width than the first picture, so that w, h or out being updated despite the
  // failure would be noticed.
  other.width = 8;
  testsupport::StderrCapture cap;
  EXPECT_FALSE(gpu_read_display(other, out, w, h));
  EXPECT_EQ(cap.text(), "[gpu] map failed 3\n");
  EXPECT_EQ(out, before);
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 24u);
}

TEST_F(DisplayReadback, PicturesLargerThanTheReadbackAreaAreRefused) {
  start("1");
  DisplayView big = kView;
  // 2048 x 1024 pixels of four bytes are 8 MiB. Both the synchronous and the asynchronous path
  // must refuse before touching out.
  big.width = 2048;
  big.height = 1024;
  testsupport::StderrCapture cap;
  EXPECT_FALSE(gpu_read_display(big, out, w, h));
  EXPECT_FALSE(gpu_read_display_async(big, out, w, h));
  EXPECT_NE(cap.text().find("exceeds the read-back area"), std::string::npos) << cap.text();
  EXPECT_TRUE(out.empty());
}

TEST_F(DisplayReadback, AsynchronousPicturesArriveOnePresentLate) {
  start("1");
  control_maps();
  fill(1);
  // Each call does two things: it hands out the newest finished picture, if there is one, and
  // starts a read-back of the current one in a free slot.
  EXPECT_FALSE(gpu_read_display_async(kView, out, w, h)) << "nothing has finished yet";
  EXPECT_EQ(g_maps.requests, 1u) << "the first call starts a read-back";
  release_held_and_wait();
  // VRAM changes before the second call, so getting picture 1 proves that the copy was taken when
  // the first call was made.
  fill(2);
  ASSERT_TRUE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 24u);
  EXPECT_EQ(out, picture(1)) << "the picture started by the previous call";
  release_held_and_wait();
  ASSERT_TRUE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(out, picture(2));
  // One request for each of the three calls, including the last, whose picture is never collected.
  EXPECT_EQ(g_maps.requests, 3u);
}

TEST_F(DisplayReadback, ThreeSlotsInFlightThenTheNewestWinsAndTheOlderAreFreed) {
  start("1");
  control_maps();
  // With every map held, no slot can finish, so three calls fill the three slots with frames 1 to
  // 3.
  g_maps.mode = MapControl::Hold;
  for (u32 frame = 1; frame <= 3; ++frame) {
    fill(frame);
    EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
    EXPECT_EQ(g_maps.requests, frame);
  }
  // Frame 4 never becomes a picture: the call that would have captured it finds no free slot and
  // starts nothing.
  fill(4);
  EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(g_maps.requests, 3u) << "all three slots are in flight: nothing new starts";
  release_held_and_wait();
  // The three maps are now complete. Hold stays on so that the requests made from here remain in
  // flight and the slots can be counted again.
  g_maps.mode = MapControl::Hold;
  fill(5);
  ASSERT_TRUE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(out, picture(3)) << "the newest finished picture";
  // This call delivered frame 3 and also started a read-back of frame 5, which takes one of the
  // freed slots.
  EXPECT_EQ(g_maps.requests, 4u);
  // The two older finished slots were released with it: two more start.
  EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
  EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(g_maps.requests, 6u);
  EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
  // One slot was taken by the delivering call and two by the calls after it, so this fourth
  // request is turned away and the count stays at 6.
  EXPECT_EQ(g_maps.requests, 6u);
  release_held_and_wait();
  ASSERT_TRUE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(out, picture(5));
}

TEST_F(DisplayReadback, AFailedSlotMapFreesTheSlot) {
  start("2");
  control_maps();
  g_maps.mode = MapControl::Fail;
  fill(1);
  // Four calls against three slots: if a failed map kept its slot, the fourth would start nothing
  // and the count below would be 3.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(g_maps.requests, 4u) << "every call found a free slot";
  g_maps.mode = MapControl::Pass;
  EXPECT_FALSE(gpu_read_display_async(kView, out, w, h));
  release_held_and_wait();
  ASSERT_TRUE(gpu_read_display_async(kView, out, w, h));
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(out, picture(1));
}

// GPU-only mode: the GPU alone draws into VRAM, the software rasteriser
// draws the same primitives into local memory through the observer; a
// local-to-host transfer must return the software bytes.
void draw_in_software(const ps2::gs::Regs& r, const ps2::gs::Vertex* v, u32 n) {
  ps2::gs::sw_draw_primitive(r, v, static_cast<int>(n));
}

// Sets up a 128 x 64 CT32 frame at block 0 through register writes, as a game would. Tests draw,
// keep the software result, overwrite local memory and then check that the reader under test
// brings the GPU's pixels back.
class GpuOnlyFifo : public testing::Test {
 protected:
  static constexpr u32 kFbw = 2;  // 128 pixels
  void SetUp() override {
    testsupport::set_env("PS2_BACKEND", "vulkan");
    ASSERT_TRUE(gpu_init(2));
    std::memset(ps2::gs::local_memory(), 0, kBytes);
    // Installed before any primitive is drawn; one drawn earlier would exist on the GPU and be
    // absent from the software picture.
    ps2::gs::set_primitive_observer(draw_in_software);
    using namespace ps2::gs;
    // Makes the attribute bits of PRIM count, so writing 6 there selects a plain sprite without
    // texture, fog or blending.
    write_reg(kPRMODECONT, 1);
    write_reg(kXYOFFSET_1, 0);
    write_reg(kFRAME_1, u64{kFbw} << 16 | u64{PSMCT32} << 24);
    write_reg(kZBUF_1, u64{8} | u64{1} << 32);  // Z masked
    write_reg(kTEST_1, 0);
    // Scissor limits are inclusive: x up to 127 and y up to 63 cover the frame exactly.
    write_reg(kSCISSOR_1, u64{127} << 16 | u64{63} << 48);
  }
  // The observer is global state, so it is removed to keep later tests from drawing in software
  // too.
  void TearDown() override { ps2::gs::set_primitive_observer(nullptr); }
  static void vertex(u32 x, u32 y, u32 rgba) {
    using namespace ps2::gs;
    // The upper half is Q = 1.0 as a float. The colour must be written before XYZ2, because that
    // write completes the vertex with the current colour.
    write_reg(kRGBAQ, rgba | u64{0x3F800000} << 32);
    write_reg(kXYZ2, u64{x * 16} | u64{y * 16} << 16);
  }
  static void sprite(u32 x0, u32 y0, u32 x1, u32 y1, u32 rgba) {
    // Writing PRIM starts a new vertex sequence; the second vertex() call then completes the
    // sprite and draws it.
    ps2::gs::write_reg(ps2::gs::kPRIM, 6);
    vertex(x0, y0, rgba);
    vertex(x1, y1, rgba);
  }
  // Starts a local-to-host transfer of the frame rectangle (3, 2) + 100 x 50.
  static void start_read() {
    using namespace ps2::gs;
    write_reg(kBITBLTBUF, u64{kFbw} << 16 | u64{PSMCT32} << 24);
    write_reg(kTRXPOS, 3 | u64{2} << 16);
    write_reg(kTRXREG, 100 | u64{50} << 32);
    // The direction register comes last because writing it starts the transfer with the values set
    // above; 1 means local to host.
    write_reg(kTRXDIR, 1);
  }
  // 100 * 50 pixels of four bytes are 20000 bytes, exactly 1250 quadwords, so the FIFO read has no
  // partial quadword at its end.
  static constexpr u32 kQwords = 100 * 50 * 4 / 16;
  // The transfer's bytes as the software GS drew them, from `memory`; then
  // local memory is clobbered so that only a read-back can restore it.
  std::vector<u8> software_bytes() {
    // A copy of the software picture from before the overwrite, for tests that go on drawing on
    // top of it.
    saved.assign(ps2::gs::local_memory(), ps2::gs::local_memory() + kBytes);
    std::vector<u8> b;
    for (u32 y = 0; y < 50; ++y)
      for (u32 x = 0; x < 100; ++x) {
        const u32 v = ps2::gs::read_pixel(ps2::gs::PSMCT32, 0, kFbw, 3 + x, 2 + y);
        // Appends the pixel low byte first, the order in which a CT32 transfer delivers it.
        for (u32 i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
      }
    std::memset(ps2::gs::local_memory(), 0xEE, kBytes);
    return b;
  }
  std::vector<u8> saved;
};

// Equal transfer bytes, or the first differing pixel of the 100-wide rectangle.
testing::AssertionResult same_pixels(const std::vector<u8>& got, const std::vector<u8>& want) {
  if (got.size() != want.size()) return testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  for (size_t i = 0; i < got.size(); i += 4) {
    u32 g, w;
    std::memcpy(&g, &got[i], 4);
    std::memcpy(&w, &want[i], 4);
    // Reports a position inside the transferred rectangle: byte 404 is pixel index 101, printed as
    // (1, 1).
    if (g != w)
      return testing::AssertionFailure() << "pixel (" << (i / 4) % 100 << ", " << (i / 4) / 100 << ") is " << g
                                         << ", the software GS drew " << w;
  }
  return testing::AssertionSuccess();
}

TEST_F(GpuOnlyFifo, ASynchronousReadEqualsTheSoftwareScene) {
  // The first sprite covers the whole frame, so every transferred pixel has a known colour; the
  // other two overlap parts of it and put edges inside the rectangle.
  sprite(0, 0, 128, 64, 0x80102030);
  sprite(10, 5, 50, 40, 0x80C0A000);
  sprite(70, 4, 120, 60, 0x8000FF40);
  const std::vector<u8> want = software_bytes();
  start_read();
  std::vector<u8> got(kQwords * 16);
  ps2::gs::read_image(got.data(), kQwords);
  EXPECT_TRUE(same_pixels(got, want));
}

TEST_F(GpuOnlyFifo, ARepeatedSpanIsReadAsynchronouslyAndFinishedAtTheFifoRead) {
  ps2::gs::init_gs_ring();
  sprite(0, 0, 128, 64, 0x80405060);
  const std::vector<u8> first = software_bytes();
  start_read();
  std::vector<u8> got(kQwords * 16);
  ps2::gs::serve_fifo_read(got.data(), kQwords);
  EXPECT_TRUE(same_pixels(got, first)) << "first sighting: synchronous";

  // Puts the first scene back into software memory. The next sprites cover only part of the frame,
  // and without this the rest of the expected picture would be 0xEE bytes.
  std::memcpy(ps2::gs::local_memory(), saved.data(), kBytes);
  sprite(20, 10, 90, 45, 0x8011EE22);
  sprite(0, 30, 128, 33, 0x80FFFFFF);
  const std::vector<u8> second = software_bytes();
  // The same span as in the first transfer, which is what moves it to the asynchronous path.
  // Starting it requests the data, and the FIFO read collects it.
  start_read();
  // Nothing has landed yet: the span comes back when the FIFO read asks.
  EXPECT_EQ(ps2::gs::local_memory()[0], 0xEE);
  ps2::gs::serve_fifo_read(got.data(), kQwords);
  EXPECT_TRUE(same_pixels(got, second)) << "second sighting: finished at the FIFO read";
}

// The displayed picture in GPU-only mode: circuit 1 shows the 128 x 64 frame.
void show_frame() {
  ps2::gs::PrivRegs& p = ps2::gs::priv_regs;
  // PMODE 1 enables circuit 1 alone. In DISPFB the width 2 counts 64-pixel units, and DISPLAY
  // stores width and height minus one, hence 127 and 63.
  p.pmode = 1;
  p.smode2 = 0;
  p.dispfb[0] = u64{2} << 9 | u64{ps2::gs::PSMCT32} << 15;
  p.display[0] = u64{127} << 32 | u64{63} << 44;
}

TEST_F(GpuOnlyFifo, TheDisplayedPictureIsTheGpus) {
  sprite(0, 0, 128, 64, 0x80405060);
  sprite(30, 20, 100, 50, 0x80A0B0C0);
  show_frame();
  // Taken from software memory before it is cleared. The alpha is set to 0xFF because display
  // pictures are opaque.
  std::vector<u32> want(128 * 64);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x)
      want[y * 128 + x] = ps2::gs::read_pixel(ps2::gs::PSMCT32, 0, kFbw, x, y) | 0xFF000000u;
  // With local memory zeroed, a picture built from it would be black, so a match can only come
  // from the GPU's VRAM.
  std::memset(ps2::gs::local_memory(), 0, kBytes);
  std::vector<u32> got;
  u32 w = 0, h = 0;
  ASSERT_TRUE(ps2::gs::read_current_display(got, w, h));
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(h, 64u);
  EXPECT_EQ(got, want);
}

TEST_F(GpuOnlyFifo, HeadlessFrameDumpsShowWhatTheGpuDrew) {
  sprite(0, 0, 128, 64, 0x80010203);  // R 3, G 2, B 1
  // The lower right corner of a sprite is exclusive, so this paints the single pixel (1, 1). It
  // shows that the dump is neither shifted nor flipped.
  sprite(1, 1, 2, 2, 0x80FFFFFF);
  show_frame();
  std::memset(ps2::gs::local_memory(), 0, kBytes);
  const auto dir = std::filesystem::temp_directory_path() / "tarnvik-gpu-frames";
  // Files left by an earlier run would be read by the loop below, so the directory is emptied
  // first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ps2::options.frames_dir = dir.string();
  ps2::options.frame_every = 1;
  // With frame_every at 1 this vertical blank writes a dump. Clearing frames_dir afterwards turns
  // dumping off again for whatever runs next.
  ps2::vblank();
  ps2::options.frames_dir.clear();
  std::string got;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(dir);
  // The dump is a binary PPM: a text header, then three bytes per pixel in the order R, G, B, with
  // no alpha.
  std::string want = "P6\n128 64\n255\n";
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x) want += (x == 1 && y == 1) ? std::string(3, '\xFF') : std::string("\x03\x02\x01", 3);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the dumped frame is not the GPU's picture";
}

// Host-to-local data the transfer has staged but not yet cut must reach VRAM
// before any read-back: each reader sees all three packets of a transfer.
TEST_F(GpuOnlyFifo, EveryReaderCommitsStagedTransferData) {
  using namespace ps2::gs;
  constexpr u32 kDbp = 0x800;  // block of page 64; 64 pixels wide
  struct Reader {
    const char* name;
    std::function<void()> read;  // leaves the frame's bytes in local memory
  };
  const DisplayView view{kDbp, 1, PSMCT32, 0, 0, 64, 3, false};
  // The readers deliver data in different forms: bytes, a picture or raw VRAM words. Each one
  // copies its result to the same place in local memory, so one check at the end serves all.
  const Reader readers[] = {
      {"gpu_read_local", [] { gpu_read_local(local_memory(), kDbp * 256, 8192); }},
      {"gpu_readback_start",
       [] {
         ASSERT_TRUE(gpu_readback_start(local_memory(), kDbp * 256, 8192, 9));
         ASSERT_TRUE(gpu_readback_finish(9));
       }},
      {"gpu_read_display",
       [&view] {
         std::vector<u32> pic;
         u32 w = 0, h = 0;
         ASSERT_TRUE(gpu_read_display(view, pic, w, h));
         for (u32 y = 0; y < 3; ++y)
           for (u32 x = 0; x < 64; ++x) write_pixel(PSMCT32, kDbp, 1, x, y, pic[y * 64 + x] & 0xFFFFFF);
       }},
      {"gpu_save_vram",
       [] {
         u32 scale = 0;
         std::vector<u32> vram, clut;
         gpu_save_vram(scale, vram, clut);
         ASSERT_EQ(vram.size(), size_t{1} << 20);
         // VRAM is counted in words, 64 to a block, and local memory in bytes, 256 to a block, so
         // both offsets mean block kDbp.
         std::memcpy(local_memory() + kDbp * 256, vram.data() + kDbp * 64, 8192);
       }},
  };
  u32 round = 0;
  for (const Reader& r : readers) {
    // The round number goes into the pixel values, so data left over from the previous reader's
    // transfer can't pass for the current one.
    ++round;
    // The destination half of BITBLTBUF: base in bits 32 and up, width from bit 48, format from
    // bit 56. The transfer is 64 x 3 pixels, and direction 0 starts it as host to local.
    write_reg(kBITBLTBUF, u64{kDbp} << 32 | u64{1} << 48 | u64{PSMCT32} << 56);
    write_reg(kTRXPOS, 0);
    write_reg(kTRXREG, 64 | u64{3} << 32);
    write_reg(kTRXDIR, 0);
    // Three rows, one packet each, from separate buffers.
    for (u32 y = 0; y < 3; ++y) {
      std::vector<u32> row(64);
      // Encodes round, row and column in 24 bits: round 2, row 1, column 5 is 0x200105. The top
      // byte stays clear because the display reader loses alpha.
      for (u32 x = 0; x < 64; ++x) row[x] = (round << 20) | (y << 8) | x;
      // The row buffer is gone after this iteration, so the data must have been taken over when
      // the call returns. One row is 256 bytes.
      write_image(reinterpret_cast<const u8*>(row.data()), row.size() * 4);
    }
    // Cleared after the transfer and before the read, so the pixels found below were put there by
    // the reader and not by the transfer.
    std::memset(local_memory(), 0, kBytes);
    r.read();
    for (u32 y = 0; y < 3; ++y)
      for (u32 x = 0; x < 64; ++x)
        ASSERT_EQ(read_pixel(PSMCT32, kDbp, 1, x, y) & 0xFFFFFF, (round << 20) | (y << 8) | x)
            << r.name << ": pixel " << x << "," << y;
  }
}

}  // namespace
