#pragma once
// Unit 0x40C000: library state, random numbers, memory and byte-string routines, 0x40ECE0-0x40FFFF.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0040C000_LIB(X)
