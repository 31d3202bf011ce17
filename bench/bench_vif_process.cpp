#include <benchmark/benchmark.h>

#include <vector>

#include "vif/vif.h"

namespace {

// The decode loop itself: NOP and STCYCL words. Target: >= 500 M words/s.
void BM_NopStcyclStream(benchmark::State& state) {
  vif_reset();
  std::vector<u32> words(16384);
  for (u32 i = 0; i < words.size(); ++i) words[i] = (i & 1) ? 0x01000404u : 0u;
  for (auto _ : state)
    benchmark::DoNotOptimize(vif_process(1, words.data(), static_cast<u32>(words.size())));
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(words.size()));
}
BENCHMARK(BM_NopStcyclStream);

}  // namespace
