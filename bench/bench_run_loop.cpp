// An idle headless run: every guest thread sleeps and the loop walks the
// clock from vblank to vblank, about 40 turns a field.
#include <benchmark/benchmark.h>

#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/options.h"
#include "runtime/run_loop.h"
#include "tests/runtime/run_unit.h"

namespace {

constexpr u64 kFields = 50000;

// The run loop stops on a halt that it never clears and counts fields from
// where the last run left them: each repetition starts from a fresh clock,
// queue and halt so that it times a whole run, not a loop that exits at once.
void fresh_idle_run() {
  ps2::run_state.halted.store(false);
  ps2::run_state.halt_reason.clear();
  ps2::run_state.frame = 0;
  ps2::run_state.cycle_base = 0;
  ps2::run_state.slice = 0;
  ps2::run_state.iop_mark = 0;
  ps2::live_context.budget = 0;
  ps2::replace_event_queue({});
  rununit::boot_at(rununit::kSleeper);
  ps2::options.frame_limit = kFields;
  ps2::schedule_event(0, ps2::kPalFieldCycles, [] { ps2::vblank(); });
}

// One iteration is one whole run, so every repetition measures one.
void BM_IdleRun50000Fields(benchmark::State& state) {
  fresh_idle_run();
  for (auto _ : state) benchmark::DoNotOptimize(ps2::run_emulation());
  if (ps2::run_state.frame != kFields) state.SkipWithError("the run did not reach its field limit");
  state.counters["fields"] = static_cast<double>(ps2::run_state.frame);
  state.counters["fields_per_s"] =
      benchmark::Counter(static_cast<double>(ps2::run_state.frame), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_IdleRun50000Fields)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
