#pragma once
// Unit 0x3E0000: the text drawer with escapes and sections (0x3E06A0-0x3E08CF)
// and the setter of its section selector (0x3E08D0-0x3E08D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_TEXT(X) X(0x3E06A0, 0x3E08D0) X(0x3E08D0, 0x3E08D8)
