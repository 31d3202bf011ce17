#pragma once
// Unit 0x3C0000: the panel records' slot flags (the body of 0x3BFFB0), the
// ratio conversion and the three-piece bar (0x3C0000-0x3C020F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_FLAGS(X)
