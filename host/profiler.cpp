// Sampling profiler of the emulation thread: every 2 ms a sampler reads the
// thread's instruction pointer; the counts go to a text file at the end.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "host/host.h"
#include "runtime/clock.h"
#include "runtime/os.h"
#include "runtime/run_loop.h"

namespace {

struct Profiler {
  ps2::os::ThreadSampler target;
  std::atomic<bool> enabled{false};
  std::atomic<bool> stop{false};
  std::map<u64, u32> counts;
  std::thread sampler;
};

std::unique_ptr<Profiler> profiler;

void sampler_main(Profiler* p) {
  while (!p->stop.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!p->enabled.load(std::memory_order_acquire)) continue;
    u64 ip = 0;
    // The count is taken after the target runs again.
    if (p->target.sample(ip)) ++p->counts[ip];
  }
}

}  // namespace

void start_profile(u64 from_frame) {
  if (profiler && !profiler->stop.load()) return;  // already sampling
  // A finished profile stays alive: the hook wrapper it installed points at it.
  if (profiler) (void)profiler.release();
  auto p = std::make_unique<Profiler>();
  if (!p->target.attach_current_thread()) return;
  Profiler* raw = p.get();
  std::function<void()> previous = ps2::frame_hook;
  ps2::frame_hook = [raw, previous, from_frame] {
    if (ps2::current_frame() >= from_frame) raw->enabled.exchange(true);
    if (previous) previous();
  };
  p->sampler = std::thread(sampler_main, raw);
  profiler = std::move(p);
}

void stop_profile(const std::string& path) {
  if (!profiler) return;
  Profiler& p = *profiler;
  p.stop.exchange(true);
  if (p.sampler.joinable()) p.sampler.join();
  p.target.detach();
  // The hook wrapper stays installed and keeps pointing at this record.
  p.enabled.store(false);

  // Binary: the lines end in a bare line feed on every system.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "# base %llx sampling wall-time emulation-thread only\n",
               static_cast<unsigned long long>(ps2::os::program_base()));
  std::set<u64> bases;
  for (const auto& [address, count] : p.counts) {
    ps2::os::ModuleInfo m;
    if (!ps2::os::module_of(address, m)) continue;
    if (bases.insert(m.base).second)
      std::fprintf(f, "#module %llx %s\n", static_cast<unsigned long long>(m.base), m.file.c_str());
  }
  for (const auto& [address, count] : p.counts)
    std::fprintf(f, "%llx %u\n", static_cast<unsigned long long>(address), count);
  std::fclose(f);
}
