#pragma once
// Unit 0x348000: the matrix copy row by row through the quadword copy
// (0x34AF48-0x34AFAF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00348000_ROWS(X) X(0x34AF48, 0x34AFB0)
