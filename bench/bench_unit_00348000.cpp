// Unit 0x348000 in the real table: the matrix product and the vector add
// called from a kit routine, the vertex transform over a batch.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>

#include "generated/helpers/ee_memory.h"
#include "generated/helpers/vu0_fast.h"
#include "generated/units/00348000/e_00348000.h"
#include "generated/units/common/units.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"

// Callers written with the kit: loops of s0 calls with fixed arguments, so the
// host's entry into the caller is paid once per batch, not per call.
namespace tu_entries {
using namespace kit::ek;
inline constexpr kit::Entry e_00200000[] = {{0x200000, S, CALL}, {0x200004, S, LOOP}, {0x200010, S, RET, 0x200008},
                                            {0x200040, S, CALL}, {0x200044, S, LOOP}, {0x200050, S, RET, 0x200048}};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00200000, 6, tu_entries::e_00200000)
#define ROUTINES(X) X(0x200000, 0x200030) X(0x200040, 0x200070)
TU_UNIT_BEGIN(00200000, ROUTINES)
TU_ROUTINE(0x200000)
  TU_ENTRY(0x200000)
    c.gpr[17].lo = c.gpr[31].lo;
  TU_ENTRY(0x200004)
  TU_JAL(0x200008, 0x34A7D8, c.gpr[6].lo = c.gpr[18].lo)
    c.gpr[16].lo = c.gpr[16].lo - 1;
  TU_B(0x200014, c.gpr[16].lo != 0, 0x200004, c.gpr[4].lo = c.gpr[19].lo)
    c.gpr[31].lo = c.gpr[17].lo;
  TU_JR_RA(0x200020, )
TU_ROUTINE_END
TU_ROUTINE(0x200040)
  TU_ENTRY(0x200040)
    c.gpr[17].lo = c.gpr[31].lo;
  TU_ENTRY(0x200044)
  TU_JAL(0x200048, 0x34A9C0, )
    c.gpr[16].lo = c.gpr[16].lo - 1;
  TU_B(0x200054, c.gpr[16].lo != 0, 0x200044, )
    c.gpr[31].lo = c.gpr[17].lo;
  TU_JR_RA(0x200060, )
TU_ROUTINE_END
TU_UNIT_END(00200000)
#undef ROUTINES

namespace {

constexpr u32 kTurns = 1000;

void put_floats(u32 a, u32 n, float first, float step) {
  for (u32 i = 0; i < n; ++i) ee_store32(a + 4 * i, std::bit_cast<u32>(first + step * static_cast<float>(i)));
}

void BM_MatrixProductCall(benchmark::State& state) {
  register_static_units();
  EeContext& c = ps2::live_context;
  c.vu0.vf[0][3] = 0x3F800000;
  put_floats(0x100000, 16, 0.1f, 0.37f);
  put_floats(0x100040, 16, -1.3f, 0.21f);
  for (auto _ : state) {
    c.budget = 1 << 30;
    c.gpr[31].lo = 0x1000;
    c.gpr[16].lo = kTurns;
    c.gpr[4].lo = c.gpr[19].lo = 0x100080;  // a0 advances in the callee: reset in the branch's delay slot
    c.gpr[5].lo = 0x100000;
    c.gpr[18].lo = 0x100040;
    unit_00200000(c, 1, 0);
    benchmark::DoNotOptimize(c.vu0.vf[9][0]);
  }
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_MatrixProductCall);

void BM_VectorAddCall(benchmark::State& state) {
  register_static_units();
  EeContext& c = ps2::live_context;
  put_floats(0x100000, 8, 0.1f, 0.37f);
  for (auto _ : state) {
    c.budget = 1 << 30;
    c.gpr[31].lo = 0x1000;
    c.gpr[16].lo = kTurns;
    c.gpr[4].lo = 0x100080, c.gpr[5].lo = 0x100000, c.gpr[6].lo = 0x100010;
    unit_00200000(c, 4, 0);
    benchmark::DoNotOptimize(c.vu0.vf[6][0]);
  }
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_VectorAddCall);

// One call over 256 vertices, 12.4 output.
void BM_VertexTransformPerVertex(benchmark::State& state) {
  register_static_units();
  EeContext& c = ps2::live_context;
  c.vu0.vf[0][3] = 0x3F800000;
  constexpr u32 kVerts = 256;
  put_floats(0x100000, 16, 0.5f, 0.125f);
  for (u32 i = 0; i < kVerts; ++i) {
    put_floats(0x110000 + 16 * i, 3, static_cast<float>(i), 0.5f);
    ee_store32(0x110000 + 16 * i + 12, std::bit_cast<u32>(1.0f + static_cast<float>(i & 7)));
  }
  for (auto _ : state) {
    c.budget = 1 << 30;
    c.gpr[31].lo = 0x1000;
    c.gpr[4].lo = 0x120000, c.gpr[5].lo = 0x100000, c.gpr[6].lo = 0x110000, c.gpr[7].lo = kVerts;
    c.gpr[8].lo = 0;
    unit_00348000(c, kit::entry_of<0x348000>(0x34B248), 0);
    benchmark::DoNotOptimize(c.vu0.vf[10][0]);
  }
  state.SetItemsProcessed(state.iterations() * kVerts);
}
BENCHMARK(BM_VertexTransformPerVertex);

#ifdef TARNVIK_VU0_FAST_SSE
// The same on the narrower host paths, for hosts without AVX-512 (or AVX2):
// skipped where the host lacks the path.
void on_path(benchmark::State& state, void (*bm)(benchmark::State&), Vu0FastPath path) {
  const Vu0FastPath saved = vu0_fast_path();
  if (!vu0_select_fast_path(path)) {
    state.SkipWithError("this host lacks the instructions");
    return;
  }
  bm(state);
  vu0_select_fast_path(saved);
}
BENCHMARK_CAPTURE(on_path, MatrixProductCall_Avx2Fma, BM_MatrixProductCall, Vu0FastPath::Avx2Fma);
BENCHMARK_CAPTURE(on_path, VectorAddCall_Avx2Fma, BM_VectorAddCall, Vu0FastPath::Avx2Fma);
BENCHMARK_CAPTURE(on_path, VertexTransformPerVertex_Avx2Fma, BM_VertexTransformPerVertex, Vu0FastPath::Avx2Fma);
BENCHMARK_CAPTURE(on_path, MatrixProductCall_Sse2, BM_MatrixProductCall, Vu0FastPath::Sse2);
#endif

}  // namespace
