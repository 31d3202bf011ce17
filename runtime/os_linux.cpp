/*
 * Answers the process and module queries from POSIX clocks, /proc and the dynamic linker, and
 * samples another thread by sending it a signal. Attaching installs one handler for the process
 * and notes the calling thread. Sampling then posts a new request number, signals that thread and
 * polls until the handler's reply carries the same number. The request, reply and address are
 * shared by all samplers, so samples must be taken one at a time.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "runtime/os.h"

namespace ps2::os {

double process_cpu_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::uint64_t working_set_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  // statm counts in pages, total first and resident second: 2500 resident pages of 4096 bytes give
  // 10240000 bytes.
  const int got = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  if (got != 2) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<std::uint64_t>(page) : 0;
}

unsigned current_processor() {
  const int cpu = sched_getcpu();
  return cpu < 0 ? 0u : static_cast<unsigned>(cpu);
}

namespace {

// One sample in flight at a time: the sampler posts a request number, the
// target's handler answers with its instruction pointer under that number.
std::atomic<std::uint64_t> g_request{0};
std::atomic<std::uint64_t> g_reply{0};
// Written before g_reply and read after it, so the release and acquire on g_reply cover this value
// too.
std::atomic<std::uint64_t> g_ip{0};
std::atomic<bool> g_installed{false};

// A function and not a constant, because SIGRTMIN is a run-time value in glibc.
int sample_signal() { return SIGRTMIN + 5; }

std::uint64_t context_ip(void* ctx) {
  auto* uc = static_cast<ucontext_t*>(ctx);
#if defined(__x86_64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// Async-signal-safe: atomics only.
void on_sample_signal(int, siginfo_t*, void* ctx) {
  const std::uint64_t req = g_request.load(std::memory_order_acquire);
  g_ip.store(context_ip(ctx), std::memory_order_relaxed);
  g_reply.store(req, std::memory_order_release);
}

// Threads that arrive together may both register the handler; both register the same one, so the
// outcome does not change.
bool install_handler() {
  if (g_installed.load(std::memory_order_acquire)) return true;
  struct sigaction sa{};
  sa.sa_sigaction = on_sample_signal;
  // SA_SIGINFO hands the handler the interrupted context; SA_RESTART lets many interrupted system
  // calls resume instead of failing with EINTR in the sampled thread.
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (sigaction(sample_signal(), &sa, nullptr) != 0) return false;
  g_installed.store(true, std::memory_order_release);
  return true;
}

}  // namespace

ThreadSampler::~ThreadSampler() { detach(); }

bool ThreadSampler::attach_current_thread() {
  if (!install_handler()) return false;
  handle_ = static_cast<std::uintptr_t>(pthread_self());
  attached_ = true;
  return true;
}

// The handler stays installed: a signal still on its way would otherwise meet the default action,
// which ends the process.
void ThreadSampler::detach() { attached_ = false; }

bool ThreadSampler::sample(std::uint64_t& ip) {
  if (!attached_) return false;
  // Refused on every system: a Windows thread cannot suspend itself.
  if (pthread_equal(static_cast<pthread_t>(handle_), pthread_self())) return false;
  // A fresh number keeps the reply to an earlier sample from passing for this one.
  const std::uint64_t req = g_request.load(std::memory_order_relaxed) + 1;
  g_request.store(req, std::memory_order_release);
  if (pthread_kill(static_cast<pthread_t>(handle_), sample_signal()) != 0) return false;
  // The handler runs as soon as the target is scheduled; a target that stays
  // off the processor this long loses the sample.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (g_reply.load(std::memory_order_acquire) == req) {
      ip = g_ip.load(std::memory_order_relaxed);
      return true;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative and the seconds make up for it: from 5.9 s to 6.1
    // s is 1000000000 - 800000000 = 200000000. The wait gives up after 20 ms.
    const long long ns = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
    if (ns > 20000000LL) return false;
    std::this_thread::yield();
  }
}

bool module_of(std::uint64_t address, ModuleInfo& out) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &info) == 0 ||
      !info.dli_fbase) {
    out.base = 0;
    out.file.clear();
    return false;
  }
  out.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  out.file = info.dli_fname ? info.dli_fname : "";
  return true;
}

std::uint64_t program_base() {
  // This function is linked into the executable itself.
  ModuleInfo m;
  return module_of(reinterpret_cast<std::uintptr_t>(&program_base), m) ? m.base : 0;
}

void* program_instance_handle() { return nullptr; }

}  // namespace ps2::os
