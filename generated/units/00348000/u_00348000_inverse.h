#pragma once
// Unit 0x348000: the inverse of a rotation-and-translation matrix
// (0x34A8E8-0x34A957).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00348000_INVERSE(X) X(0x34A8E8, 0x34A958)
