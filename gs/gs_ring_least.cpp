#include "gs/gs_ring_least.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "gs/command_ring.h"
#include "gs/gs.h"

namespace ps2::gs {

namespace {

constexpr u32 kPresentsInFlight = 2;
constexpr u32 kBudgetEvery = 8;

std::atomic<u32> posted{0};  // written on the emulation thread only
std::atomic<u32> finished{0};

DisplayRegs snapshot() {
  DisplayRegs d{};
  d.pmode = priv_regs.pmode;
  d.smode2 = (priv_regs.smode2 & ~(u64{1} << 63)) | (u64{priv_regs.field & 1u} << 63);
  d.dispfb1 = priv_regs.dispfb[0];
  d.dispfb2 = priv_regs.dispfb[1];
  d.display1 = priv_regs.display[0];
  d.display2 = priv_regs.display[1];
  return d;
}

}  // namespace

void init_gs_ring() { gs_ring.allocate(CommandRing::kDefaultBytes); }

Rendered drain_commands(const std::function<void(const DisplayRegs&)>& on_frame, double budget_ms) {
  thread_role() = 2;
  const auto start = std::chrono::steady_clock::now();
  RingHeader h;
  const u8* payload = nullptr;
  for (u32 n = 1;; ++n) {
    if (n % kBudgetEvery == 0) {
      const std::chrono::duration<double, std::milli> used =
          std::chrono::steady_clock::now() - start;
      if (used.count() >= budget_ms) return Rendered::Budget;
    }
    if (!gs_ring.peek(h, payload)) return Rendered::Empty;
    if (h.command == static_cast<i32>(RingCommand::Present)) {
      // A short payload leaves the rest of the registers zero.
      DisplayRegs regs{};
      std::memcpy(&regs, payload, std::min<u32>(h.size, sizeof regs));
      if (on_frame) on_frame(regs);
      gs_ring.release(h);
      finished.fetch_add(1, std::memory_order_release);
      finished.notify_all();
      return Rendered::Presented;
    }
    // Nothing draws yet: every other command is consumed unexecuted.
    gs_ring.release(h);
  }
}

void post_present() {
  if (!gs_threaded()) return;
  const DisplayRegs regs = snapshot();
  // Counted before the post, so that finished never runs ahead of posted.
  const u32 mine = posted.load(std::memory_order_relaxed) + 1;
  posted.store(mine, std::memory_order_release);
  post_command(RingCommand::Present, 0, 0, &regs, sizeof regs);
  for (;;) {
    const u32 done = finished.load(std::memory_order_acquire);
    if (mine - done <= kPresentsInFlight) return;
    wait_counter_change(finished, done);
  }
}

u32 presents_posted() { return posted.load(std::memory_order_acquire); }
u32 presents_finished() { return finished.load(std::memory_order_acquire); }

void present_frame(const DisplayRegs&) {}

void present_current() {}

bool read_display_deinterlaced(const DisplayRegs&, std::vector<u32>& pixels, u32& width,
                               u32& height) {
  pixels.clear();
  width = 0;
  height = 0;
  return false;
}

bool init_presenter(u32, void*, void*, void*, void*, u32, u32) { return false; }

}  // namespace ps2::gs

// The GIF keeps no path-3 hold yet.
void gif_clear_path3_hold() {}
void gif_resume_path3() {}
