#pragma once
// Unit 0x38C000: the end of the two-flag test begun at 0x38BFE0 in unit
// 0x388000 (0x38C000-0x38C047).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0038C000_FLAGS(X) X(0x38C000, 0x38C048)
