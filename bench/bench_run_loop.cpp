// An idle headless run: every guest thread sleeps and the loop walks the
// clock from vblank to vblank, about 40 turns a field.
#include <benchmark/benchmark.h>

#include "runtime/clock.h"
#include "runtime/options.h"
#include "runtime/run_loop.h"
#include "tests/runtime/run_unit.h"

namespace {

constexpr u64 kFields = 50000;

// The halt is never cleared, so the run happens once per process.
void BM_IdleRun50000Fields(benchmark::State& state) {
  rununit::boot_at(rununit::kSleeper);
  ps2::options.frame_limit = kFields;
  ps2::schedule_event(0, ps2::kPalFieldCycles, [] { ps2::vblank(); });
  for (auto _ : state) benchmark::DoNotOptimize(ps2::run_emulation());
  state.counters["fields"] = static_cast<double>(ps2::run_state.frame);
}

BENCHMARK(BM_IdleRun50000Fields)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
