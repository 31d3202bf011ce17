/*
 * Takes records off the GS ring one at a time on the render thread and hands each to the code that
 * carries it out. A record is released only after its handler has returned, so payload pointers
 * stay usable throughout. Work the emulation thread waits for ends by raising an atomic counter
 * and then waking the waiter. The text of a failed state section crosses threads under a mutex.
 */
#include "gs/ring_consumer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "gpu/gpu.h"
#include "gs/capture.h"
#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/gs_state.h"
#include "gs/transfer.h"

namespace ps2::gs {

std::atomic<u32> state_sections_done{0};

namespace {

constexpr u32 kBudgetEvery = 8;

std::mutex error_mutex;
std::string error_text;

void set_state_error(const char* text) {
  std::lock_guard<std::mutex> lock(error_mutex);
  // An exception without a message still has to fail the section.
  error_text = (text && *text) ? text : "state section failed";
}

void run_state_section(const u8* payload, u32 size) {
  ps2::state::Stream* stream = nullptr;
  // The payload holds the pointer itself. A short record leaves it null, which the throw below
  // turns into an ordinary failure.
  if (size >= sizeof stream) std::memcpy(&stream, payload, sizeof stream);
  try {
    if (!stream) throw std::runtime_error("state section without a stream");
    serialize(*stream);
  } catch (const std::exception& e) {
    set_state_error(e.what());
  } catch (...) {
    set_state_error(nullptr);
  }
  // Counted whatever happened: the emulation thread is waiting for it.
  state_sections_done.fetch_add(1, std::memory_order_release);
  // Woken only after the count is raised, so the waiter finds the new value; release order
  // publishes the error text along with it.
  notify_counter_change(state_sections_done);
}

void run_fifo_read(const RingHeader& h, const u8* payload) {
  void* dst = nullptr;
  if (h.size >= sizeof dst) std::memcpy(&dst, payload, sizeof dst);
  if (dst && h.arg0 > 0) {
    serve_fifo_read(dst, static_cast<u32>(h.arg0));
    return;
  }
  // Nothing to fill, but the waiter must still wake.
  fifo_reads_done.fetch_add(1, std::memory_order_release);
  notify_counter_change(fifo_reads_done);
}

void run_fifo_verify(const RingHeader& h, const u8* payload) {
  if (h.size < sizeof(ReadbackKey) || h.arg0 <= 0) return;
  ReadbackKey key;
  std::memcpy(&key, payload, sizeof key);
  verify_fifo_read(key, static_cast<u32>(h.arg0));
}

}  // namespace

std::string take_state_error() {
  std::lock_guard<std::mutex> lock(error_mutex);
  std::string text;
  // Swapping empties the shared text, so a failure is reported once and a second call returns an
  // empty string.
  text.swap(error_text);
  return text;
}

void clear_state_error() {
  std::lock_guard<std::mutex> lock(error_mutex);
  error_text.clear();
}

void wait_gpu_idle() {
  if (gpu_mode() != 0) gpu_wait_idle();
}

Rendered drain_commands(const std::function<void(const DisplayRegs&)>& on_frame, double budget_ms) {
  thread_role() = 2;
  const auto start = std::chrono::steady_clock::now();
  RingHeader h;
  const u8* payload = nullptr;
  // Counting from 1 puts the first budget check at the eighth record, so seven can run even on a
  // budget of zero.
  for (u32 n = 1;; ++n) {
    if (!gs_ring.peek(h, payload)) return Rendered::Empty;
    if (n % kBudgetEvery == 0) {
      const std::chrono::duration<double, std::milli> used =
          std::chrono::steady_clock::now() - start;
      // The peeked record is not released here, so the next call begins with it.
      if (used.count() > budget_ms) return Rendered::Budget;
    }
    switch (static_cast<RingCommand>(h.command)) {
      case RingCommand::GifPacket: {
        // The product below is formed in 64 bits: 0x10000000 qwords times 16 would wrap to 0 in 32
        // bits and pass the test.
        const u32 qwords = h.arg1 > 0 ? static_cast<u32>(h.arg1) : 0;
        // A count beyond the payload would read past the record.
        if (static_cast<u64>(qwords) * 16 <= h.size)
          gif_decode(static_cast<u32>(h.arg0), payload, qwords);
        break;
      }
      case RingCommand::GifReset: gif_clear_tag_parsers(); break;
      case RingCommand::GsReset: reset_model(); break;
      case RingCommand::GsSoftReset: soft_reset(); break;
      case RingCommand::Vblank:
        capture_vblank();
        if (gpu_mode() != 0) gpu_sync();
        break;
      case RingCommand::Present: {
        // A short payload leaves the rest of the registers zero.
        DisplayRegs regs{};
        std::memcpy(&regs, payload, std::min<u32>(h.size, sizeof regs));
        if (on_frame) on_frame(regs);
        // This return bypasses the release after the switch, so the record is consumed here,
        // before the present counts as finished.
        gs_ring.release(h);
        note_present_finished();
        return Rendered::Presented;
      }
      case RingCommand::FifoRead: run_fifo_read(h, payload); break;
      case RingCommand::GsState: run_state_section(payload, h.size); break;
      case RingCommand::FifoVerify: run_fifo_verify(h, payload); break;
      default: break;  // not the render thread's
    }
    gs_ring.release(h);
  }
}

}  // namespace ps2::gs
