#pragma once
// Unit 0x354000: the colour fading (0x354600-0x35472F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_FADE(X) X(0x354600, 0x354730)
