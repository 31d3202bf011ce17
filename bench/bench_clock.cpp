#include <benchmark/benchmark.h>

#include "runtime/clock.h"

namespace {

// Five events far ahead, as in a frame with timers, vblank and the SIF waiting.
void queue_five_future_events() {
  const u64 now = ps2::cycle_now();
  for (i32 id = 0; id < 5; ++id) ps2::schedule_event(id, now + 1000000 + 1000 * id, [] {});
}

// The budget check of translated code when nothing is due.
void BM_BudgetExpiredNothingDue(benchmark::State& state) {
  EeContext& ctx = ps2::live_context;
  ps2::rebase_clock(ctx, ps2::kMaxSlice);
  queue_five_future_events();
  for (auto _ : state) {
    ctx.budget = static_cast<i32>(ps2::run_state.slice);  // nothing spent: time stands still
    benchmark::DoNotOptimize(ps2::budget_expired(ctx));
  }
  if (ps2::event_queue().size() != 5) state.SkipWithError("an event ran");
}
BENCHMARK(BM_BudgetExpiredNothingDue);

void BM_RunDueEventsNothingDue(benchmark::State& state) {
  ps2::rebase_clock(ps2::live_context, ps2::kMaxSlice);
  queue_five_future_events();
  for (auto _ : state) ps2::run_due_events();
  if (ps2::event_queue().size() != 5) state.SkipWithError("an event ran");
}
BENCHMARK(BM_RunDueEventsNothingDue);

}  // namespace
