// Native VU0 arithmetic, flags and Q. The native programs run on the
// emulation thread for every skinned vertex, so their per-step costs add up.
// Targets: a four-lane MUL or ADD step on the fast path at least 4 times
// faster than the same step on the exact path (same operands, same run), in
// line as the native programs hold them (the *Inline pairs) and through the
// out-of-line forms. BM_StepHarness and BM_StepHarnessQuad are the loop of
// the *Inline pairs without the step (word and quadword loads); the *Run8
// pair runs eight steps per pass, so the loop weighs little on either side;
// DIV and RSQRT with their pending-Q bookkeeping at most 10 ns each;
// vu0_native_commit_flags at most 5 ns.
//
// Operands are seeded normal values of moderate exponent, the common case.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_operands.h"
#include "runtime/cpu_features.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_flags.h"
#include "vu/native/vu0_native_q.h"

namespace {

using bench_operands::kTable;
using bench_operands::table;

constexpr u32 kOne = 0x3F800000u;

using Step = void (*)(u32*, u32, const u32*, const u32*);

template <Step Fn, bool kFast>
void BM_Step(benchmark::State& state) {
  if (kFast && !ps2::cpu::has_avx2_fma()) {
    state.SkipWithError("host lacks AVX2/FMA3");
    return;
  }
  const std::vector<u32> a = table(1), b = table(2);
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    Fn(d, 0xF, &a[i], &b[i]);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step<vu0_native_mul, true>)->Name("BM_MulStepFast");
BENCHMARK(BM_Step<vu0_native_mul_step_exact, false>)->Name("BM_MulStepExact");
BENCHMARK(BM_Step<vu0_native_add, true>)->Name("BM_AddStepFast");
BENCHMARK(BM_Step<vu0_native_add_step_exact, false>)->Name("BM_AddStepExact");

// In line, as a native program compiled for AVX2 holds its steps.
#ifdef VU0N_X86
VU0N_AVX2 void mul_fast_inline(benchmark::State& state, const std::vector<u32>& a, const std::vector<u32>& b) {
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    vu0n_fast::mul_step(d, 0xF, &a[i], vu0n_fast::load(&b[i]));
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
}

VU0N_AVX2 void add_fast_inline(benchmark::State& state, const std::vector<u32>& a, const std::vector<u32>& b) {
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    vu0n_fast::add_step(d, 0xF, vu0n_fast::load(&a[i]), vu0n_fast::load(&b[i]));
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
}
#endif

template <bool kMul>
void BM_FastInline(benchmark::State& state) {
#ifdef VU0N_X86
  if (!ps2::cpu::has_avx2_fma()) {
    state.SkipWithError("host lacks AVX2/FMA3");
    return;
  }
  const std::vector<u32> a = table(1), b = table(2);
  if (kMul) {
    mul_fast_inline(state, a, b);
  } else {
    add_fast_inline(state, a, b);
  }
  state.SetItemsProcessed(state.iterations());
#else
  state.SkipWithError("no x86-64 host");
#endif
}
BENCHMARK(BM_FastInline<true>)->Name("BM_MulStepFastInline");
BENCHMARK(BM_FastInline<false>)->Name("BM_AddStepFastInline");

template <u32 (*Lane)(u32, u32)>
void BM_ExactInline(benchmark::State& state) {
  const std::vector<u32> a = table(1), b = table(2);
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    for (u32 l = 0; l < 4; ++l) d[l] = Lane(a[i + l], b[i + l]);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactInline<vu0n::mul>)->Name("BM_MulStepExactInline");
BENCHMARK(BM_ExactInline<vu0n::add>)->Name("BM_AddStepExactInline");

// The loop of the *Inline pairs with no step in it: its loads, index and
// DoNotOptimize/ClobberMemory, to subtract from both.
void BM_Harness(benchmark::State& state) {
  const std::vector<u32> a = table(1), b = table(2);
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    for (u32 l = 0; l < 4; ++l) d[l] = a[i + l] ^ b[i + l];
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Harness)->Name("BM_StepHarness");

// The same with the operands moved as whole quadwords, as the fast forms
// load them.
void BM_HarnessQuad(benchmark::State& state) {
  const std::vector<u32> a = table(1), b = table(2);
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    u64 qa[2], qb[2];
    std::memcpy(qa, &a[i], sizeof qa);
    std::memcpy(qb, &b[i], sizeof qb);
    qa[0] ^= qb[0];
    qa[1] ^= qb[1];
    std::memcpy(d, qa, sizeof d);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HarnessQuad)->Name("BM_StepHarnessQuad");

// Eight steps on consecutive operands per pass, as a program runs them one
// after another: the harness is paid once per eight. Items are steps.
constexpr u32 kRun = 8;

#ifdef VU0N_X86
VU0N_AVX2 void mul_fast_run(benchmark::State& state, const std::vector<u32>& a, const std::vector<u32>& b) {
  alignas(16) u32 d[kRun][4] = {};
  u32 i = 0;
  for (auto _ : state) {
    for (u32 s = 0; s < kRun; ++s) vu0n_fast::mul_step(d[s], 0xF, &a[i + 4 * s], vu0n_fast::load(&b[i + 4 * s]));
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4 * kRun) & (kTable - 1);
  }
}

VU0N_AVX2 void mul_bc_fast_inline(benchmark::State& state, const std::vector<u32>& a, const std::vector<u32>& b) {
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    vu0n_fast::mul_bc_step(d, 0xF, &a[i], b[i]);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
}
#endif

void BM_MulRunFast(benchmark::State& state) {
#ifdef VU0N_X86
  if (!ps2::cpu::has_avx2_fma()) {
    state.SkipWithError("host lacks AVX2/FMA3");
    return;
  }
  const std::vector<u32> a = table(1), b = table(2);
  mul_fast_run(state, a, b);
  state.SetItemsProcessed(state.iterations() * kRun);
#else
  state.SkipWithError("no x86-64 host");
#endif
}
BENCHMARK(BM_MulRunFast)->Name("BM_MulStepFastInlineRun8");

void BM_MulRunExact(benchmark::State& state) {
  const std::vector<u32> a = table(1), b = table(2);
  alignas(16) u32 d[kRun][4] = {};
  u32 i = 0;
  for (auto _ : state) {
    for (u32 s = 0; s < kRun; ++s)
      for (u32 l = 0; l < 4; ++l) d[s][l] = vu0n::mul(a[i + 4 * s + l], b[i + 4 * s + l]);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4 * kRun) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_MulRunExact)->Name("BM_MulStepExactInlineRun8");

void BM_MulBcFastInline(benchmark::State& state) {
#ifdef VU0N_X86
  if (!ps2::cpu::has_avx2_fma()) {
    state.SkipWithError("host lacks AVX2/FMA3");
    return;
  }
  const std::vector<u32> a = table(1), b = table(2);
  mul_bc_fast_inline(state, a, b);
  state.SetItemsProcessed(state.iterations());
#else
  state.SkipWithError("no x86-64 host");
#endif
}
BENCHMARK(BM_MulBcFastInline)->Name("BM_MulBcStepFastInline");

void BM_MulBcExactInline(benchmark::State& state) {
  const std::vector<u32> a = table(1), b = table(2);
  alignas(16) u32 d[4] = {0, 0, 0, 0};
  u32 i = 0;
  for (auto _ : state) {
    const u32 k = b[i];
    for (u32 l = 0; l < 4; ++l) d[l] = vu0n::mul(a[i + l], k);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
    i = (i + 4) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MulBcExactInline)->Name("BM_MulBcStepExactInline");

// A division, then the newest-form reader that commits it.
template <void (*Issue)(VuRegs&, VuPendingQ&, u32, u32)>
void BM_Division(benchmark::State& state) {
  const std::vector<u32> d = table(3);
  VuRegs regs;
  std::memset(&regs, 0, sizeof regs);
  VuPendingQ q{0, false};
  u32 i = 0;
  for (auto _ : state) {
    Issue(regs, q, kOne, d[i]);
    benchmark::DoNotOptimize(vu0_native_q_newest(regs, q));
    i = (i + 1) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Division<vu0_native_div>)->Name("BM_Div");
BENCHMARK(BM_Division<vu0_native_rsqrt>)->Name("BM_Rsqrt");

void BM_CommitFlags(benchmark::State& state) {
  const std::vector<u32> v = table(4);
  VuRegs regs;
  std::memset(&regs, 0, sizeof regs);
  VuPendingFlags flags{};
  u32 i = 0;
  for (auto _ : state) {
    std::memcpy(flags.value, &v[i], sizeof flags.value);
    flags.field_mask = v[i] & 0xF;
    flags.sticky = v[i + 1] & 0xB;
    flags.pending = 1;
    vu0_native_commit_flags(&regs, &flags);
    benchmark::DoNotOptimize(regs.status);
    benchmark::DoNotOptimize(regs.mac);
    i = (i + 4) & (kTable - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommitFlags);

}  // namespace
