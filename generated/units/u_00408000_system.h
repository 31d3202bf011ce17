#pragma once
// Unit 0x408000: the data-cache range walks (0x40B860-0x40B987).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00408000_SYSTEM(X)
