#pragma once
// A stand-in for the VIF/VU worker: consumes the VIF ring on its own thread,
// records every header, and for a Fence first runs a check (while the poster
// is still waiting) and then moves the fence counter as the worker does.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "runtime/vif_worker.h"

namespace testsupport {

class FenceRecorder {
 public:
  explicit FenceRecorder(std::function<void()> at_fence = {}) : at_fence_(std::move(at_fence)) {
    thread_ = std::thread([this] { run(); });
  }
  ~FenceRecorder() {
    quit_.store(true);
    vif_ring.wake();
    thread_.join();
  }
  FenceRecorder(const FenceRecorder&) = delete;
  FenceRecorder& operator=(const FenceRecorder&) = delete;

  std::vector<RingHeader> headers() {
    std::lock_guard<std::mutex> lock(m_);
    return headers_;
  }

 private:
  void run() {
    thread_role() = 1;
    for (;;) {
      RingHeader h;
      const u8* payload = nullptr;
      if (vif_ring.peek(h, payload)) {
        {
          std::lock_guard<std::mutex> lock(m_);
          headers_.push_back(h);
        }
        if (h.command == static_cast<i32>(RingCommand::Fence)) {
          if (at_fence_) at_fence_();
          ps2::worker_fence_count.fetch_add(1, std::memory_order_release);
          ps2::worker_fence_count.notify_all();
        }
        vif_ring.release(h);
        continue;
      }
      if (quit_.load()) return;
      vif_ring.wait(50);
    }
  }

  std::function<void()> at_fence_;
  std::atomic<bool> quit_{false};
  std::mutex m_;
  std::vector<RingHeader> headers_;
  std::thread thread_;
};

}  // namespace testsupport
