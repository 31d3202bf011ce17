// The IOP catch-up when nothing on the IOP can run: it is called at every
// EE event pass and every SIF call, so it must cost next to nothing.
#include <benchmark/benchmark.h>

#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/iop_run.h"

namespace {

void BM_IopRunNothingRunnable(benchmark::State& state) {
  iop_reset();
  iop_schedule_event(u64{1} << 60, IopEventArgs{kIopEventSifRpcEnd, 0, 0, 0, 0});
  for (auto _ : state) {
    iop_run(8000);
    benchmark::DoNotOptimize(iop_clock.now);
  }
  if (iop_clock.heap.size() != 1) state.SkipWithError("the event ran");
}
BENCHMARK(BM_IopRunNothingRunnable);

}  // namespace
