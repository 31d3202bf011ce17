#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "runtime/os.h"

namespace {

// Spins until the C library's process clock has moved by `seconds`.
void burn_cpu(double seconds) {
  const std::clock_t start = std::clock();
  volatile unsigned sink = 0;
  while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds)
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned>(i);
}

TEST(ProcessCpuTime, FollowsTheProcessClock) {
  const double before = ps2::os::process_cpu_seconds();
  EXPECT_GE(before, 0.0);
  burn_cpu(0.05);
  const double after = ps2::os::process_cpu_seconds();
  EXPECT_GE(after - before, 0.04);
  // Against the C library's own reading of the same quantity.
  const double reference = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  EXPECT_NEAR(ps2::os::process_cpu_seconds(), reference, 0.02);
}

TEST(ProcessCpuTime, CountsEveryThread) {
  const double before = ps2::os::process_cpu_seconds();
  std::thread worker([] { burn_cpu(0.05); });
  worker.join();
  EXPECT_GE(ps2::os::process_cpu_seconds() - before, 0.04);
}

TEST(ProcessCpuTime, NeverGoesBack) {
  double last = ps2::os::process_cpu_seconds();
  for (int i = 0; i < 1000; ++i) {
    const double now = ps2::os::process_cpu_seconds();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

TEST(WorkingSet, GrowsWithTouchedMemory) {
  const std::uint64_t before = ps2::os::working_set_bytes();
  EXPECT_GT(before, 0u);
  std::vector<char> block(64u << 20);
  for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = 1;
  const std::uint64_t after = ps2::os::working_set_bytes();
  EXPECT_GE(after, before + (48u << 20));
  // Page-sized units.
  EXPECT_EQ(after % static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)), 0u);
}

TEST(CurrentProcessor, IsOneTheThreadMayRunOn) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(CPU_ISSET(ps2::os::current_processor(), &set));
}

__attribute__((noinline)) void spin_for(std::atomic<bool>& stop) {
  volatile unsigned sink = 0;
  while (!stop.load(std::memory_order_relaxed)) sink = sink + 1;
}

TEST(ThreadSampler, ReadsTheTargetsInstructionPointer) {
  std::atomic<bool> ready{false}, stop{false};
  ps2::os::ThreadSampler sampler;
  std::thread target([&] {
    ASSERT_TRUE(sampler.attach_current_thread());
    ready = true;
    spin_for(stop);
  });
  while (!ready) std::this_thread::yield();
  ps2::os::ModuleInfo self;
  ASSERT_TRUE(ps2::os::module_of(reinterpret_cast<std::uintptr_t>(&spin_for), self));
  int inside = 0, got = 0;
  // A sample is lost when the target stays off the processor; try until 20.
  for (int i = 0; i < 2000 && got < 20; ++i) {
    std::uint64_t ip = 0;
    if (!sampler.sample(ip)) continue;
    ++got;
    ps2::os::ModuleInfo m;
    if (ps2::os::module_of(ip, m) && m.base == self.base) ++inside;
  }
  stop = true;
  target.join();
  EXPECT_EQ(got, 20);
  EXPECT_GE(inside, got * 9 / 10);  // the spin lives in this program
}

TEST(ThreadSampler, DetachedOrUnattachedSamplesNothing) {
  ps2::os::ThreadSampler sampler;
  std::uint64_t ip = 0;
  EXPECT_FALSE(sampler.sample(ip));
  ASSERT_TRUE(sampler.attach_current_thread());
  sampler.detach();
  EXPECT_FALSE(sampler.sample(ip));
}

TEST(Modules, ProgramLibraryAndNothing) {
  ps2::os::ModuleInfo m;
  struct Case {
    std::uint64_t address;
    bool found;
  } cases[] = {{reinterpret_cast<std::uintptr_t>(&ps2::os::program_base), true},
               {reinterpret_cast<std::uintptr_t>(&dlsym), true},
               {0, false},
               {8, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ps2::os::module_of(c.address, m), c.found) << c.address;
    if (!c.found) {
      EXPECT_EQ(m.base, 0u);
    } else {
      EXPECT_FALSE(m.file.empty());
    }
  }
  ASSERT_TRUE(ps2::os::module_of(reinterpret_cast<std::uintptr_t>(&ps2::os::program_base), m));
  EXPECT_EQ(m.base, ps2::os::program_base());
  ps2::os::ModuleInfo lib;
  ASSERT_TRUE(ps2::os::module_of(reinterpret_cast<std::uintptr_t>(&dlsym), lib));
  EXPECT_NE(lib.base, m.base);
  EXPECT_NE(lib.file.find("libc"), std::string::npos) << lib.file;
  EXPECT_EQ(ps2::os::program_instance_handle(), nullptr);
}

}  // namespace
