#pragma once
// Unit 0x3C4000: the two panel routines with a counted name line and a pulsing bar (0x3C75E8-0x3C7F5F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_TWINS(X)
