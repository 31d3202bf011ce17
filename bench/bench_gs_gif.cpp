#include <benchmark/benchmark.h>

#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"

namespace {

namespace gs = ps2::gs;

// A heavy field's worth of PACKED RGBAQ/ST/XYZ2 under PRIM type 7, which
// kicks at every vertex and draws nothing: the decoder and register path.
void BM_GifDecodePacked(benchmark::State& state) {
  gs::reset();
  constexpr u32 kLoops = 1000;
  constexpr u32 kTags = 67;  // about 200 k qwords
  std::vector<u32> w;
  for (u32 t = 0; t < kTags; ++t) {
    const u64 lo = kLoops | (u64{1} << 15) | (u64{1} << 46) | (u64{7} << 47) | (u64{3} << 60);
    w.insert(w.end(), {static_cast<u32>(lo), static_cast<u32>(lo >> 32), 0x521, 0});
    for (u32 i = 0; i < kLoops; ++i) {
      w.insert(w.end(), {0x80, 0x80, 0x80, 0x80});
      w.insert(w.end(), {0x3E800000, 0x3F000000, 0x3F800000, 0});
      w.insert(w.end(), {i & 0xFFFF, (i * 7) & 0xFFFF, i, 0});
    }
  }
  const u32 qwords = static_cast<u32>(w.size() / 4);
  for (auto _ : state) {
    gif_decode(2, w.data(), qwords);
  }
  benchmark::DoNotOptimize(gs::primitive_count());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * qwords);
}
BENCHMARK(BM_GifDecodePacked)->Unit(benchmark::kMillisecond);

}  // namespace
