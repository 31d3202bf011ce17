#pragma once
// Unit 0x370000: the ordered calls on a pair of object records
// (0x3729B0-0x372BA7: the change, the choice with its switch test, and the
// step update run once in each direction) and the shift of the pair back
// into range (0x372E98-0x373037).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_ORDERED(X) X(0x3729B0, 0x372A10) X(0x372A10, 0x372A88) X(0x372A88, 0x372BA8)
#define ROUTINES_00370000_SHIFT(X) X(0x372E98, 0x373038)
