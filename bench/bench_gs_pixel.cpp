/*
 * Times write_pixel and read_pixel one call per iteration, with the pixel format fixed at compile
 * time by the template argument.
 */
#include <benchmark/benchmark.h>

#include "gs/local_memory.h"
#include "gs/regs.h"

namespace {

using namespace ps2::gs;

// One pass over a 1024 × 1024 buffer per 1 M items, row by row, as an upload
// or a display read-out walks it.
template <u32 kPsm>
void BM_WritePixel(benchmark::State& state) {
  u32 x = 0, y = 0, v = 0;
  for (auto _ : state) {
    write_pixel(kPsm, 0, 16, x, y, v++);
    if (++x == 1024) {
      x = 0;
      // 1024 is a power of two, so the mask takes row 1023 back to 0 and y stays inside the
      // buffer.
      y = (y + 1) & 1023;
    }
  }
  benchmark::ClobberMemory();
  state.SetItemsProcessed(state.iterations());
}

template <u32 kPsm>
void BM_ReadPixel(benchmark::State& state) {
  u32 x = 0, y = 0, sum = 0;
  for (auto _ : state) {
    sum += read_pixel(kPsm, 0, 16, x, y);
    if (++x == 1024) {
      x = 0;
      y = (y + 1) & 1023;
    }
  }
  // Without a use of the sum the compiler could drop the reads as dead code.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WritePixel<PSMCT32>)->Name("write_pixel/PSMCT32");
BENCHMARK(BM_ReadPixel<PSMCT32>)->Name("read_pixel/PSMCT32");
BENCHMARK(BM_WritePixel<PSMT4>)->Name("write_pixel/PSMT4");
BENCHMARK(BM_ReadPixel<PSMT4>)->Name("read_pixel/PSMT4");
BENCHMARK(BM_WritePixel<PSMCT16>)->Name("write_pixel/PSMCT16");
BENCHMARK(BM_WritePixel<PSMT8>)->Name("write_pixel/PSMT8");

}  // namespace
