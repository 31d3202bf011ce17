#include <benchmark/benchmark.h>

#include <cstring>

#include "kernel/kernel.h"
#include "runtime/cop.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"

namespace {

constexpr u32 kSyscallPc = 0x00290100;
constexpr u32 kParam = 0x00010000;

// One SYSCALL as translated code makes it.
inline void call(EeContext& c, u32 n, u32 a0) {
  c.gpr[3].lo = n;
  c.gpr[4].lo = a0;
  c.pc = kSyscallPc + 4;
  ee_syscall(c, kSyscallPc);
}

void fresh_kernel() {
  ps2::kernel::reset();
  ps2::kernel::boot_main_thread(0x00290000, 0, 0, 0x800);
}

i32 create_sema(EeContext& c) {
  const u32 words[6] = {0, 1, 0, 0, 0, 0};
  std::memcpy(ps2::ee_ram + kParam, words, sizeof words);
  call(c, 64, kParam);
  return static_cast<i32>(c.gpr[2].lo);
}

// Thread 1 waits on a semaphore, the less urgent thread 2 signals it: every
// round is two switches, each saving one context and loading another.
void BM_WaitSignalPingPong(benchmark::State& state) {
  EeContext& c = ps2::live_context;
  fresh_kernel();
  const i32 sema = create_sema(c);
  const u32 param[9] = {0, 0x00300000, 0x00100000, 0x1000, 0, 2, 0, 0, 0};
  std::memcpy(ps2::ee_ram + kParam, param, sizeof param);
  call(c, 32, kParam);
  const u32 other = static_cast<u32>(c.gpr[2].lo);
  call(c, 34, other);
  c.gpr[5].lo = 1;
  call(c, 41, 0);  // priority 1: thread 1 stays the more urgent
  for (auto _ : state) {
    c.budget = 20000;
    call(c, 68, static_cast<u32>(sema));  // 1 waits: 2 runs
    call(c, 66, static_cast<u32>(sema));  // 2 signals: 1 runs again
  }
  if (ps2::kernel::current_thread_id() != 1) state.SkipWithError("thread 1 is not running");
  state.counters["per_switch"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaitSignalPingPong);

// The cheapest call through the whole dispatcher.
void BM_GetThreadId(benchmark::State& state) {
  EeContext& c = ps2::live_context;
  fresh_kernel();
  for (auto _ : state) {
    c.budget = 20000;
    call(c, 47, 0);
    benchmark::DoNotOptimize(c.gpr[2].lo);
  }
  if (c.gpr[2].lo != 1) state.SkipWithError("wrong thread id");
}
BENCHMARK(BM_GetThreadId);

}  // namespace
