#include <benchmark/benchmark.h>

#include "gs/gs.h"
#include "gs/regs.h"

namespace {

namespace gs = ps2::gs;

// Assembly without drawing: PRIM type 7 kicks at every vertex and the
// rasteriser draws nothing for it, so this is the register path alone.
void BM_VertexWritesType7(benchmark::State& state) {
  gs::write_reg(gs::kPRIM, 7);
  u64 i = 0;
  for (auto _ : state) {
    gs::write_reg(gs::kRGBAQ, 0x3F800000'80808080ull + i);
    gs::write_reg(gs::kST, 0x3F000000'3E800000ull);
    gs::write_reg(gs::kXYZ2, (i & 0xFFFF) | ((i & 0xFFFF) << 16) | (i << 32));
    ++i;
  }
  benchmark::DoNotOptimize(gs::primitive_count());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
}
BENCHMARK(BM_VertexWritesType7);

}  // namespace
