#include <benchmark/benchmark.h>

#include <vector>

#include "gs/display.h"
#include "gs/gs.h"
#include "gs/local_memory.h"

namespace {

namespace gs = ps2::gs;

// One interlaced field of 640 x 448 in field mode, blended with the last one:
// what the window shows every 20 ms.
void BM_ReadDisplayDeinterlaced640x448(benchmark::State& state) {
  gs::init();
  u8* lm = gs::local_memory();
  for (u32 i = 0; i < gs::kLocalMemorySize; ++i) lm[i] = static_cast<u8>(i * 13 + (i >> 11));
  gs::DisplayRegs r{};
  r.pmode = 1;
  r.smode2 = 3;  // interlaced, field mode
  r.dispfb1 = u64{10} << 9;  // FBW 10, PSMCT32
  r.display1 = (u64{2559} << 32) | (u64{447} << 44) | (u64{3} << 23);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  for (auto _ : state) {
    r.smode2 ^= u64{1} << 63;
    if (!gs::read_display_deinterlaced(r, px, w, h)) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(px.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
  state.counters["width"] = w;
  state.counters["height"] = h;
}
BENCHMARK(BM_ReadDisplayDeinterlaced640x448);

}  // namespace
