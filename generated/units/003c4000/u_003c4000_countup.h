#pragma once
// Unit 0x3C4000: the count-up screen (0x3C5388-0x3C578F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_COUNTUP(X)
