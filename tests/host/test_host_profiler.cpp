// The sampling profiler on this system: a signal reads the emulation thread's
// instruction pointer every 2 ms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "runtime/clock.h"
#include "runtime/os.h"
#include "runtime/run_loop.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string out_path(const char* name) {
  return std::string(::testing::TempDir()) + "tarnvik_profile_" + name + "_" + std::to_string(getpid()) + ".txt";
}

__attribute__((noinline)) unsigned busy_loop(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  volatile unsigned sink = 0;
  while (std::chrono::steady_clock::now() < end)
    for (int i = 0; i < 1000; ++i) sink = sink + static_cast<unsigned>(i);
  return sink;
}

TEST(Profiler, BusyThreadGivesCountsInsideThisProgram) {
  const std::string path = out_path("busy");
  std::thread emu([&] {
    ps2::frame_hook = nullptr;
    start_profile(0);
    ASSERT_TRUE(static_cast<bool>(ps2::frame_hook));
    ps2::frame_hook();  // frame 0 >= 0: sampling on
    busy_loop(std::chrono::milliseconds(200));
    stop_profile(path);
  });
  emu.join();
  const std::vector<std::string> lines = read_lines(path);
  ASSERT_GE(lines.size(), 3u);
  unsigned long long base = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "# base %llx sampling wall-time emulation-thread only", &base), 1);
  EXPECT_EQ(base, ps2::os::program_base());
  EXPECT_NE(base, 0u);
  bool own_module = false;
  unsigned long long total = 0, last = 0;
  bool first_count = true;
  std::size_t i = 1;
  for (; i < lines.size() && lines[i].rfind("#module ", 0) == 0; ++i) {
    unsigned long long b = 0;
    char name[512] = {};
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "#module %llx %511s", &b, name), 2) << lines[i];
    if (b == base) own_module = true;
  }
  EXPECT_TRUE(own_module);
  unsigned long long inside = 0;
  ps2::os::ModuleInfo self;
  ASSERT_TRUE(ps2::os::module_of(reinterpret_cast<std::uintptr_t>(&busy_loop), self));
  for (; i < lines.size(); ++i) {
    unsigned long long addr = 0;
    unsigned count = 0;
    char extra = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%llx %u%c", &addr, &count, &extra), 2) << lines[i];
    if (!first_count) {
      EXPECT_GT(addr, last);  // ascending, each once
    }
    first_count = false;
    last = addr;
    total += count;
    ps2::os::ModuleInfo m;
    if (ps2::os::module_of(addr, m) && m.base == self.base) inside += count;
  }
  // Some samples however loaded the machine is (the rate is no test here).
  EXPECT_GE(total, 3u);
  EXPECT_GT(inside, 0u);
  std::remove(path.c_str());
}

TEST(Profiler, StartFrameBeyondTheRunWritesOnlyTheBase) {
  const std::string path = out_path("late");
  std::thread emu([&] {
    ps2::frame_hook = nullptr;
    start_profile(1000);
    for (int f = 0; f < 5; ++f) {
      ps2::frame_hook();  // frame counter 0: never reaches 1000
      busy_loop(std::chrono::milliseconds(5));
    }
    stop_profile(path);
  });
  emu.join();
  const std::vector<std::string> lines = read_lines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("# base ", 0), 0u);
  std::remove(path.c_str());
}

TEST(Profiler, WrapsThePreviousHook) {
  int calls = 0;
  std::thread emu([&] {
    ps2::frame_hook = [&calls] { ++calls; };
    start_profile(0);
    ps2::frame_hook();
    ps2::frame_hook();
    stop_profile("/nonexistent/tarnvik/profile.txt");  // lost silently
  });
  emu.join();
  EXPECT_EQ(calls, 2);
}

TEST(Profiler, SleepsAndAtomicWaitsSurviveTheSignal) {
  std::atomic<u32> word{0};
  std::atomic<bool> woke_early{false}, past_wait{false};
  std::thread emu([&] {
    start_profile(0);
    ps2::frame_hook();
    // Sleeps: each must last its whole length although signals arrive.
    for (int i = 0; i < 5; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(20)) woke_early = true;
    }
    // An atomic wait: only a real change ends it.
    u32 seen = 0;
    while ((seen = word.load()) == 0) word.wait(0);
    past_wait = true;
    EXPECT_EQ(seen, 7u);
    // A condition variable with a predicate.
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(30), [] { return false; }));
    stop_profile("/nonexistent/tarnvik/profile.txt");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  word.store(7);
  // Where the platform has no futex (MinGW's libstdc++ 12), a notify that
  // meets the waiter between its check and its sleep is lost: notify again
  // until it is past.
  do {
    word.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (!past_wait.load());
  emu.join();
  EXPECT_FALSE(woke_early.load());
}

}  // namespace
