#pragma once
// Unit 0x3C0000: the four-entry ranking with the pair swap (0x3C3150-0x3C336F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_RANKING(X)
