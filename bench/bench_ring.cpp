#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "gs/command_ring.h"

namespace {

using Clock = std::chrono::steady_clock;

// One 64-byte record through the ring on one thread: the fixed cost a post
// adds to every GS and VIF command.
void BM_PostPeekRelease64(benchmark::State& state) {
  CommandRing ring;
  ring.allocate(1 << 20);
  alignas(16) u8 payload[64] = {};
  RingHeader h{};
  const u8* p = nullptr;
  for (auto _ : state) {
    ring.post(1, 2, 3, payload, sizeof payload);
    ring.peek(h, p);
    benchmark::DoNotOptimize(p[0]);
    ring.release(h);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostPeekRelease64);

// Producer and consumer on two threads moving 4 KiB payloads through the
// full-size ring; the consumer reads every payload byte out.
void BM_TwoThreads4KiB(benchmark::State& state) {
  constexpr u32 kBytes = 4096;
  constexpr int kPerIteration = 1024;
  CommandRing ring;
  ring.allocate(CommandRing::kDefaultBytes);
  std::vector<u8> payload(kBytes, 0x5A);
  std::atomic<bool> stop{false};
  std::atomic<u64> records{0};
  std::thread consumer([&] {
    std::vector<u8> out(kBytes);
    RingHeader h{};
    const u8* p = nullptr;
    u64 n = 0;
    for (;;) {
      if (ring.peek(h, p)) {
        std::memcpy(out.data(), p, h.size);
        benchmark::DoNotOptimize(out.data());
        ring.release(h);
        records.store(++n, std::memory_order_release);
      } else if (stop.load(std::memory_order_acquire)) {
        return;
      } else {
        ring.wait(1);
      }
    }
  });
  u64 posted = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPerIteration; ++i) ring.post(1, 0, 0, payload.data(), kBytes);
    posted += kPerIteration;
    // Count only what the consumer has taken.
    while (records.load(std::memory_order_acquire) < posted) std::this_thread::yield();
  }
  stop = true;
  ring.wake();
  consumer.join();
  state.SetBytesProcessed(static_cast<int64_t>(posted) * kBytes);
}
BENCHMARK(BM_TwoThreads4KiB)->UseRealTime();

// Post to a consumer asleep in wait(): time from the post to its return.
// Manual time is the median of the batch's samples.
void BM_WakeSleepingConsumer(benchmark::State& state) {
  CommandRing ring;
  ring.allocate(1 << 20);
  std::atomic<i64> returned_ns{0};
  std::atomic<bool> stop{false};
  std::atomic<int> round{0};
  std::thread consumer([&] {
    RingHeader h{};
    const u8* p = nullptr;
    for (;;) {
      ring.wait(-1);
      const i64 t = Clock::now().time_since_epoch().count();
      while (ring.peek(h, p)) ring.release(h);
      if (stop.load()) return;
      returned_ns.store(t, std::memory_order_release);
      round.fetch_add(1, std::memory_order_release);
    }
  });
  std::vector<double> samples;
  for (auto _ : state) {
    const int r = round.load(std::memory_order_acquire);
    while (!ring.consumer_sleeping()) std::this_thread::yield();
    // Let it get past the flag and into the condition variable.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const i64 t0 = Clock::now().time_since_epoch().count();
    ring.post(5, 0, 0, nullptr, 0);
    while (round.load(std::memory_order_acquire) == r) std::this_thread::yield();
    const double s = static_cast<double>(returned_ns.load(std::memory_order_acquire) - t0) *
                     Clock::period::num / Clock::period::den;
    samples.push_back(s);
    state.SetIterationTime(s);
  }
  stop = true;
  while (!ring.consumer_sleeping()) std::this_thread::yield();
  ring.wake();
  consumer.join();
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
}
BENCHMARK(BM_WakeSleepingConsumer)->UseManualTime()->Iterations(2000);

}  // namespace
