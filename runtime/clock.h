#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "runtime/budget.h"
#include "runtime/ee_context.h"
#include "runtime/types.h"

// Clock, run state and the one queue of timed events.
struct RunState {
  u64 cycle_base = 0;  // EE time at which the current slice began
  u64 slice = 0;       // what budget was set to when the slice began
  std::atomic<bool> halted{false};  // never cleared; set from any thread
  std::string halt_reason;          // guarded by the halt lock
  bool save_due = false;
  u64 frame = 0;
  bool state_loaded = false;
  u64 iop_mark = 0;  // EE time up to which the IOP has been advanced
};

struct ScheduledEvent {
  i32 id;
  u64 due;
  std::function<void()> action;
};

namespace ps2 {

extern RunState run_state;

inline constexpr u64 kNoEvent = ~0ull;
inline constexpr u64 kPalFieldCycles = 0x5A0000;
inline constexpr u64 kNtscFieldCycles = 0x4B0000;
inline constexpr u32 kMaxSlice = 20000;

// cycle_base + slice - budget, with the budget of the live context sign-extended.
u64 cycle_now();
u64 scanline_cycles();
void rebase_clock(EeContext& ctx, u64 length);
void shorten_slice();

void schedule_event(i32 id, u64 due, std::function<void()> action);
u64 event_due(i32 id);
// The queue in its order, for the save state and for checks.
const std::vector<ScheduledEvent>& event_queue();
// A state load puts back a whole queue, already in queue order.
void replace_event_queue(std::vector<ScheduledEvent> events);

void iop_catch_up();
void run_due_events();
// Starts a slice sized to the earliest event (steps shared with the run loop).
void start_slice(EeContext& ctx);

void halt(const std::string& reason);
bool is_halted();
std::string halt_reason();
u64 current_frame();

}  // namespace ps2
