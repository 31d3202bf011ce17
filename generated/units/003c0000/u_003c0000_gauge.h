#pragma once
// Unit 0x3C0000: one panel's gauge with its trailing, flicker and flash
// (0x3C23F0-0x3C2D47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_GAUGE(X)
