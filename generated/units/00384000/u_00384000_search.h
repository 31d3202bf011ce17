#pragma once
// Unit 0x384000: the two-pass entry search by id (0x385DF8-0x386387).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_SEARCH(X) X(0x385DF8, 0x386388)
