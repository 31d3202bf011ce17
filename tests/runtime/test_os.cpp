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
