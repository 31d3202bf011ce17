#include <benchmark/benchmark.h>

#include <array>

#include "runtime/dispatch.h"

namespace {

// The cheapest unit there is: return to the host at once.
Step trivial_step(EeContext& ctx, u32, u32) {
  ctx.pc = 0x1000;
  return kStepDone;
}

void trivial_fn(EeContext& ctx, u32, u32) { ctx.pc = 0x1000; }

// A dispatch that hits: target at 5 ns or less.
void BM_DispatchHit(benchmark::State& state) {
  static std::array<u16, 0x4000 / 4> table{};
  table[0x40 / 4] = 1;
  // Surrounded by other units as in the game, so the page lookup is a real one.
  static std::array<UnitRecord, 3> recs{{
      {0x340000, 0x4000, &trivial_fn, table.data(), &trivial_step},
      {0x344000, 0x4000, &trivial_fn, table.data(), &trivial_step},
      {0x348000, 0x4000, &trivial_fn, table.data(), &trivial_step},
  }};
  register_units(recs.data(), recs.size());
  EeContext ctx{};
  for (auto _ : state) {
    ctx.pc = 0x344040;
    ee_dispatch(ctx, 0, 0);
    benchmark::DoNotOptimize(ctx.pc);
  }
}
BENCHMARK(BM_DispatchHit);

}  // namespace
