#pragma once
// The render thread's side of the GS ring: it runs the GS work posted to it
// and hands results back to the emulation thread.
#include <atomic>
#include <functional>
#include <string>

#include "gs/display_regs.h"
#include "runtime/types.h"

namespace ps2::gs {

// Role 2. Executes GS ring records in order; before every eighth record it
// returns Budget once more than `budget_ms` has passed; a Present calls
// `on_frame`, is consumed, counts as shown and returns Presented; Empty when
// the ring runs dry.
Rendered drain_commands(const std::function<void(const DisplayRegs&)>& on_frame, double budget_ms);

// State sections the render thread has finished; the emulation thread waits on it.
extern std::atomic<u32> state_sections_done;
// The text of the last state section that failed on the render thread.
std::string take_state_error();
void clear_state_error();

// Returns when the GPU renderer has finished its submitted work.
void wait_gpu_idle();

}  // namespace ps2::gs
