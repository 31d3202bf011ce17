// Control costs of translated code: a JAL + JR ra pair between two units and
// one tail transfer through the trampoline.
#include <benchmark/benchmark.h>

#include "tests/generated/helpers/synthetic/entries.h"

u8 synthetic_memory[64];
u32 synthetic_hook(EeContext&, u32) { return 2; }

// The stub unit of the tests; here it only returns.
void unit_00108000(EeContext& c, u32, u32) { c.pc = static_cast<u32>(c.gpr[31].lo); }
Step unit_00108000_step(EeContext& c, u32 e, u32 d) {
  unit_00108000(c, e, d);
  return kStepDone;
}

namespace {

using A = kit::UnitInfo<0x100000>;
using B = kit::UnitInfo<0x104000>;

void prepare(EeContext& c, u64 count) {
  c.gpr[31].lo = 0x1000;
  c.gpr[8].lo = count;
  c.gpr[10].lo = 0;
  c.budget = 0x7FFFFFFF;  // the budget routine is not what is measured
}

void BM_JalJrPair(benchmark::State& state) {
  constexpr u64 kCalls = 1000;
  EeContext& c = ps2::live_context;
  for (auto _ : state) {
    prepare(c, kCalls);
    A::fn(c, kit::entry_of<0x100000>(0x100160), 0);
    benchmark::DoNotOptimize(c.gpr[2].lo);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * kCalls));
}
BENCHMARK(BM_JalJrPair);

// Each round trip is two hops: A to B by J, B back by J or by JR through the
// dispatcher, alternately.
void BM_TrampolineHop(benchmark::State& state) {
  constexpr u64 kRounds = 1000;
  const UnitRecord records[] = {kit::record<A>(), kit::record<B>()};
  register_units(records, 2);
  EeContext& c = ps2::live_context;
  for (auto _ : state) {
    prepare(c, kRounds);
    A::fn(c, kit::entry_of<0x100000>(0x1000C0), 0);
    benchmark::DoNotOptimize(c.gpr[8].lo);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * kRounds * 2));
}
BENCHMARK(BM_TrampolineHop);

}  // namespace
