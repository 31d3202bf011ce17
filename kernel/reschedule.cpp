#include "kernel/reschedule.h"

#include "runtime/ee_context.h"

namespace ps2::kernel {

namespace {
bool g_reschedule = false;
constexpr int kStatus = 12;
}  // namespace

void request_reschedule() { g_reschedule = true; }
bool reschedule_requested() { return g_reschedule; }
void clear_reschedule_request() { g_reschedule = false; }

// The in-handler flag joins this test when guest handlers can run.
bool interrupts_enabled() { return (live_context.cop0[kStatus] & 0x10007) == 0x10001; }

}  // namespace ps2::kernel
