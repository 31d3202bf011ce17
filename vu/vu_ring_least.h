#pragma once
// Count of VU1 programs run in the table interpreter.
#include "runtime/types.h"

// Any thread (the counter is atomic).
u64 vu1_interpreted_calls();
