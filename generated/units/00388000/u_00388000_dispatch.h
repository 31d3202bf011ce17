#pragma once
// Unit 0x388000: the decision dispatcher and its sixteen case bodies
// (0x389D58-0x38A407).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_DISPATCH(X) X(0x389D58, 0x38A408)
