#include "runtime/clock.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "iop/iop_run.h"
#include "kernel/interrupts.h"
#include "runtime/cost.h"
#include "runtime/options.h"
#include "runtime/state_request.h"
#include "sif/sif.h"

namespace ps2 {
RunState run_state;
}  // namespace ps2

namespace {

std::vector<ScheduledEvent> g_events;
std::mutex g_halt_lock;

// Translated code may run the budget below zero before it checks, so the
// overshoot must count as time spent, not as a huge unsigned budget.
u64 time_with_budget(i32 budget) {
  return ps2::run_state.cycle_base + ps2::run_state.slice -
         static_cast<u64>(static_cast<i64>(budget));
}

// Index of the earliest event; the first queued wins a tie. Queue must not be empty.
std::size_t earliest_index() {
  std::size_t best = 0;
  for (std::size_t i = 1; i < g_events.size(); ++i)
    if (g_events[i].due < g_events[best].due) best = i;
  return best;
}

}  // namespace

namespace ps2 {

u64 cycle_now() { return time_with_budget(live_context.budget); }

u64 scanline_cycles() {
  return options.pal.load(std::memory_order_relaxed) ? kPalFieldCycles * 2 / 625
                                                     : kNtscFieldCycles * 2 / 525;
}

void rebase_clock(EeContext& ctx, u64 length) {
  run_state.cycle_base = time_with_budget(ctx.budget);
  run_state.slice = length;
  ctx.budget = static_cast<i32>(length);
}

// Makes translated code come back soon without moving the clock.
void shorten_slice() {
  if (live_context.budget > 64) rebase_clock(live_context, 64);
}

void schedule_event(i32 id, u64 due, std::function<void()> action) {
  std::erase_if(g_events, [id](const ScheduledEvent& e) { return e.id == id; });
  g_events.push_back(ScheduledEvent{id, due, std::move(action)});
}

u64 event_due(i32 id) {
  for (const ScheduledEvent& e : g_events)
    if (e.id == id) return e.due;
  return kNoEvent;
}

const std::vector<ScheduledEvent>& event_queue() { return g_events; }
void replace_event_queue(std::vector<ScheduledEvent> events) { g_events = std::move(events); }

void iop_catch_up() {
  CostScope scope(kCostIopSync);
  const u64 now = cycle_now();
  if (now > run_state.iop_mark) {
    iop_run(now - run_state.iop_mark);
    run_state.iop_mark = now;
  }
  sif::pump();
}

void run_due_events() {
  iop_catch_up();
  while (!g_events.empty()) {
    const std::size_t i = earliest_index();
    // An action may have moved the clock, so ask again each round.
    if (g_events[i].due > cycle_now()) break;
    // The action may reschedule anything, itself included: take it out first.
    std::function<void()> action = std::move(g_events[i].action);
    g_events.erase(g_events.begin() + static_cast<std::ptrdiff_t>(i));
    if (action) action();
  }
}

void start_slice(EeContext& ctx) {
  const u64 t = time_with_budget(ctx.budget);
  u64 length = kMaxSlice;
  if (!g_events.empty()) {
    const u64 d = g_events[earliest_index()].due;
    if (d != kNoEvent) {
      length = d > t ? d - t : 0;
      if (length < 2) length = 1;  // never a zero-length slice
      if (length >= kMaxSlice) length = kMaxSlice;
    }
  }
  rebase_clock(ctx, length);
}

bool budget_expired(EeContext& ctx) {
  run_due_events();
  start_slice(ctx);
  if (run_state.halted.load(std::memory_order_acquire)) return true;
  if (run_state.save_due) return true;
  if (state_request.kind.load(std::memory_order_acquire) != 0) return true;
  return kernel::interrupt_pending();
}

void halt(const std::string& reason) {
  std::lock_guard<std::mutex> lock(g_halt_lock);
  if (!run_state.halted.load(std::memory_order_relaxed))
    std::fprintf(stderr, "[ee] halted: %s\n", reason.c_str());
  run_state.halted.store(true, std::memory_order_release);
  run_state.halt_reason = reason;
}

bool is_halted() { return run_state.halted.load(std::memory_order_acquire); }

std::string halt_reason() {
  std::lock_guard<std::mutex> lock(g_halt_lock);
  return run_state.halt_reason;
}

u64 current_frame() { return run_state.frame; }

}  // namespace ps2
