#pragma once
// Unit 0x40C000: program exit (0x40C078-0x40C0A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0040C000_EXIT(X)
