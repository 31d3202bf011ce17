/*
 * Runs one script of packets, mask changes and resumes twice, first on a single thread and then
 * through a worker thread and the two rings, and expects the same points in the same order. The
 * test thread posts to the VIF ring, worker_main executes it and forwards GS work to the GS ring,
 * and drain_gs_ring executes that. The PATH3 hold acts on the worker in the second run. Before
 * looking at results, a test has to call fence_worker and then drain_gs_ring, in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <variant>
#include <vector>

#include "gs/command_ring.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "gs/ring_consumer.h"
#include "tests/gs/gif_packet.h"

namespace {

namespace gs = ps2::gs;
using testgif::kPacked;
using testgif::Packet;

constexpr i32 kMaskCommand = 100;  // the test worker's stand-in for VIF1 MSKPATH3
// Asks the worker to count up fences, which shows that everything posted before it has been
// executed.
constexpr i32 kFenceCommand = 101;

// Has no lock: in the threaded run the render thread fills it, and the test reads it after joining
// that thread.
std::vector<u32> drawn;
void record(const gs::Regs&, const gs::Vertex* v, u32 n) {
  for (u32 k = 0; k < n; ++k) drawn.push_back(v[k].x);
}

Packet points(std::initializer_list<u32> xs, bool eop = true) {
  Packet p;
  p.tag(static_cast<u32>(xs.size()), eop, kPacked, 1, gs::kXYZ2);
  for (u32 x : xs) p.qw(x, 0, 0, 0);
  return p;
}

// first must not be greater than the packet's length, since feed subtracts it from the unsigned
// count.
struct Input {
  u32 path;
  Packet packet;
  u32 first = 0;  // qwords [first, first + count) of the packet
  u32 count = ~0u;
};
struct Mask {
  u8 on;
};
struct Resume {};
using Op = std::variant<Input, Mask, Resume>;

std::vector<Op> script() {
  Packet prim;
  prim.ad_packet({{gs::kPRIM, 0}});
  Packet rest = points({10});
  rest.append(points({20})).append(points({30}));
  // 1 is drawn before the mask, and 2 and 3 finish the open packet under it. 10, 20 and 30 are
  // held while 100 passes on path 2. The unmask releases 10, and the input of 40 first releases 20
  // and 30. After 200, the packet for 50 waits until the mask is cleared again.
  return {
      Input{2, prim},
      Input{3, points({1, 2, 3}), 0, 2},
      Mask{1},
      Input{3, points({1, 2, 3}), 2, 2},
      Input{3, rest},
      Input{2, points({100})},
      Mask{0},
      Input{3, points({40})},
      Input{2, points({200})},
      Mask{1},
      Input{3, points({50})},
      Mask{0},
      Resume{},
      Input{3, points({60})},
  };
}

void feed(const Input& in) {
  const u32 count = std::min(in.count, in.packet.count() - in.first);
  gif_input(in.path, in.packet.at(in.first), count);
}

std::vector<u32> run_one_thread() {
  drawn.clear();
  for (const Op& op : script()) {
    if (const auto* in = std::get_if<Input>(&op)) feed(*in);
    if (const auto* m = std::get_if<Mask>(&op)) gif_set_path3_mask(m->on);
    if (std::holds_alternative<Resume>(op)) gif_resume_path3();
  }
  return drawn;
}

std::atomic<u32> fences{0};

// Plays the VIF/VU worker: executes the VIF ring and forwards GS work.
[[noreturn]] void worker_main() {
  thread_role() = 1;
  RingHeader h;
  const u8* payload = nullptr;
  for (;;) {
    while (vif_ring.peek(h, payload)) {
      switch (h.command) {
        case static_cast<i32>(RingCommand::GifPacket):
          gif_input(static_cast<u32>(h.arg0), payload, static_cast<u32>(h.arg1));
          break;
        case static_cast<i32>(RingCommand::Path3Resume): gif_resume_path3(); break;
        case static_cast<i32>(RingCommand::GifReset):
          // The worker owns the hold and clears it here. The render thread has parsers of its own,
          // so the command is passed on to it as well.
          gif_clear_path3_hold();
          gs_ring.post(h.command, h.arg0, h.arg1, payload, h.size);
          break;
        case kMaskCommand: gif_set_path3_mask(static_cast<u8>(h.arg0)); break;
        case kFenceCommand:
          fences.fetch_add(1);
          fences.notify_all();
          break;
        default: gs_ring.post(h.command, h.arg0, h.arg1, payload, h.size); break;
      }
      // The payload points into the ring, so the command is released after its last use.
      vif_ring.release(h);
    }
    vif_ring.wait(10);
  }
}

void fence_worker() {
  // The counter is read before the post. Read afterwards, it might already include this fence, and
  // the wait would never end.
  const u32 seen = fences.load();
  vif_ring.post(kFenceCommand, 0, 0, nullptr, 0);
  wait_counter_change(fences, seen);
}

void drain_gs_ring() {
  // Runs until the ring is empty and then ends. If the worker were still posting, later commands
  // would be left behind, hence the fence before it.
  std::thread render([] {
    while (gs::drain_commands([](const gs::DisplayRegs&) {}, 100) != ps2::Rendered::Empty) {
    }
  });
  render.join();
}

TEST(GifWorker, ThePath3HoldLivesOnTheWorkerAndGivesTheOneThreadResult) {
  gs::reset();
  gif_reset();
  gs::set_primitive_observer(record);
  // This run has to come before the rings are allocated, because from then on packets are posted
  // instead of executed here.
  const std::vector<u32> one_thread = run_one_thread();
  EXPECT_EQ(one_thread, (std::vector<u32>{1, 2, 3, 100, 10, 20, 30, 40, 200, 50, 60}));

  gif_set_path3_mask(0);
  gs_ring.allocate(1 << 20);
  vif_ring.allocate(1 << 20);
  std::thread(worker_main).detach();
  gs::reset();
  gif_reset();
  fence_worker();
  drain_gs_ring();

  drawn.clear();
  for (const Op& op : script()) {
    if (const auto* in = std::get_if<Input>(&op)) feed(*in);
    if (const auto* m = std::get_if<Mask>(&op)) {
      // The emulation thread's VIF1 copy keeps the mode word; the worker's acts.
      gif_set_path3_mask(m->on);
      // The mask change travels in the same ring as the packets, so the worker meets it at the
      // same place in the script as the single thread did.
      vif_ring.post(kMaskCommand, m->on, 0, nullptr, 0);
    }
    if (std::holds_alternative<Resume>(op)) gif_resume_path3();
  }
  fence_worker();
  drain_gs_ring();
  EXPECT_EQ(drawn, one_thread);
  gs::set_primitive_observer(nullptr);
}

TEST(GifWorker, TheEmulationThreadKeepsTheMaskBitButHoldsNothing) {
  gs_ring.allocate(1 << 20);
  vif_ring.allocate(1 << 20);
  std::thread(worker_main).detach();
  gif_reset();
  gif_set_path3_mask(1);
  // The status register answers from this thread's copy of the mask, even though the mask holds
  // nothing here.
  EXPECT_EQ(gif_read_reg(0x10003020), 0x10000002u);
  const Packet p = points({1});
  feed(Input{3, p});
  // Not held here: the packet went to the worker, whose mask is still clear.
  fence_worker();
  EXPECT_EQ(gif_path3_held(), 0u);
  vif_ring.post(kMaskCommand, 1, 0, nullptr, 0);
  feed(Input{3, p});
  fence_worker();
  // One tag and one point. Only the second packet is counted, as the first passed before the
  // worker had its mask set.
  EXPECT_EQ(gif_path3_held(), 2u) << "held by the worker";
  drain_gs_ring();
}

}  // namespace
