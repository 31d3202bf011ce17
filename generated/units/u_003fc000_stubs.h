#pragma once
// Unit 0x3FC000: the system-call stubs at the unit's end (0x3FFDE0-0x3FFFFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003FC000_STUBS(X)
