#pragma once
// Unit 0x3C4000: the head of the panel routine with a scaled value (0x3C7F60-0x3C7FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_HEAD(X)
