#include "runtime/vif_worker.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gif.h"
#include "gs/ring_consumer.h"
#include "vif/vif.h"
#include "vu/vu1.h"

namespace ps2 {

std::atomic<u32> worker_fence_count{0};

namespace {

constexpr int kIdleWaitMs = 50;

// Written by the worker only, read by the statistics on other threads.
std::atomic<double> worker_wait_ms{0.0};
static_assert(std::atomic<double>::is_always_lock_free);

// A record's count argument, never more quadwords than its payload holds.
u32 qwords_in(const RingHeader& h, i32 count) {
  if (count <= 0) return 0;
  return std::min(static_cast<u32>(count), h.size / 16);
}

void execute(const RingHeader& h, const u8* payload) {
  switch (static_cast<RingCommand>(h.command)) {
    case RingCommand::GifPacket:
      gif_input(static_cast<u32>(h.arg0), payload, qwords_in(h, h.arg1));
      return;
    case RingCommand::GifReset:
      gif_clear_path3_hold();
      gs_ring.post(h.command, h.arg0, h.arg1, payload, h.size);
      return;
    case RingCommand::Vif1Dma:
      vif_fifo_write(1, payload, qwords_in(h, h.arg0));
      return;
    case RingCommand::Vif1Write:
      vif_write_reg(1, static_cast<u32>(h.arg0), static_cast<u32>(h.arg1));
      return;
    case RingCommand::Vu1Reset:
      vif_reset_worker_copy();
      vu1_reset();
      return;
    case RingCommand::Fence:
      worker_fence_count.fetch_add(1, std::memory_order_release);
      notify_counter_change(worker_fence_count);
      return;
    case RingCommand::Path3Resume:
      gif_resume_path3();
      return;
    default:
      // GS work, and anything the worker does not know, goes on in order.
      gs_ring.post(h.command, h.arg0, h.arg1, payload, h.size);
      return;
  }
}

}  // namespace

void vif_worker_main() {
  thread_role() = 1;
  double waited = 0.0;
  RingHeader h;
  const u8* payload = nullptr;
  for (;;) {
    while (vif_ring.peek(h, payload)) {
      execute(h, payload);
      vif_ring.release(h);
    }
    const auto t0 = std::chrono::steady_clock::now();
    vif_ring.wait(kIdleWaitMs);
    const auto t1 = std::chrono::steady_clock::now();
    waited +=
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) /
        1e6;
    worker_wait_ms.store(waited, std::memory_order_relaxed);
  }
}

double vu_worker_wait_ms() { return worker_wait_ms.load(std::memory_order_relaxed); }

Rendered render_pending(bool gpu, FrameSink& sink, std::function<void()>& hook, double budget_ms) {
  // Lives for the whole run, so a software-presented frame allocates once.
  static std::vector<u32> readback;
  struct Frame {
    bool gpu;
    FrameSink& sink;
    std::function<void()>& hook;
  } f{gpu, sink, hook};
  // One captured pointer keeps the callable inside std::function's own storage.
  const auto on_frame = [p = &f](const gs::DisplayRegs& regs) {
    if (p->hook) p->hook();
    if (p->gpu) gs::present_frame(regs);
    if (!p->sink) return;
    u32 width = 0, height = 0;
    if (!gs::read_display_deinterlaced(regs, readback, width, height)) return;
    p->sink(readback.data(), width, height);
  };
  return gs::drain_commands(on_frame, budget_ms);
}

}  // namespace ps2
