/*
 * Checks the GIF and the FIFO read-back with the GS ring in use, where the test thread plays the
 * emulation thread and a helper thread executes the ring. A packet sent from the emulation thread
 * is scanned at once for events and transfer registers, then posted, and it changes GS state only
 * when the ring is drained. Tests therefore look at the state before and after a drain. Reading
 * gs::regs or the render thread's parsers needs that helper to be stopped, which
 * RenderThread::stop ensures by emptying the ring and joining.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/ring_consumer.h"
#include "gs/transfer.h"
#include "hw/hw.h"
#include "tests/gs/gif_packet.h"

namespace {

namespace gs = ps2::gs;
using testgif::kImage;
using testgif::kPacked;
using testgif::kReglist;
using testgif::Packet;

// The thread is kept with the interrupt line, so a test can tell who raised it.
struct Raise {
  u32 line;
  std::thread::id thread;
};
// Guards raises, because a raise could also come from the render thread, and that is what some
// tests must be able to detect.
std::mutex raises_mutex;
std::vector<Raise> raises;

void on_raise(u32 line) {
  std::lock_guard<std::mutex> lock(raises_mutex);
  raises.push_back({line, std::this_thread::get_id()});
}

size_t raise_count() {
  std::lock_guard<std::mutex> lock(raises_mutex);
  return raises.size();
}

// Drains the GS ring on its own thread, as the window's main thread would.
class RenderThread {
 public:
  void start() {
    stop_ = false;
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (gs::drain_commands([](const gs::DisplayRegs&) {}, 5) == ps2::Rendered::Empty) gs_ring.wait(1);
      }
    });
  }
  void stop() {
    // The ring has to be empty before the flag is set, or the thread could leave with commands
    // still queued. The flag is set before the wake, so the woken thread sees it. A second call,
    // such as the destructor's, finds nothing to join and returns.
    if (!thread_.joinable()) return;
    while (!gs_ring.empty()) std::this_thread::yield();
    stop_ = true;
    gs_ring.wake();
    thread_.join();
  }
  ~RenderThread() { stop(); }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Everything posted so far, executed on a render thread.
void drain() {
  RenderThread r;
  r.start();
  r.stop();
}

void send(u32 path, const Packet& p) { gif_input(path, p.data(), p.count()); }

// The source fields take the low half of BITBLTBUF and the destination fields the same places 32
// bits higher. A destination width of 1 with base 0 and PSMCT32 is therefore 1 << 48.
u64 bitbltbuf_src(u32 sbp, u32 sbw, u32 spsm) { return u64{sbp} | (u64{sbw} << 16) | (u64{spsm} << 24); }
u64 bitbltbuf_dst(u32 dbp, u32 dbw, u32 dpsm) {
  return (u64{dbp} << 32) | (u64{dbw} << 48) | (u64{dpsm} << 56);
}

class Threaded : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ring is allocated once and stays for later tests. The resets below are queued in it, and
    // drain() carries them out before the test begins.
    if (!gs_ring.active()) gs_ring.allocate(1 << 20);
    ASSERT_TRUE(gs_threaded());
    gs::reset();
    gif_reset();
    drain();
    gs::write_priv(gs::kImrAddr, 0);  // every event raises
    // Writing ones to these CSR bits clears the pending events, so the first event of the test can
    // raise again.
    gs::write_priv(gs::kCsrAddr, 0x1F);
    ps2::hw::intc_raise_observer = on_raise;
    std::lock_guard<std::mutex> lock(raises_mutex);
    raises.clear();
  }
  void TearDown() override { ps2::hw::intc_raise_observer = nullptr; }
};

// ---- the emulation thread's pre-scan ----

TEST_F(Threaded, SignalFinishAndLabelActOnceOnTheEmulationThread) {
  const u64 signal_count = gs::write_count(gs::kSIGNAL);
  Packet p;
  // The upper half of the SIGNAL and LABEL data is a mask for the ID in the lower half: 0xFF lets
  // 0x12 through. The signal ID ends up in the low half of SIGLBLID and the label in the high
  // half. LABEL raises nothing, so two raises are expected for three writes.
  p.ad_packet({{gs::kSIGNAL, (u64{0xFF} << 32) | 0x12},
               {gs::kFINISH, 0},
               {gs::kLABEL, (u64{0xFFFFFFFF} << 32) | 0x34}});
  send(3, p);
  // Before any render thread has run.
  ASSERT_EQ(raise_count(), 2u);
  for (const Raise& r : raises) {
    EXPECT_EQ(r.line, 0u);
    EXPECT_EQ(r.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(gs::read_priv(gs::kCsrAddr) & 3, 3u);
  EXPECT_EQ(gs::read_priv(gs::kSiglblidAddr), (u64{0x34} << 32) | 0x12);
  drain();
  EXPECT_EQ(raise_count(), 2u) << "the render thread must not raise them again";
  EXPECT_EQ(gs::write_count(gs::kSIGNAL), signal_count + 1) << "the packet still reached the GS";
  EXPECT_EQ(gs::read_priv(gs::kSiglblidAddr), (u64{0x34} << 32) | 0x12);
}

TEST_F(Threaded, WorkerPacketsAreNotPrescanned) {
  Packet p;
  p.ad_packet({{gs::kSIGNAL, 1}, {gs::kBITBLTBUF, 77}});
  std::thread worker([&] {
    // The role is set on the worker itself before it sends. With this role the packet goes to the
    // ring without a scan, so neither the interrupt nor the transfer shadow may change.
    thread_role() = 1;
    send(1, p);
  });
  worker.join();
  EXPECT_EQ(raise_count(), 0u);
  EXPECT_EQ(gs::transfer_shadow.bitbltbuf, 0u);
  EXPECT_FALSE(gif_prescan_parser(1).active);
  drain();
  EXPECT_EQ(raise_count(), 0u);
  EXPECT_EQ(gs::regs.bitbltbuf, 77u);
}

TEST_F(Threaded, PrescanSkipsOtherDataAndFeedsTheShadow) {
  Packet p;
  p.tag(2, false, kPacked, 3, 0x512);  // 6 qwords, no A+D
  for (int k = 0; k < 6; ++k) p.ad(gs::kSIGNAL, 0);  // would be A+D SIGNAL if misread
  // Three 64-bit values take two qwords. The second value of each qword is the SIGNAL number, just
  // where an A+D record has its register, so a scan that lost its place would raise.
  p.tag(3, false, kReglist, 1, 0xE).d64(0, gs::kSIGNAL).d64(0, gs::kSIGNAL);
  p.tag(3, false, kImage, 1, 0).ad(gs::kSIGNAL, 0).ad(gs::kSIGNAL, 0).ad(gs::kSIGNAL, 0);
  // 0xE1 alternates RGBAQ and A+D. The first qword has the SIGNAL number in its third word but is
  // colour data, so only the second and fourth qwords count as register writes.
  p.tag(2, false, kPacked, 2, 0xE1).qw(0, 0, gs::kSIGNAL, 0).ad(gs::kBITBLTBUF, 0xB1);
  p.qw(0, 0, 0, 0).ad(gs::kTRXPOS, 0xB2);
  p.ad_packet({{gs::kTRXREG, 0xB3}, {gs::kTRXDIR, 1}, {gs::kSIGNAL, 0}});
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "one qword per call" : "whole");
    {
      std::lock_guard<std::mutex> lock(raises_mutex);
      raises.clear();
    }
    gs::write_priv(gs::kCsrAddr, 0x1F);
    gs::transfer_shadow = {};
    // A value that must vanish: the TRXDIR write in the packet starts a transfer and sets the
    // offset back to 0.
    gs::transfer_shadow.offset = 99;
    if (split) {
      // With one qword per call, the scan has to carry its loop and register position from call to
      // call.
      for (u32 q = 0; q < p.count(); ++q) gif_input(2, p.at(q), 1);
    } else {
      send(2, p);
    }
    EXPECT_EQ(raise_count(), 1u);
    EXPECT_EQ(gs::transfer_shadow.bitbltbuf, 0xB1u);
    EXPECT_EQ(gs::transfer_shadow.trxpos, 0xB2u);
    EXPECT_EQ(gs::transfer_shadow.trxreg, 0xB3u);
    EXPECT_EQ(gs::transfer_shadow.offset, 0u);
    EXPECT_FALSE(gif_prescan_parser(2).active);
    drain();
    EXPECT_EQ(raise_count(), 1u);
  }
}

TEST_F(Threaded, GifResetClearsBothParserSetsInTurn) {
  Packet half;
  // One of four loops is delivered, so both the scan's parser and the render thread's parser are
  // left waiting for data.
  half.tag(4, false, kPacked, 1, 0xF).qw(0, 0, 0, 0);
  send(2, half);
  drain();
  ASSERT_TRUE(gif_parser(2).active);
  ASSERT_TRUE(gif_prescan_parser(2).active);
  gif_reset();
  EXPECT_FALSE(gif_prescan_parser(2).active);
  EXPECT_TRUE(gif_parser(2).active) << "the render thread's parsers wait for GifReset";
  drain();
  EXPECT_FALSE(gif_parser(2).active);
}

// ---- FIFO read-back through the ring ----

class Fifo : public Threaded {
 protected:
  static constexpr u32 kPixels = 8;
  void SetUp() override {
    Threaded::SetUp();
    // Eight different pixel values, 0x01010101 to 0x08080808, so a read at a wrong place doesn't
    // match by chance.
    for (u32 k = 0; k < kPixels; ++k) px[k] = 0x01010101u * (k + 1);
    // Host to local, then local to host, all through the ring.
    Packet p;
    p.ad_packet({{gs::kBITBLTBUF, bitbltbuf_dst(0, 1, gs::PSMCT32)},
                 {gs::kTRXPOS, 0},
                 {gs::kTRXREG, 4 | (u64{2} << 32)},
                 {gs::kTRXDIR, 0}},
                false);
    // The transfer is 4 by 2 pixels of 4 bytes, which is 32 bytes or two qwords. The A+D tag above
    // has no EOP, so this tag continues its packet.
    p.tag(2, true, kImage, 1, 0).qw(px[0], px[1], px[2], px[3]).qw(px[4], px[5], px[6], px[7]);
    send(2, p);
    start_readback();
  }
  void start_readback() {
    Packet p;
    // Writing TRXDIR again also sets the shadow's offset back to 0, so a repeated read gets the
    // same key.
    p.ad_packet({{gs::kBITBLTBUF, bitbltbuf_src(0, 1, gs::PSMCT32)},
                 {gs::kTRXPOS, 0},
                 {gs::kTRXREG, 4 | (u64{2} << 32)},
                 {gs::kTRXDIR, 1}});
    send(2, p);
  }
  gs::ReadbackKey key() const {
    // The registers that start_readback writes, then offset 0 and a length of 2 qwords.
    return {bitbltbuf_src(0, 1, gs::PSMCT32), 0, 4 | (u64{2} << 32), 0, 2};
  }
  u32 px[kPixels];
};

TEST_F(Fifo, AMissWaitsForTheRenderThreadAndFillsTheCache) {
  RenderThread render;
  // The render thread must be running before the read, because a miss blocks until that thread has
  // answered.
  render.start();
  u32 got[kPixels] = {};
  gs::read_fifo(got, 2);
  EXPECT_EQ(std::memcmp(got, px, sizeof px), 0);
  EXPECT_EQ(gs::transfer_shadow.offset, 32u);
  EXPECT_TRUE(gs::readback_cache.contains(key()));
}

TEST_F(Fifo, ARepeatedReadAnswersFromTheCacheAtOnce) {
  {
    RenderThread render;
    render.start();
    u32 first[kPixels];
    gs::read_fifo(first, 2);
    // Queued before the block ends, so the destructor still executes it. The ring is then empty,
    // and the next command in it can only come from the read below.
    start_readback();
  }
  // No render thread now: a read that waited would never return.
  u32 got[kPixels] = {};
  gs::read_fifo(got, 2);
  EXPECT_EQ(std::memcmp(got, px, sizeof px), 0);
  RingHeader h;
  const u8* payload = nullptr;
  ASSERT_TRUE(gs_ring.peek(h, payload));
  ASSERT_EQ(h.command, static_cast<i32>(RingCommand::FifoVerify));
  EXPECT_EQ(h.arg0, 2);
  ASSERT_EQ(h.size, sizeof(gs::ReadbackKey));
  gs::ReadbackKey posted;
  std::memcpy(&posted, payload, sizeof posted);
  EXPECT_TRUE(posted == key());
  drain();
  EXPECT_TRUE(gs::readback_cache.contains(key())) << "verified against equal registers";
}

TEST_F(Fifo, VerifyDropsAStaleEntryAndTheNextReadWaits) {
  drain();
  // An answer remembered for these registers, while the GS has others.
  const u32 stale[kPixels] = {9, 9, 9, 9, 9, 9, 9, 9};
  gs::readback_cache.store(key(), stale, sizeof stale);
  // A width of 5 no longer fits the key's 4, so the check on the render side must fail and drop
  // the entry.
  gs::regs.trxreg = 5 | (u64{2} << 32);  // render side, its thread stopped
  u32 got[kPixels];
  gs::read_fifo(got, 2);
  EXPECT_EQ(std::memcmp(got, stale, sizeof stale), 0) << "the cache answers first";
  drain();
  EXPECT_FALSE(gs::readback_cache.contains(key()));
  gs::regs.trxreg = 4 | (u64{2} << 32);
  start_readback();
  RenderThread render;
  render.start();
  // The entry is gone, so this read waits for the render thread and gets the real pixels instead
  // of the planted nines.
  gs::read_fifo(got, 2);
  EXPECT_EQ(std::memcmp(got, px, sizeof px), 0);
  EXPECT_TRUE(gs::readback_cache.contains(key()));
}

}  // namespace
