#pragma once
// Unit 0x3C4000: the row of ten two-state indicators (0x3C6280-0x3C640F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_INDICATORS(X)
