// Console arithmetic called from the units' hot loops: FPU helpers, VU0
// macro operations fast against exact, and the busy-wait fast-forward.
#include <benchmark/benchmark.h>

#include <cstring>

#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_fast.h"
#include "generated/helpers/vu0_macro.h"
#include "runtime/fast_forward.h"
#include "runtime/fp_env.h"
#include "runtime/memory.h"

namespace {

// Operands that stay on the common path: normal values of moderate exponent.
constexpr u32 kA[4] = {0x3F8CCCCD, 0x40490FDB, 0xC1200000, 0x3E99999A};
constexpr u32 kB[4] = {0x3FC00000, 0xBF333333, 0x40A00000, 0x42C80000};

template <u32 (*Op)(u32, u32)>
void BM_Fpu2(benchmark::State& state) {
  ps2::set_default_fp_env();
  u32 i = 0, acc = 0;
  for (auto _ : state) {
    acc ^= Op(kA[i & 3], kB[(i >> 2) & 3]);
    ++i;
  }
  benchmark::DoNotOptimize(acc);
}
BENCHMARK(BM_Fpu2<fpu_add>)->Name("BM_FpuAdd");
BENCHMARK(BM_Fpu2<fpu_mul>)->Name("BM_FpuMul");

void BM_FpuDiv(benchmark::State& state) {
  ps2::set_default_fp_env();
  EeContext c{};
  u32 i = 0;
  for (auto _ : state) {
    fpu_div(c, 2, kA[i & 3], kB[(i >> 2) & 3]);
    benchmark::DoNotOptimize(c.fpr[2]);
    ++i;
  }
}
BENCHMARK(BM_FpuDiv);

void BM_FpuSqrt(benchmark::State& state) {
  ps2::set_default_fp_env();
  u32 i = 0, acc = 0;
  for (auto _ : state) acc ^= fpu_sqrt(kB[i++ & 3] & 0x7FFFFFFFu);
  benchmark::DoNotOptimize(acc);
}
BENCHMARK(BM_FpuSqrt);

VuRegs vu_with_operands() {
  VuRegs r{};
  std::memcpy(r.vf[1], kA, sizeof kA);
  std::memcpy(r.vf[2], kB, sizeof kB);
  std::memcpy(r.acc, kB, sizeof kB);
  return r;
}

void BM_Vu0MulFast(benchmark::State& state) {
  ps2::set_default_fp_env();
  VuRegs r = vu_with_operands();
  for (auto _ : state) {
    vu0_mul(r, 0xF, 3, 1, 2);
    benchmark::DoNotOptimize(r.mac);
  }
}
BENCHMARK(BM_Vu0MulFast);

void BM_Vu0MulExact(benchmark::State& state) {
  VuRegs r = vu_with_operands();
  for (auto _ : state) {
    vu0_mul_exact(r, 0xF, 3, Vu0VecOperands{r, 1, 2});
    benchmark::DoNotOptimize(r.mac);
  }
}
BENCHMARK(BM_Vu0MulExact);

void BM_Vu0MaddBcFast(benchmark::State& state) {
  ps2::set_default_fp_env();
  VuRegs r = vu_with_operands();
  for (auto _ : state) {
    std::memcpy(r.acc, kB, sizeof kB);  // keep the accumulator from growing out of range
    vu0_madd_bc(r, 0xF, 3, 1, kB[0]);
    benchmark::DoNotOptimize(r.mac);
  }
}
BENCHMARK(BM_Vu0MaddBcFast);

void BM_Vu0MaddBcExact(benchmark::State& state) {
  VuRegs r = vu_with_operands();
  for (auto _ : state) {
    std::memcpy(r.acc, kB, sizeof kB);
    vu0_madd_bc_exact(r, 0xF, 3, Vu0BcOperands{r, 1, kB[0]});
    benchmark::DoNotOptimize(r.mac);
  }
}
BENCHMARK(BM_Vu0MaddBcExact);

bool keep_going(EeContext&) { return false; }

// One call consuming a whole 20000-cycle slice, with windows that match RAM.
void BM_FastForwardSlice(benchmark::State& state) {
  ps2::WaitLoopWindows windows = ps2::kWaitLoopWindows;
  for (ps2::CodeWindow& w : windows) {
    w.known = true;
    std::memcpy(ps2::ee_ram + w.start, w.words.data(), sizeof w.words);
  }
  EeContext c{};
  c.gpr[28].lo = 0x100000;
  c.gpr[16].lo = 0;
  for (auto _ : state) {
    c.budget = 20000;
    benchmark::DoNotOptimize(ps2::fast_forward_wait_loop_with(c, 0, windows, &keep_going));
  }
}
BENCHMARK(BM_FastForwardSlice);

}  // namespace
