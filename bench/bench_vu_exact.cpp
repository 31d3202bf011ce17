// The cycle-exact VU interpreter runs every VU0 program synchronously on the
// emulation thread, so its pairs per second and the cost of its integer
// adder and multiplier bound the time translated code waits for VU0.
//
// Operands come from seeded tables with random signs and fractions so the
// data-dependent paths are not learnt and nothing is folded.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_operands.h"
#include "runtime/ee_context.h"
#include "runtime/fp_env.h"
#include "vu/vu_asm.h"
#include "vu/vu_exact.h"
#include "vu/vu_memory.h"

namespace {

using namespace vuasm;

using bench_operands::common_value;
using bench_operands::kTable;
using bench_operands::table;

template <u32 (*Op)(u32, u32)>
void BM_Exact2(benchmark::State& state) {
  ps2::set_default_fp_env();
  const std::vector<u32> a = table(1), b = table(2);
  u32 i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Op(a[i], b[i]));
    i = (i + 1) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Exact2<exact_add>)->Name("BM_ExactAdd");
BENCHMARK(BM_Exact2<exact_mul>)->Name("BM_ExactMul");

constexpr u32 kVertices = 200;

// A 4x4 matrix times every vertex of a list: load, four FMAC steps, store,
// count down and branch back; eight pairs per vertex.
void load_vertex_loop(bool flag_reader) {
  std::memset(vu0_micro, 0, kVu0MemSize);
  place(vu0_micro, 0xFFF, 0,
        {{NOP, IADDIU(1, 0, 0)},
         {NOP, IADDIU(2, 0, kVertices)},
         {NOP, LQI(XYZW, 5, 1)},
         {MULAbc(XYZW, 1, 5, BX), NOP_L},
         {MADDAbc(XYZW, 2, 5, BY), NOP_L},
         {MADDAbc(XYZW, 3, 5, BZ), ISUBIU(2, 2, 1)},
         {MADDbc(XYZW, 6, 4, 5, BW), flag_reader ? FSAND(3, 0xFFF) : NOP_L},
         {NOP, SQ(XYZW, 6, 1, 40)},
         {NOP, IBNE(2, 0, -7)},
         {NOP, NOP_L},
         {NOP | kEBit, NOP_L},
         {NOP, NOP_L}});
  vu_code_written(0);
}

void BM_ExactVertexLoop(benchmark::State& state) {
  ps2::set_default_fp_env();
  load_vertex_loop(state.range(0) != 0);
  std::mt19937 rng(9);
  u8 data[kVu0MemSize];
  for (u32 i = 0; i < kVu0MemSize / 4; ++i) {
    const u32 v = common_value(rng);
    std::memcpy(data + 4 * i, &v, 4);
  }
  VuRegs& r = ps2::live_context.vu0;
  std::memset(&r, 0, sizeof r);
  for (u32 row = 0; row < 4; ++row)
    for (u32 col = 0; col < 4; ++col) r.vf[1 + row][col] = fbits(row == col ? 0.75f : 0.125f);
  r.vf[0][3] = fbits(1.0f);
  u64 pairs = 0;
  for (auto _ : state) {
    std::memcpy(vu0_data, data, kVu0MemSize);
    const VuExactResult res = vu_exact_run(0, 0);
    pairs += res.steps;
    benchmark::DoNotOptimize(res);
  }
  state.SetItemsProcessed(static_cast<int64_t>(pairs));
}
BENCHMARK(BM_ExactVertexLoop)->Arg(0)->Arg(1)->ArgName("flag_reader");

}  // namespace
