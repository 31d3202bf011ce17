// Console arithmetic called from the units' hot loops: FPU helpers, VU0
// macro operations fast against exact, and the busy-wait fast-forward.
//
// Operands come from seeded tables far longer than a branch history, with
// random signs and fractions, so data-dependent branches are not learnt and
// nothing can be folded at compile time. Each call is independent of the
// previous one: the figures are the cost of a call in a stream of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_operands.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_fast.h"
#include "generated/helpers/vu0_macro.h"
#include "runtime/fast_forward.h"
#include "runtime/fp_env.h"
#include "runtime/memory.h"

namespace {

// Powers of two. Four-lane sets are fewer so that all of them stay in L2.
using bench_operands::common_value;
using bench_operands::kTable;
using bench_operands::table;
constexpr u32 kVecTable = 1u << 14;

template <u32 (*Op)(u32, u32)>
void BM_Fpu2(benchmark::State& state) {
  ps2::set_default_fp_env();
  const std::vector<u32> a = table(1), b = table(2);
  u32 i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Op(a[i], b[i]));
    i = (i + 1) & (kTable - 1);
  }
}
BENCHMARK(BM_Fpu2<fpu_add>)->Name("BM_FpuAdd");
BENCHMARK(BM_Fpu2<fpu_mul>)->Name("BM_FpuMul");

void BM_FpuDiv(benchmark::State& state) {
  ps2::set_default_fp_env();
  const std::vector<u32> a = table(3), b = table(4);
  EeContext c{};
  u32 i = 0;
  for (auto _ : state) {
    fpu_div(c, 2, a[i], b[i]);
    benchmark::DoNotOptimize(c.fpr[2]);
    i = (i + 1) & (kTable - 1);
  }
}
BENCHMARK(BM_FpuDiv);

void BM_FpuSqrt(benchmark::State& state) {
  ps2::set_default_fp_env();
  const std::vector<u32> a = table(5);
  u32 i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fpu_sqrt(a[i]));  // negative operands included: the root of the magnitude
    i = (i + 1) & (kTable - 1);
  }
}
BENCHMARK(BM_FpuSqrt);

// Four-lane operand sets; every lane stays on the fast path.
struct VecTable {
  std::vector<u32> s, t, acc, k;
  explicit VecTable(u32 seed) {
    std::mt19937 rng(seed);
    for (std::vector<u32>* v : {&s, &t, &acc}) {
      v->resize(kVecTable * 4);
      for (u32& x : *v) x = common_value(rng);
    }
    k.resize(kVecTable);
    for (u32& x : k) x = common_value(rng);
  }
};

// A register written whole, as translated code writes one (a vector
// result or a quadword load). A memcpy may become two 8-byte stores when
// the compiler also wants the lanes in general registers (for the exact
// form inlined beside the fast one), and a 16-byte load of the register
// then misses store forwarding: ten or more nanoseconds that depend on code
// placement, not on the helper.
void copy16(u32* to, const u32* from) {
#ifdef TARNVIK_VU0_FAST_SSE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
  std::memcpy(to, from, 16);
#endif
}

// VF1 and VF2 for the products, VF1 and ACC for the multiply-adds.
void load(VuRegs& r, const VecTable& v, u32 i) {
  copy16(r.vf[1], &v.s[i * 4]);
  copy16(r.vf[2], &v.t[i * 4]);
}
void load_acc(VuRegs& r, const VecTable& v, u32 i) {
  copy16(r.vf[1], &v.s[i * 4]);
  copy16(r.acc, &v.acc[i * 4]);
}

// The fast forms must really stay on their fast path over the data, or the
// comparison with the exact forms means nothing.
bool all_fast(const VecTable& v, bool madd) {
#ifdef TARNVIK_VU0_FAST_SSE
  using namespace vu0_fast_detail;
  for (u32 i = 0; i < kVecTable; ++i) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v.s[i * 4]));
    const __m128i t = madd ? splat(v.k[i]) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v.t[i * 4]));
    if (any(mul_needs_exact(s, t), 15)) return false;
    if (madd) {
      const __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v.acc[i * 4]));
      if (any(add_needs_exact(add_prep(acc, mul_lanes<true>(s, t).value)), 15)) return false;
    }
    // The AVX-512 forms have their own, operand-based bounds.
    if (vu0_fast_path() == Vu0FastPath::Avx512) {
      VuRegs r{};
      copy16(r.vf[1], &v.s[i * 4]);
      copy16(r.vf[2], &v.t[i * 4]);
      copy16(r.acc, &v.acc[i * 4]);
      using vu0_fast_avx2::To;
      if (madd ? !vu0_fast_avx512::madd_bc_regs<true, To::Reg>(r, 0xF, r.vf[3], r.vf[1], v.k[i])
               : !vu0_fast_avx512::mul_regs<true, To::Reg>(r, 0xF, r.vf[3], r.vf[1], r.vf[2]))
        return false;
    }
  }
#else
  (void)v, (void)madd;
#endif
  return true;
}

#ifdef TARNVIK_VU0_FAST_SSE
// The fast forms on the path picked for this host (the widest it has), and
// on the narrower ones for comparison.
struct FastPath {
  explicit FastPath(bool sse2, bool avx2 = false) : saved(vu0_fast_path()) {
    if (sse2) vu0_select_fast_path(Vu0FastPath::Sse2);
    if (avx2) ok = vu0_select_fast_path(Vu0FastPath::Avx2Fma);
  }
  ~FastPath() { vu0_select_fast_path(saved); }
  Vu0FastPath saved;
  bool ok = true;
};
#else
struct FastPath {
  explicit FastPath(bool, bool = false) {}
  bool ok = false;
};
#endif

template <bool Fast, bool Sse2 = false>
void BM_Vu0Mul(benchmark::State& state) {
  ps2::set_default_fp_env();
  const FastPath path(Sse2);
  const VecTable v(6);
  if (Fast && !all_fast(v, false)) state.SkipWithError("operands leave the fast path");
  VuRegs r{};
  u32 i = 0;
  for (auto _ : state) {
    load(r, v, i);
    if constexpr (Fast)
      vu0_mul(r, 0xF, 3, 1, 2);
    else
      vu0_mul_exact(r, 0xF, 3, Vu0VecOperands{r, 1, 2});
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kVecTable - 1);
  }
}
// With repetitions, the least of them too: on a shared machine the mean
// carries other processes' load, the minimum is the closest to the cost.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_Vu0Mul<true>)->Name("BM_Vu0MulFast")->ComputeStatistics("min", least);
BENCHMARK(BM_Vu0Mul<false>)->Name("BM_Vu0MulExact")->ComputeStatistics("min", least);
BENCHMARK(BM_Vu0Mul<true, true>)->Name("BM_Vu0MulFastSse2")->ComputeStatistics("min", least);

template <bool Fast, bool Sse2 = false, bool Avx2 = false>
void BM_Vu0MaddBc(benchmark::State& state) {
  ps2::set_default_fp_env();
  const FastPath path(Sse2, Avx2);
  if (!path.ok) state.SkipWithError("this host has no AVX2/FMA");
  const VecTable v(7);
  if (Fast && !all_fast(v, true)) state.SkipWithError("operands leave the fast path");
  VuRegs r{};
  u32 i = 0;
  for (auto _ : state) {
    load_acc(r, v, i);
    if constexpr (Fast)
      vu0_madd_bc(r, 0xF, 3, 1, v.k[i]);
    else
      vu0_madd_bc_exact(r, 0xF, 3, Vu0BcOperands{r, 1, v.k[i]});
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kVecTable - 1);
  }
}
BENCHMARK(BM_Vu0MaddBc<true>)->Name("BM_Vu0MaddBcFast")->ComputeStatistics("min", least);
BENCHMARK(BM_Vu0MaddBc<false>)->Name("BM_Vu0MaddBcExact")->ComputeStatistics("min", least);
BENCHMARK(BM_Vu0MaddBc<true, true>)->Name("BM_Vu0MaddBcFastSse2")->ComputeStatistics("min", least);
// Where the host has AVX-512 the fast form above is the AVX-512 one.
BENCHMARK(BM_Vu0MaddBc<true, false, true>)->Name("BM_Vu0MaddBcFastAvx2")->ComputeStatistics("min", least);

// The loop around the operations alone: the same operand copies and a
// status update chained through memory as the operations have, no
// arithmetic. Both the fast and the exact figures include this much.
void BM_Vu0Harness(benchmark::State& state) {
  const VecTable v(6);
  VuRegs r{};
  u32 i = 0;
  for (auto _ : state) {
    load(r, v, i);
    copy16(r.vf[3], r.vf[1]);
    r.status = (r.status & 0xFF0u) | (r.vf[2][0] >> 31);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kVecTable - 1);
  }
}
BENCHMARK(BM_Vu0Harness)->ComputeStatistics("min", least);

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
    const u32 result = ps2::fast_forward_wait_loop_with(c, 0, windows, &keep_going);
    benchmark::DoNotOptimize(result);
    // 1667 passes of 12 cycles: the slice was really consumed, not refused.
    if (result != 0 || c.budget != 20000 - 12 * 1667) {
      state.SkipWithError("the wait loop was not fast-forwarded");
      break;
    }
  }
}
BENCHMARK(BM_FastForwardSlice);

}  // namespace
