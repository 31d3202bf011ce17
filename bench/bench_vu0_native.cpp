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

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/bench_operands.h"
#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_flags.h"
#include "vu/native/vu0_native_path.h"
#include "vu/native/vu0_native_q.h"
#include "vu/vu_exact.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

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

// The out-of-line pairs' loop and call around a step that does no arithmetic:
// the floor under both sides of each pair.
[[gnu::noinline]] void call_floor(u32* d, u32, const u32* a, const u32* b) {
  for (u32 l = 0; l < 4; ++l) d[l] = a[l] ^ b[l];
}
BENCHMARK(BM_Step<call_floor, false>)->Name("BM_StepCallFloor");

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

// ---- whole programs at 0x000 and 0xC30 ---------------------------------------------
//
// ns per run of each path (one bone and four), the native program against
// the cycle-exact interpreter on the same input in the same run. Target: the
// native run at least 10 times faster; the "speedup" counter of each native
// row is the interpreter's time over the native one, measured beside it in
// alternating batches (paired_ns), the fastest batch of each side counted.
// Both sides restore the register record before every run (data memory is
// only read). BM_Program runs the host's build of the programs (AVX-512
// where usable), BM_ProgramAvx2 the AVX2/FMA build on the same input.

namespace {

// A vertex over `bones` matrices, inside the clip box: records at 16, 32,
// 48 and 64, moderate values everywhere else.
void program_scene(int image, u32 bones) {
  std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
  VuRegs& r = ps2::live_context.vu0;
  const std::vector<u32> v = table(7);
  std::memcpy(vu0_data, v.data(), kVu0MemSize);
  for (u32 k = 0; k < 32 * 4; ++k) r.vf[k / 4][k % 4] = v[(k * 5 + 3) & (kTable - 1)];
  r.vf[0][0] = r.vf[0][1] = r.vf[0][2] = 0;
  r.vf[0][3] = kOne;
  for (u32 k = 0; k < 4; ++k) r.vi[2 + k] = static_cast<u16>(k < bones ? 16 + 16 * k : 0);
  std::memcpy(vu0_micro, vu0_native_images[image], kVu0MemSize);
  vu_code_written(0);
}

using Program = void (*)(VuRunResult&);

// The record back to its saved state before every run, on both sides, as
// whole 16-byte words: a string move (what the compiler makes of the
// struct copy) has a start-up cost of its own and keeps the run's first
// loads of the registers from being forwarded, a cost that would count
// eight times as much against the native run as against the interpreter.
template <size_t... I>
inline void restore_words(u8* d, const u8* s, std::index_sequence<I...>) {
  u64 w[2 * sizeof...(I)];
  ((std::memcpy(&w[2 * I], s + 16 * I, 16)), ...);
  ((std::memcpy(d + 16 * I, &w[2 * I], 16)), ...);
}
inline void restore(const VuRegs& saved) {
  restore_words(reinterpret_cast<u8*>(&ps2::live_context.vu0), reinterpret_cast<const u8*>(&saved),
                std::make_index_sequence<sizeof(VuRegs) / 16>{});
}

// ns per run of `fn` and of the interpreter at `entry` on the same input:
// short batches of each in turn, the fastest batch of each side counted, so
// that a burst of load on a shared host moves neither side alone.
struct Paired {
  double native, interp;
};
Paired paired_ns(Program fn, u32 entry, const VuRegs& saved) {
  constexpr int kRounds = 60, kNative = 500, kInterp = 50;
  using clock = std::chrono::steady_clock;
  Paired best{1e300, 1e300};
  VuRunResult out{0, 0, 0};
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = clock::now();
    for (int k = 0; k < kNative; ++k) {
      restore(saved);
      fn(out);
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
    auto t1 = clock::now();
    best.native = std::min(best.native, std::chrono::duration<double, std::nano>(t1 - t0).count() / kNative);
    t0 = clock::now();
    for (int k = 0; k < kInterp; ++k) {
      restore(saved);
      benchmark::DoNotOptimize(vu_exact_run(0, entry));
      benchmark::ClobberMemory();
    }
    t1 = clock::now();
    best.interp = std::min(best.interp, std::chrono::duration<double, std::nano>(t1 - t0).count() / kInterp);
  }
  return best;
}

void BM_Program(benchmark::State& state, Program fn, int image, u32 entry, u32 bones) {
  if (!ps2::cpu::has_avx2_fma()) {
    state.SkipWithError("host lacks AVX2/FMA3");
    return;
  }
  program_scene(image, bones);
  const VuRegs saved = ps2::live_context.vu0;
  VuRunResult out{0, 0, 0};
  for (auto _ : state) {
    restore(saved);
    fn(out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  const Paired t = paired_ns(fn, entry, saved);
  state.counters["native_ns"] = t.native;
  state.counters["interp_ns"] = t.interp;
  state.counters["speedup"] = t.interp / t.native;
  state.SetItemsProcessed(state.iterations());
}

void BM_ProgramInterp(benchmark::State& state, int image, u32 entry, u32 bones) {
  program_scene(image, bones);
  const VuRegs saved = ps2::live_context.vu0;
  for (auto _ : state) {
    restore(saved);
    benchmark::DoNotOptimize(vu_exact_run(0, entry));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The AVX2/FMA build on the same input, for hosts where the AVX-512 one is
// the default: the rows above run the host's path.
void BM_ProgramAvx2(benchmark::State& state, Program fn, int image, u32 entry, u32 bones) {
  const Vu0NativePath host = vu0_native_path();
  vu0_native_select_path(Vu0NativePath::Avx2Fma);
  BM_Program(state, fn, image, entry, bones);
  vu0_native_select_path(host);
}

BENCHMARK_CAPTURE(BM_Program, a0000_1bone, vu0_program_a_0000, 0, 0x000u, 1u);
BENCHMARK_CAPTURE(BM_ProgramInterp, a0000_1bone, 0, 0x000u, 1u);
BENCHMARK_CAPTURE(BM_Program, a0000_4bones, vu0_program_a_0000, 0, 0x000u, 4u);
BENCHMARK_CAPTURE(BM_ProgramInterp, a0000_4bones, 0, 0x000u, 4u);
BENCHMARK_CAPTURE(BM_Program, b0250_4bones, vu0_program_b_0250, 1, 0x250u, 4u);
BENCHMARK_CAPTURE(BM_ProgramInterp, b0250_4bones, 1, 0x250u, 4u);
BENCHMARK_CAPTURE(BM_Program, a0c30_1bone, vu0_program_a_0c30, 0, 0xC30u, 1u);
BENCHMARK_CAPTURE(BM_ProgramInterp, a0c30_1bone, 0, 0xC30u, 1u);
BENCHMARK_CAPTURE(BM_Program, a0c30_4bones, vu0_program_a_0c30, 0, 0xC30u, 4u);
BENCHMARK_CAPTURE(BM_ProgramInterp, a0c30_4bones, 0, 0xC30u, 4u);
BENCHMARK_CAPTURE(BM_ProgramAvx2, a0000_1bone, vu0_program_a_0000, 0, 0x000u, 1u);
BENCHMARK_CAPTURE(BM_ProgramAvx2, a0000_4bones, vu0_program_a_0000, 0, 0x000u, 4u);
BENCHMARK_CAPTURE(BM_ProgramAvx2, b0250_4bones, vu0_program_b_0250, 1, 0x250u, 4u);
BENCHMARK_CAPTURE(BM_ProgramAvx2, a0c30_1bone, vu0_program_a_0c30, 0, 0xC30u, 1u);
BENCHMARK_CAPTURE(BM_ProgramAvx2, a0c30_4bones, vu0_program_a_0c30, 0, 0xC30u, 4u);

}  // namespace

// ---- image A's shading programs at 0x250 and 0x750 ---------------------------------
//
// ns per run of each path with one bone and four, the looping paths with
// e = 1 (no pass) and e = 16 (15 passes), native against the interpreter on
// the same input in the same run. Target: native at least 10 times faster;
// "speedup" is the interpreter's time over the native one (paired_ns).

namespace {

enum class ShadePath { Back, Loop };

void put_shade(u32 qword, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(vu0_data + 16 * qword, v, 16);
}

void set_shade(u32 reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(ps2::live_context.vu0.vf[reg], v, 16);
}

// A front-facing vertex inside the clip box along +z (the looping path), or
// the same vertex facing away; bone records at 16, 32, 48 and 64.
void shade_scene(u32 entry, u32 bones, ShadePath path, u16 e) {
  std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
  std::memset(vu0_data, 0, kVu0MemSize);
  VuRegs& r = ps2::live_context.vu0;
  const u32 rec = entry == 0x250 ? 0 : 4;  // first quadword of the matrices
  for (u32 k = 0; k < 4; ++k) {
    const u32 a = 16 + 16 * k + rec;
    const float s = k == 0 ? 1.0f : 0.25f;
    for (u32 c = 0; c < 4; ++c) put_shade(a + c, c == 0 ? s : 0, c == 1 ? s : 0, c == 2 ? s : 0, c == 3 ? s : 0);
    if (entry == 0x250)
      for (u32 c = 0; c < 3; ++c) put_shade(a + 4 + c, c == 0 ? s : 0, c == 1 ? s : 0, c == 2 ? s : 0, 0.5f);
    r.vi[2 + k] = static_cast<u16>(k < bones ? 16 + 16 * k : 0);
    set_shade(2 + k, 0, 0, 1, 0.75f);
    set_shade(26 + k, 0.25f, 0.25f, 0.25f, 1);
  }
  put_shade(0, 1, 1, 1, 255);
  for (u32 c = 0; c < 4; ++c) put_shade(4 + c, c == 0, c == 1, c == 2, c == 3);
  put_shade(8, 0, 0.6f, 0, 0);
  put_shade(9, 0, 0, 0.6f, 0);
  put_shade(10, path == ShadePath::Back ? -1.0f : 1.0f, 0.8f, 0.8f, 0);
  put_shade(11, 0, 0, 1, 0);
  set_shade(0, 0, 0, 0, 1);
  set_shade(6, 2, 0, 0, 0);
  set_shade(8, 100, 50, 25, 1);
  set_shade(9, 10, 20, 30, 2);
  set_shade(10, 5, 5, 5, 3);
  set_shade(11, 16, 16, 16, 4);
  r.vi[6] = e;
  std::memcpy(vu0_micro, vu0_native_images[0], kVu0MemSize);
  vu_code_written(0);
}

void BM_Shade(benchmark::State& state, u32 entry, u32 bones, ShadePath path, u16 e) {
  if (!ps2::cpu::has_avx2_fma()) {
    state.SkipWithError("host lacks AVX2/FMA3");
    return;
  }
  shade_scene(entry, bones, path, e);
  const VuRegs saved = ps2::live_context.vu0;
  const Program fn = entry == 0x250 ? vu0_program_a_0250 : vu0_program_a_0750;
  VuRunResult out{0, 0, 0};
  for (auto _ : state) {
    restore(saved);
    fn(out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  const Paired t = paired_ns(fn, entry, saved);
  state.counters["steps"] = static_cast<double>(out.steps);
  state.counters["native_ns"] = t.native;
  state.counters["interp_ns"] = t.interp;
  state.counters["speedup"] = t.interp / t.native;
  state.SetItemsProcessed(state.iterations());
}

void BM_ShadeInterp(benchmark::State& state, u32 entry, u32 bones, ShadePath path, u16 e) {
  shade_scene(entry, bones, path, e);
  const VuRegs saved = ps2::live_context.vu0;
  for (auto _ : state) {
    restore(saved);
    benchmark::DoNotOptimize(vu_exact_run(0, entry));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ShadeAvx2(benchmark::State& state, u32 entry, u32 bones, ShadePath path, u16 e) {
  const Vu0NativePath host = vu0_native_path();
  vu0_native_select_path(Vu0NativePath::Avx2Fma);
  BM_Shade(state, entry, bones, path, e);
  vu0_native_select_path(host);
}

// BM_Shade runs the host's path, BM_ShadeAvx2 the AVX2/FMA build.
#define SHADE_ROWS(name, entry, bones, path, e)                           \
  BENCHMARK_CAPTURE(BM_Shade, name, entry, bones, ShadePath::path, e);     \
  BENCHMARK_CAPTURE(BM_ShadeInterp, name, entry, bones, ShadePath::path, e); \
  BENCHMARK_CAPTURE(BM_ShadeAvx2, name, entry, bones, ShadePath::path, e)

SHADE_ROWS(a0250_back_1bone, 0x250u, 1u, Back, 3);
SHADE_ROWS(a0250_back_4bones, 0x250u, 4u, Back, 3);
SHADE_ROWS(a0250_specular_e1_1bone, 0x250u, 1u, Loop, 1);
SHADE_ROWS(a0250_specular_e16_1bone, 0x250u, 1u, Loop, 16);
SHADE_ROWS(a0250_specular_e1_4bones, 0x250u, 4u, Loop, 1);
SHADE_ROWS(a0250_specular_e16_4bones, 0x250u, 4u, Loop, 16);
SHADE_ROWS(a0750_back_1bone, 0x750u, 1u, Back, 3);
SHADE_ROWS(a0750_back_4bones, 0x750u, 4u, Back, 3);
SHADE_ROWS(a0750_highlight_k1_1bone, 0x750u, 1u, Loop, 1);
SHADE_ROWS(a0750_highlight_k16_1bone, 0x750u, 1u, Loop, 16);
SHADE_ROWS(a0750_highlight_k1_4bones, 0x750u, 4u, Loop, 1);
SHADE_ROWS(a0750_highlight_k16_4bones, 0x750u, 4u, Loop, 16);

}  // namespace
