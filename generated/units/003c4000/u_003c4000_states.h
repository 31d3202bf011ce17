#pragma once
// Unit 0x3C4000: the ranking screen's state machine, its fill and its sorted draw (0x3C42D8-0x3C4827).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_STATES(X)
