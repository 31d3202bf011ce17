// Costs of the IOP thread-manager libraries: a trap into a library export,
// a semaphore hand-off between two threads, and a variable-pool allocation
// that walks many live blocks.
#include <benchmark/benchmark.h>

#include <cstring>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/threadman.h"
#include "iop/threads.h"

namespace {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kRa;

u32 id_of(const char* library, u32 number) { return static_cast<u32>(hle_lookup(library, number)); }

// Target: <= 15 ns per trap with tracing off: the export's trap word at its
// own return address, so each instruction is the trap again.
void BM_TrapThroughDefWrapper(benchmark::State& state) {
  iop_set_trace(false, false);
  iop_reset();
  const u32 at = 0x30000;
  const u32 word = ps2::iop::kHleTrapWord | id_of("thbase", 41);  // GetSystemStatusFlag
  std::memcpy(&iop_ram[at], &word, 4);
  Cpu cpu{};
  cpu.gpr[kRa] = at;
  cpu.pc = at;
  cpu.npc = at + 4;
  constexpr i64 kTraps = 4096;
  for (auto _ : state) {
    i64 budget = kTraps;
    iop_interpret(cpu, budget);
    benchmark::DoNotOptimize(budget);
  }
  state.SetItemsProcessed(state.iterations() * kTraps);
}
BENCHMARK(BM_TrapThroughDefWrapper);

// Target: <= 250 ns per hand-off. The urgent thread waits, the other runs
// and signals, the urgent one runs again; each step with its reschedule.
void BM_SemaphoreHandOff(benchmark::State& state) {
  iop_set_trace(false, false);
  iop_reset();
  iop_write32(0x1E000, 0);
  iop_write32(0x1E004, 0);
  iop_write32(0x1E008, 0);
  iop_write32(0x1E00C, 0);
  iop_cpu.gpr[kA0] = 0x1E000;
  hle_dispatch(iop_cpu, id_of("thsemap", 4));
  const u32 sema = iop_cpu.gpr[ps2::iop::kV0];
  const u32 wait = id_of("thsemap", 8);
  const u32 signal = id_of("thsemap", 6);
  const i32 urgent = iop_create_thread(0x30000, 0x400, 10, 0, 0, 0);
  const i32 other = iop_create_thread(0x30000, 0x400, 20, 0, 0, 0);
  iop_start_thread(urgent, 0, 0);
  iop_start_thread(other, 0, 0);
  iop_reschedule();
  for (auto _ : state) {
    iop_cpu.gpr[kA0] = sema;
    hle_dispatch(iop_cpu, wait);
    iop_sched.reschedule = false;
    iop_reschedule();
    iop_cpu.gpr[kA0] = sema;
    hle_dispatch(iop_cpu, signal);
    iop_sched.reschedule = false;
    iop_reschedule();
  }
  if (iop_sched.current != urgent) state.SkipWithError("hand-off did not come back");
}
BENCHMARK(BM_SemaphoreHandOff);

// Target: <= 2 us per allocation with 256 live blocks below it.
void BM_AllocateVplPast256Blocks(benchmark::State& state) {
  iop_set_trace(false, false);
  iop_reset();
  iop_write32(0x1E000, 0);
  iop_write32(0x1E004, 0);
  iop_write32(0x1E008, 0x10000);
  iop_cpu.gpr[kA0] = 0x1E000;
  hle_dispatch(iop_cpu, id_of("thvpool", 4));
  const u32 pool = iop_cpu.gpr[ps2::iop::kV0];
  const u32 alloc = id_of("thvpool", 7);
  const u32 release = id_of("thvpool", 9);
  for (int i = 0; i < 256; ++i) {
    iop_cpu.gpr[kA0] = pool;
    iop_cpu.gpr[kA1] = 16;
    hle_dispatch(iop_cpu, alloc);
  }
  for (auto _ : state) {
    iop_cpu.gpr[kA0] = pool;
    iop_cpu.gpr[kA1] = 16;
    hle_dispatch(iop_cpu, alloc);
    iop_cpu.gpr[kA1] = iop_cpu.gpr[ps2::iop::kV0];
    hle_dispatch(iop_cpu, release);
  }
  if (iop_vpls().at(pool).allocations.size() != 256) state.SkipWithError("blocks lost");
}
BENCHMARK(BM_AllocateVplPast256Blocks);

}  // namespace
