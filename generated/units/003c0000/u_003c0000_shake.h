#pragma once
// Unit 0x3C0000: both sides' gauges with the shake, and the mode flag
// (0x3C2F40-0x3C314F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_SHAKE(X)
