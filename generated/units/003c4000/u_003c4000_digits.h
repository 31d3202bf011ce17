#pragma once
// Unit 0x3C4000: the two-digit sprite counter and the text cursor reset (0x3C6738-0x3C68A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_DIGITS(X)
