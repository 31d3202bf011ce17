#pragma once
// Unit 0x384000: the claim planner (0x384D78-0x3850B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_CLAIMS(X) X(0x384D78, 0x3850B8)
