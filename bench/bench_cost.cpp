#include <benchmark/benchmark.h>

#include "runtime/cost.h"

namespace {

// The flag is read once per process, so one run measures one mode only:
// run plainly for the disabled cost, with PS2_COST set for the enabled one.
const char* mode_label() { return cost_enabled() ? "enabled (PS2_COST set)" : "disabled"; }

void BM_CostScope(benchmark::State& state) {
  for (auto _ : state) {
    CostScope s(kCostVif);
    benchmark::DoNotOptimize(&s);
  }
  state.SetLabel(mode_label());
}
BENCHMARK(BM_CostScope);

// Leaving a nested scope also charges the parent; two scopes per iteration.
void BM_CostScopeNested(benchmark::State& state) {
  for (auto _ : state) {
    CostScope outer(kCostGifGs);
    CostScope inner(kCostDmac);
    benchmark::DoNotOptimize(&inner);
  }
  state.SetLabel(mode_label());
}
BENCHMARK(BM_CostScopeNested);

// Threads leaving the same id contend on one atomic counter.
void BM_CostScopeShared(benchmark::State& state) {
  for (auto _ : state) {
    CostScope s(kCostEeDispatchRuntime);
    benchmark::DoNotOptimize(&s);
  }
  state.SetLabel(mode_label());
}
BENCHMARK(BM_CostScopeShared)->Threads(1)->Threads(4);

}  // namespace
