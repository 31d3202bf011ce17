#pragma once
// Unit 0x3C0000: the variant check and the lineup generation
// (0x3C0210-0x3C0CCF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_LINEUP(X)
