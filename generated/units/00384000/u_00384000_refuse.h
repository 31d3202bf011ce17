#pragma once
// Unit 0x384000: the object predicate of the selection routines
// (0x387518-0x3875FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_REFUSE(X) X(0x387518, 0x387600)
