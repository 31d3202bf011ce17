#pragma once
// Unit 0x408000: the rest of the power function (0x408000-0x4083DF) and the power core (0x409718-0x409FA7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00408000_POW_TAIL(X)
#define ROUTINES_00408000_POW_CORE(X)
