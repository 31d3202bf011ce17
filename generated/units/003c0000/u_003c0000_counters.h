#pragma once
// Unit 0x3C0000: the counter rows and the slot display with the change blink
// (0x3C1C90-0x3C23EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_COUNTERS(X)
