/*
 * Measures how many instruction pairs per second vu_interpret runs on VU1, using a
 * matrix-times-vertex loop placed in program memory. Both cases share one set-up and timing path
 * and differ only in whether a flag-reading instruction is present. Set-up happens once, outside
 * the timing, because the program reloads its own pointers and counter on every call.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vu/vu1.h"
#include "vu/vu_asm.h"
#include "vu/vu_interp.h"
#include "vu/vu_memory.h"

namespace {

using namespace vuasm;

// Vertices fill quadwords 0 to 499 and results start at 512, so a count above 512 would overwrite
// input.
constexpr u32 kVertices = 500;
constexpr u32 kLoopPairs = 8;

// A 4x4 matrix times 500 vertices: load, four multiply-adds, store, loop.
void load_vertex_loop(bool flag_reader) {
  // Also removes the flag reader an earlier run may have left at 0x2000, which the plain case must
  // not have.
  place(vu1_micro, 0x3FFF, 0, std::vector<Pair>(2048, Pair{NOP, NOP_L}));
  const std::vector<Pair> code = {
      {NOP, IADDIU(1, 0, 0)},
      {NOP, IADDIU(2, 0, kVertices)},
      {NOP, IADDIU(3, 0, 512)},
      // loop at 0x18
      {NOP, LQI(XYZW, 1, 1)},
      {MULAbc(XYZW, 4, 1, BX), NOP_L},
      {MADDAbc(XYZW, 5, 1, BY), NOP_L},
      {MADDAbc(XYZW, 6, 1, BZ), ISUBIU(2, 2, 1)},
      {MADDbc(XYZW, 2, 7, 1, BW), NOP_L},
      {NOP, SQI(XYZW, 2, 3)},
      {NOP, IBNE(2, 0, -7)},
      {NOP, NOP_L},
      {NOP | kEBit, NOP_L},
      {NOP, NOP_L},
  };
  place(vu1_micro, 0x3FFF, 0, code);
  // Never executed; makes the interpreter keep MAC and status.
  if (flag_reader) place(vu1_micro, 0x3FFF, 0x2000, {{NOP, FSAND(5, 0xFFF)}});
  vu_code_written(1);
  for (u32 i = 0; i < kVertices; ++i) {
    const float v[4] = {static_cast<float>(i), 1.5f, -2.0f, 1.0f};
    std::memcpy(vu1_data + 16 * i, v, 16);
  }
  for (u32 m = 4; m < 8; ++m)
    for (u32 f = 0; f < 4; ++f) vu1_regs.vf[m][f] = fbits(static_cast<float>(m * 4 + f) * 0.25f);
}

void run_loop(benchmark::State& state, bool flag_reader) {
  load_vertex_loop(flag_reader);
  // Three set-up pairs, 500 passes of 8 with the branch delay slot, then the end pair and its
  // delay slot: 4005.
  const u64 pairs_per_call = 3 + u64{kVertices} * kLoopPairs + 2;
  for (auto _ : state) vu_interpret(1, 0);
  benchmark::DoNotOptimize(vu1_data[16 * 600]);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs_per_call));
}

// Target: at least 100 M pairs/s.
void BM_VuInterpretVertexLoop(benchmark::State& state) { run_loop(state, false); }
BENCHMARK(BM_VuInterpretVertexLoop)->Unit(benchmark::kMicrosecond);

// Target: at least 50 M pairs/s.
void BM_VuInterpretVertexLoopFlagReaders(benchmark::State& state) { run_loop(state, true); }
BENCHMARK(BM_VuInterpretVertexLoopFlagReaders)->Unit(benchmark::kMicrosecond);

}  // namespace
