#pragma once
// The budget test of every translated loop and call, apart from the clock's
// event queue so that the units do not compile the queue's headers.
#include "runtime/ee_context.h"

namespace ps2 {

// True when the slice is spent: runs the due events and starts the next
// slice, or leaves to the run loop.
bool budget_expired(EeContext& ctx);

}  // namespace ps2
