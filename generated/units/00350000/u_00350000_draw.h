#pragma once
// Unit 0x350000: the ribbon's update and drawing, its strips and the flares
// at its tip (0x350C40-0x3517EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_DRAW(X) X(0x350C40, 0x3517F0)
