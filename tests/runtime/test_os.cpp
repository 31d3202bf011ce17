/*
 * Checks the ps2::os functions against the live test process: CPU time, working set, current
 * processor, instruction-pointer sampling and module lookup. Helpers near the top create load or
 * fetch a reference value straight from the system, with one branch for Windows and one for the
 * rest. In the sampler tests a second thread attaches itself, raises a flag and spins, while the
 * test thread waits for the flag, samples, and then stops and joins it. On x86-64 one such loop is
 * assembly with a start and an end label, so sampled addresses can be checked to the byte; the C++
 * loop is checked by module.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/os.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace {

// Busy for `seconds` of wall time.
void spin_wall(double seconds) {
  const auto start = std::chrono::steady_clock::now();
  // Volatile, so the additions are really carried out and the loop is not optimized away.
  volatile unsigned sink = 0;
  // The clock is read once per 10000 additions, so the spin can run slightly past the requested
  // time.
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned>(i);
}

std::uint64_t page_size() {
#ifdef _WIN32
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  return si.dwPageSize;
#else
  return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

bool may_run_on(unsigned cpu) {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
  // The range test comes first because shifting by the full width of the mask or more is
  // undefined.
  return cpu < sizeof(DWORD_PTR) * 8 && ((process >> cpu) & 1) != 0;
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread's own mask. A failed query answers false, which makes the
  // test fail.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  return CPU_ISSET(cpu, &set);
#endif
}

// An address inside the system's C or kernel library and a piece of that
// library's file name.
std::uint64_t system_library_address() {
#ifdef _WIN32
  // Inside the image, past its headers.
  return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(L"kernel32.dll")) + 0x1000;
#else
  return reinterpret_cast<std::uintptr_t>(&dlsym);
#endif
}
// Lower case and without an extension, because it is searched for inside the lowered file name:
// "libc.so.6" matches.
const char* system_library_name() {
#ifdef _WIN32
  return "kernel32";
#else
  return "libc";
#endif
}

std::string lower(std::string s) {
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The last path component, without a Windows ".exe".
std::string program_stem(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  std::string name = lower(cut == std::string::npos ? path : path.substr(cut + 1));
  // "Test_OS.exe" gives "test_os". The length test leaves a file named just ".exe" as it is.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

TEST(ProcessCpuTime, GrowsWhileAThreadSpins) {
  const double before = ps2::os::process_cpu_seconds();
  EXPECT_GE(before, 0.0);
  const auto wall_start = std::chrono::steady_clock::now();
  spin_wall(0.2);
  // Measured rather than assumed to be 0.2, so an overrun of the spin also raises the upper bound
  // below.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double grown = ps2::os::process_cpu_seconds() - before;
  // A loaded machine may give the spinner only part of the time; one
  // busy thread can never be charged more than the time that passed.
  EXPECT_GE(grown, 0.02);
  EXPECT_LE(grown, wall + 0.05);
}

#ifndef _WIN32
// Windows' C library clock() counts wall time, so this reference is Linux's.
TEST(ProcessCpuTime, FollowsTheProcessClock) {
  const double reference = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  EXPECT_NEAR(ps2::os::process_cpu_seconds(), reference, 0.02);
}
#endif

TEST(ProcessCpuTime, CountsEveryThread) {
  const double before = ps2::os::process_cpu_seconds();
  // The test thread is blocked in join meanwhile, so the growth has to come from the worker, whose
  // time must still count after it has ended.
  std::thread worker([] { spin_wall(0.2); });
  worker.join();
  EXPECT_GE(ps2::os::process_cpu_seconds() - before, 0.02);
}

TEST(ProcessCpuTime, NeverGoesBack) {
  double last = ps2::os::process_cpu_seconds();
  for (int i = 0; i < 1000; ++i) {
    const double now = ps2::os::process_cpu_seconds();
    // Equal readings are allowed, as two calls can fall within one tick of the clock.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(WorkingSet, GrowsWithTouchedMemory) {
  const std::uint64_t before = ps2::os::working_set_bytes();
  EXPECT_GT(before, 0u);
  std::vector<char> block(64u << 20);
  // Writes to each 4096-byte step, so the pages are really backed by memory and not merely
  // reserved.
  for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = 1;
  const std::uint64_t after = ps2::os::working_set_bytes();
  // Asks for 48 of the 64 MiB, which leaves room for pages the system takes back in the meantime.
  EXPECT_GE(after, before + (48u << 20));
  // Page-sized units.
  EXPECT_EQ(after % page_size(), 0u);
}

TEST(CurrentProcessor, IsOneTheThreadMayRunOn) {
  // Compared with the set of permitted processors and not with a second reading, since the thread
  // may be moved between two calls.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(may_run_on(ps2::os::current_processor()));
}

}  // namespace

// A spin loop with known bounds: every instruction pointer of a thread
// inside it lies in [test_os_spin, test_os_spin_end). It counts its turns
// in `turns` and returns once `stop` is non-zero.
struct SpinFlags {
  // The assembly below reaches the fields by fixed offsets, stop at 0 and turns at 8, so their
  // order and size must not change.
  std::atomic<std::uint64_t> stop{0};
  std::atomic<std::uint64_t> turns{0};
};
static_assert(sizeof(std::atomic<std::uint64_t>) == 8);

#if defined(__x86_64__)
#define TEST_OS_HAVE_SPIN 1
extern "C" void test_os_spin(SpinFlags* flags);
// Declared as an array so that its name gives the label's address; nothing is read through it.
extern "C" const unsigned char test_os_spin_end[];
#ifdef _WIN32
// The register that carries the first integer argument: rcx in the Windows x64 convention, rdi in
// the System V one.
#define TEST_OS_ARG "%rcx"
#define TEST_OS_TYPE ""
#else
#define TEST_OS_ARG "%rdi"
#define TEST_OS_TYPE ".type test_os_spin, @function\n"
#endif
// The loop makes no calls and does not touch the stack before ret, so the instruction pointer
// stays between the labels while it turns. The lock prefix makes the count atomic for the thread
// that polls it. The int3 puts a byte of this block behind the end label, which is itself outside
// the range.
asm(".text\n"
    ".globl test_os_spin\n" TEST_OS_TYPE
    ".globl test_os_spin_end\n"
    "test_os_spin:\n"
    "1: lock addq $1, 8(" TEST_OS_ARG ")\n"
    "   pause\n"
    "   cmpq $0, (" TEST_OS_ARG ")\n"
    "   je 1b\n"
    "   ret\n"
    "test_os_spin_end:\n"
    "   int3\n");
#endif

namespace {

#ifdef TEST_OS_HAVE_SPIN
// A thread spinning inside test_os_spin with a sampler attached to it.
class SpinningTarget {
 public:
  SpinningTarget() {
    thread_ = std::thread([this] {
      // Attaching works on the calling thread, so the target does it itself. The result is stored
      // before ready_ is raised, so whoever sees ready_ also sees the final attached_. If
      // attaching fails, the thread ends without spinning and the constructor skips its second
      // wait.
      attached_ = sampler_.attach_current_thread();
      ready_ = true;
      if (attached_) test_os_spin(&flags_);
    });
    while (!ready_) std::this_thread::yield();
    // Sample only once the loop runs.
    while (attached_ && flags_.turns.load() == 0) std::this_thread::yield();
  }
  ~SpinningTarget() {
    // Has to come before the join, which would otherwise wait forever on the spinning thread.
    flags_.stop = 1;
    thread_.join();
  }
  bool attached() const { return attached_; }
  ps2::os::ThreadSampler& sampler() { return sampler_; }

 private:
  SpinFlags flags_;
  ps2::os::ThreadSampler sampler_;
  std::atomic<bool> attached_{false}, ready_{false};
  // Started in the constructor body, when the flags and the sampler it uses already exist.
  std::thread thread_;
};

TEST(ThreadSampler, ReadsInstructionPointersInsideTheSpinningFunction) {
  const std::uint64_t begin = reinterpret_cast<std::uintptr_t>(&test_os_spin);
  const std::uint64_t end = reinterpret_cast<std::uintptr_t>(test_os_spin_end);
  ASSERT_LT(begin, end);
  std::vector<std::uint64_t> ips;
  {
    // The inner scope stops and joins the target before the addresses are judged.
    SpinningTarget target;
    ASSERT_TRUE(target.attached());
    // A sample is lost when the target stays off the processor; try until 50.
    for (int i = 0; i < 2000 && ips.size() < 50; ++i) {
      std::uint64_t ip = 0;
      if (target.sampler().sample(ip)) ips.push_back(ip);
    }
  }
  EXPECT_EQ(ips.size(), 50u);
  // The end is exclusive: an address equal to it already belongs to the int3.
  for (std::uint64_t ip : ips) EXPECT_TRUE(ip >= begin && ip < end) << std::hex << ip << " not in " << begin << "-" << end;
  ps2::os::ModuleInfo m;
  ASSERT_FALSE(ips.empty());
  ASSERT_TRUE(ps2::os::module_of(ips.front(), m));
  EXPECT_EQ(m.base, ps2::os::program_base());
}

TEST(ThreadSampler, TheTargetCannotSampleItself) {
  ps2::os::ThreadSampler sampler;
  ASSERT_TRUE(sampler.attach_current_thread());
  std::uint64_t ip = 0;
  // A thread that suspended itself could not run the matching resume, so the call has to refuse
  // and return.
  EXPECT_FALSE(sampler.sample(ip));
}

TEST(ThreadSampler, KeepsSamplingAcrossManyRounds) {
  SpinningTarget target;
  ASSERT_TRUE(target.attached());
  int got = 0;
  for (int i = 0; i < 5000 && got < 500; ++i) {
    std::uint64_t ip = 0;
    if (target.sampler().sample(ip)) ++got;
  }
  EXPECT_EQ(got, 500);  // every suspend was matched by a resume: the loop still turns
}
#endif

// Kept out of line so that it stays a function of its own; its address also serves below as a
// known address inside this program.
__attribute__((noinline)) void spin_for(std::atomic<bool>& stop) {
  volatile unsigned sink = 0;
  while (!stop.load(std::memory_order_relaxed)) sink = sink + 1;
}

TEST(ThreadSampler, ReadsTheTargetsInstructionPointer) {
  std::atomic<bool> ready{false}, stop{false};
  ps2::os::ThreadSampler sampler;
  std::thread target([&] {
    ASSERT_TRUE(sampler.attach_current_thread());
    // Raised after attaching, so the test thread does not touch the sampler while it is still
    // being set up.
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
    // A lost sample uses up a try but is left out of got, so it does not lower the share checked
    // at the end.
    if (!sampler.sample(ip)) continue;
    ++got;
    ps2::os::ModuleInfo m;
    if (ps2::os::module_of(ip, m) && m.base == self.base) ++inside;
  }
  stop = true;
  target.join();
  EXPECT_EQ(got, 20);
  // With 20 samples this asks for 18; the other two may fall outside the program's own module.
  EXPECT_GE(inside, got * 9 / 10);  // the spin lives in this program
}

// Attached again from another thread, the sampler follows the new target.
TEST(ThreadSampler, ReattachingMovesToTheNewTarget) {
  ps2::os::ThreadSampler sampler;
  // Attached to the test thread first, which could not sample itself; the samples further down
  // succeed only if the second attach replaced this target.
  ASSERT_TRUE(sampler.attach_current_thread());
  std::atomic<bool> ready{false}, stop{false};
  std::thread target([&] {
    EXPECT_TRUE(sampler.attach_current_thread());
    ready = true;
    spin_for(stop);
  });
  while (!ready) std::this_thread::yield();
  int got = 0;
  for (int i = 0; i < 2000 && got < 5; ++i) {
    std::uint64_t ip = 0;
    if (sampler.sample(ip)) ++got;
  }
  stop = true;
  target.join();
  EXPECT_EQ(got, 5);  // this thread is no longer the target, so it may sample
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
  // Reused for all rows on purpose: the address 0 follows two successful lookups, so a failed
  // lookup has to clear what they left behind.
  ps2::os::ModuleInfo m;
  // Heap and stack addresses are valid memory but belong to no module, unlike 0 and 8, which are
  // not mapped at all.
  const auto heap = std::make_unique<int>(1);
  int on_stack = 0;
  struct Case {
    std::uint64_t address;
    bool found;
  } cases[] = {{reinterpret_cast<std::uintptr_t>(&ps2::os::program_base), true},
               {system_library_address(), true},
               {0, false},
               {8, false},
               {reinterpret_cast<std::uintptr_t>(heap.get()), false},
               {reinterpret_cast<std::uintptr_t>(&on_stack), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ps2::os::module_of(c.address, m), c.found) << std::hex << c.address;
    if (!c.found) {
      EXPECT_EQ(m.base, 0u);
      EXPECT_TRUE(m.file.empty());
    } else {
      EXPECT_FALSE(m.file.empty());
    }
  }
  // Looked up again because the last row, the stack address, left the record empty.
  ASSERT_TRUE(ps2::os::module_of(reinterpret_cast<std::uintptr_t>(&ps2::os::program_base), m));
  EXPECT_EQ(m.base, ps2::os::program_base());
  ps2::os::ModuleInfo lib;
  ASSERT_TRUE(ps2::os::module_of(system_library_address(), lib));
  EXPECT_NE(lib.base, m.base);
  EXPECT_NE(lower(lib.file).find(system_library_name()), std::string::npos) << lib.file;
}

TEST(Modules, NamesTheProgram) {
  ps2::os::ModuleInfo m;
  ASSERT_TRUE(ps2::os::module_of(reinterpret_cast<std::uintptr_t>(&spin_for), m));
  // Ties the test to the name of the built program: renaming the executable breaks it.
  EXPECT_EQ(program_stem(m.file), "test_os") << m.file;
  EXPECT_NE(ps2::os::program_base(), 0u);
}

TEST(Modules, InstanceHandleIsTheProgramsOnWindowsOnly) {
#ifdef _WIN32
  EXPECT_EQ(ps2::os::program_instance_handle(), static_cast<void*>(GetModuleHandleW(nullptr)));
  // On Windows the instance handle is the address at which the program's image is loaded, so both
  // calls must agree.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ps2::os::program_instance_handle()), ps2::os::program_base());
#else
  EXPECT_EQ(ps2::os::program_instance_handle(), nullptr);
#endif
}

}  // namespace
