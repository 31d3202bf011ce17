#include "kernel/reschedule.h"

#include "kernel/kernel_state.h"
#include "runtime/ee_context.h"

namespace ps2::kernel {

namespace {
constexpr int kStatus = 12;
}  // namespace

void request_reschedule() { kstate().reschedule = true; }
bool reschedule_requested() { return kstate().reschedule; }
void clear_reschedule_request() { kstate().reschedule = false; }

// A running guest handler has interrupts off whatever its Status says.
bool interrupts_enabled() {
  return (live_context.cop0[kStatus] & 0x10007) == 0x10001 && !kstate().in_handler;
}

}  // namespace ps2::kernel
