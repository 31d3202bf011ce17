#pragma once
// Run-time GS services the run loop and the vertical blank call: the display
// read-back, the reports and the ring wait totals.
#include "gs/capture.h"
#include "gs/display.h"
#include "gs/gif.h"
#include "gs/ring_consumer.h"
#include "runtime/types.h"

// Milliseconds spent waiting on the command rings by threads of a role
// (0 emulation, 1 VIF/VU worker, 2 render).
double role_wait_ms(int role);
