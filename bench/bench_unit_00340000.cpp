// Unit 0x340000 in the real table: one turn of the channel wait on a busy
// word, the buffer switch called from a kit routine, one batch element.
#include <benchmark/benchmark.h>

#include <cstring>

#include "generated/helpers/ee_memory.h"
#include "generated/units/00340000/e_00340000.h"
#include "generated/units/common/units.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"

// A caller of the buffer switch, written with the kit: a loop of s0 calls, so
// the host's entry into the caller is paid once per batch, not per call.
namespace tu_entries {
using namespace kit::ek;
inline constexpr kit::Entry e_00200000[] = {
    {0x200000, S, CALL}, {0x200004, S, LOOP}, {0x200010, S, RET, 0x200008}};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00200000, 3, tu_entries::e_00200000)
#define ROUTINES(X) X(0x200000, 0x200030)
TU_UNIT_BEGIN(00200000, ROUTINES)
TU_ROUTINE(0x200000)
  TU_ENTRY(0x200000)
    c.gpr[17].lo = c.gpr[31].lo;
  TU_ENTRY(0x200004)
  TU_JAL(0x200008, 0x342FB0, )
    c.gpr[16].lo = c.gpr[16].lo - 1;
  TU_B(0x200014, c.gpr[16].lo != 0, 0x200004, )
    c.gpr[31].lo = c.gpr[17].lo;
  TU_JR_RA(0x200020, )
TU_ROUTINE_END
TU_UNIT_END(00200000)
#undef ROUTINES

namespace {

constexpr u32 kTurns = 1000;

void BM_WaitTurnOnABusyWord(benchmark::State& state) {
  register_static_units();
  EeContext& c = ps2::live_context;
  ee_store32(0x100000, 0x100);
  ps2::run_state.save_due = true;  // the budget check leaves when the turns are used up
  for (auto _ : state) {
    c.gpr[4].lo = 0x100000;
    c.budget = 7 * kTurns - 1;
    unit_00340000(c, kit::entry_of<0x340000>(0x343278), 0);
    benchmark::DoNotOptimize(c.pc);
  }
  ps2::run_state.save_due = false;
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_WaitTurnOnABusyWord);

void BM_BufferSwitchFromAKitRoutine(benchmark::State& state) {
  register_static_units();
  EeContext& c = ps2::live_context;
  ee_store32(0x70000000, 0x70001000);
  ee_store32(0x70000004, 0x70002000);
  ee_store32(0x70000008, 0x70003000);
  ee_store8(0x7000000E, 3);
  for (auto _ : state) {
    c.budget = 1 << 30;
    c.gpr[31].lo = 0x1000;
    c.gpr[16].lo = kTurns;
    unit_00200000(c, 1, 0);
    benchmark::DoNotOptimize(c.gpr[2].lo);
  }
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_BufferSwitchFromAKitRoutine);

// Elements with two extra pairs each; the micro program itself runs nothing.
void BM_BatchElement(benchmark::State& state) {
  register_static_units();
  EeContext& c = ps2::live_context;
  constexpr u32 kElems = 256, kSize = 0x80;
  for (u32 i = 0; i < kElems; ++i) {
    const u32 e = 0x110000 + kSize * i;
    ee_store32(e + 0x10, 1), ee_store32(e + 0x14, 2), ee_store32(e + 0x18, 3), ee_store32(e + 0x1C, 0);
  }
  for (auto _ : state) {
    ee_store32(0x100000, 0x180000);
    c.budget = 1 << 30;
    c.gpr[4].lo = 0x100000, c.gpr[5].lo = 0x110000, c.gpr[6].lo = kElems;
    c.gpr[31].lo = 0x1000;
    unit_00340000(c, kit::entry_of<0x340000>(0x3435C0), 0);
    benchmark::DoNotOptimize(c.gpr[2].lo);
  }
  state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BatchElement);

}  // namespace
