#pragma once
// The kernel's reschedule request: devices ask for an interrupt check and a
// thread switch; translated code sees it at its next budget check.

namespace ps2::kernel {

void request_reschedule();
bool reschedule_requested();
// The scheduler clears the request once it has acted on it.
void clear_reschedule_request();

// COP0 Status with IE and EIE set, EXL and ERL clear.
bool interrupts_enabled();

}  // namespace ps2::kernel
