// The counted squaring loop of the native VU0 shading programs: up to 65,535
// passes per run on the emulation thread, so a pass must stay near a few
// nanoseconds. Reported per pass.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/ee_context.h"
#include "vu/native/vu0_native_run.h"

namespace {

// Runs `passes` passes from `x` and reports ns per pass. A value that
// reaches a fixed point (0, the clamp, 1.0) costs nothing after it, so the
// steady case uses a value that changes on every pass counted.
void run_loop(benchmark::State& state, u32 x, u16 passes) {
  VuRegs& r = ps2::live_context.vu0;
  std::memset(&r, 0, sizeof r);
  // The state's set-up belongs to the run, not to the loop.
  Vu0NativeState s;
  vu0_native_begin(s, r);
  for (auto _ : state) {
    r.vf[24][0] = x;
    benchmark::DoNotOptimize(r.vf[24][0]);
    vu0_native_square_loop(s, r, passes);
    benchmark::DoNotOptimize(r.vf[24][0]);
    benchmark::DoNotOptimize(s.flags);
    benchmark::DoNotOptimize(s.sticky);
  }
  state.SetItemsProcessed(state.iterations() * passes);
  state.counters["ns_per_pass"] = benchmark::Counter(static_cast<double>(state.iterations()) * passes,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1 + 2^-23 squares about 30 times before it clamps: every pass works.
void BM_SquaringLoopEveryPassChanges(benchmark::State& state) { run_loop(state, 0x3F800001u, 28); }
BENCHMARK(BM_SquaringLoopEveryPassChanges);

// The longest run: low byte of VI06 = 0.
void BM_SquaringLoop65535Passes(benchmark::State& state) { run_loop(state, 0x3F800001u, 65535); }
BENCHMARK(BM_SquaringLoop65535Passes);

}  // namespace
