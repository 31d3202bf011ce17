// A display list in EE RAM reaches GS local memory: DMA channel 1 chain ->
// VIF1 (MPG, UNPACK, MSCAL) -> a VU1 program that XGKICKs a triangle -> GIF
// path 1 -> the software rasteriser. Once on one thread, once with the
// VIF/VU worker and both rings.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "dmac/dmac.h"
#include "gs/command_ring.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/ring_consumer.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "runtime/memory.h"
#include "runtime/vif_worker.h"
#include "tests/gs/gif_packet.h"
#include "vif/vif.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"

namespace {

namespace gs = ps2::gs;

constexpr u32 code(u32 cmd, u32 num = 0, u32 imm = 0) { return cmd << 24 | num << 16 | imm; }
constexpr u32 kColour = 0x80112233;
constexpr u32 kList = 0x20000;  // the display list in EE RAM

u64 xyz(u32 x, u32 y) { return u64{y << 4} << 16 | (x << 4); }

testgif::Packet triangle() {
  testgif::Packet p;
  p.ad_packet({{gs::kFRAME_1, 1ull << 16},
               {gs::kZBUF_1, 1ull << 32 | 0x100},
               {gs::kSCISSOR_1, 63ull << 16 | 63ull << 48},
               {gs::kPRIM, 3},
               {gs::kRGBAQ, kColour},
               {gs::kXYZ2, xyz(4, 4)},
               {gs::kXYZ2, xyz(40, 4)},
               {gs::kXYZ2, xyz(4, 40)}});
  return p;
}

// The chain: cnt with the VIFcodes, then end.
void build_display_list() {
  const testgif::Packet pkt = triangle();
  std::vector<u32> vif = {
      code(0x4A, 3, 0),
      0x800006FC, 0x000002FF,  // XGKICK VI00
      0x8000033C, 0x400002FF,  // end
      0x8000033C, 0x000002FF,  // delay slot
      code(0x01, 0, 0x0404),
      code(0x6C, pkt.count(), 0),  // UNPACK V4-32 at 0: the packet
  };
  const u32* w = static_cast<const u32*>(pkt.data());
  vif.insert(vif.end(), w, w + 4 * pkt.count());
  vif.push_back(code(0x14, 0, 0));  // MSCAL 0
  while (vif.size() % 4) vif.push_back(0);
  const u32 qwc = static_cast<u32>(vif.size() / 4);
  const u32 cnt[4] = {qwc | 1u << 28, 0, 0, 0};
  const u32 end[4] = {7u << 28, 0, 0, 0};
  std::memcpy(ps2::ee_ram + kList, cnt, 16);
  std::memcpy(ps2::ee_ram + kList + 16, vif.data(), vif.size() * 4);
  std::memcpy(ps2::ee_ram + kList + 16 + 16 * qwc, end, 16);
}

void start_channel1_chain() {
  ps2::hw::io_write32(0x10009030, kList);  // TADR
  ps2::hw::io_write32(0x10009020, 0);      // QWC
  ps2::hw::io_write32(0x10009000, kChcrDir | 1u << 2 | kChcrStr);
}

std::vector<u32> frame_pixels() {
  std::vector<u32> px;
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) px.push_back(gs::read_pixel(gs::PSMCT32, 0, 1, x, y));
  return px;
}

// The same packet straight into the GS decoder, on this thread.
std::vector<u32> reference_pixels() {
  gs::reset_model();
  const testgif::Packet pkt = triangle();
  gif_decode(1, pkt.data(), pkt.count());
  std::vector<u32> px = frame_pixels();
  gs::reset_model();
  gif_clear_tag_parsers();
  return px;
}

void reset_machine() {
  vif_reset();
  vif_reset_worker_copy();
  dmac_reset();
  std::memset(vu1_micro, 0, sizeof vu1_micro);
  std::memset(vu1_data, 0, sizeof vu1_data);
  build_display_list();
}

void expect_triangle(const std::vector<u32>& px, const std::vector<u32>& ref) {
  EXPECT_EQ(px[10 * 64 + 10], kColour);  // inside
  EXPECT_EQ(px[50 * 64 + 50], 0u);       // outside
  EXPECT_EQ(px, ref);
  EXPECT_EQ(dmac_channel(1).chcr & kChcrStr, 0u);
}

TEST(Headline, OneThread) {
  const std::vector<u32> ref = reference_pixels();
  ASSERT_EQ(ref[10 * 64 + 10], kColour);
  reset_machine();
  ASSERT_FALSE(vif_ring_active());
  start_channel1_chain();
  expect_triangle(frame_pixels(), ref);
}

TEST(Headline, WorkerAndBothRings) {
  const std::vector<u32> ref = reference_pixels();
  reset_machine();
  gs_ring.allocate(1 << 20);
  vif_ring.allocate(1 << 20);
  std::thread(ps2::vif_worker_main).detach();
  start_channel1_chain();
  // The EE copy kept the registers only.
  const VifState& e = vif_state(kVifRecordEe);
  EXPECT_EQ(e.dbf, 1u);
  const u32 seen = ps2::worker_fence_count.load();
  vif_ring.post(RingCommand::Fence, 0, 0, nullptr, 0);
  wait_counter_change(ps2::worker_fence_count, seen);
  EXPECT_EQ(vif_state(kVifRecordWorker).dbf, 1u);
  // The render side, on a thread of its own (it takes role 2).
  std::thread render([] {
    while (gs::drain_commands([](const gs::DisplayRegs&) {}, 100) != ps2::Rendered::Empty) {
    }
  });
  render.join();
  expect_triangle(frame_pixels(), ref);
}

}  // namespace
