#pragma once
// Unit 0x388000: the list count (0x38ACA8-0x38ACFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_ACTIONS(X) X(0x38ACA8, 0x38AD00)
