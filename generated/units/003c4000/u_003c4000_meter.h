#pragma once
// Unit 0x3C4000: the three-part gauge (0x3C6410-0x3C6737).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_METER(X)
