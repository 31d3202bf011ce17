#pragma once
// Unit 0x3C0000: the four ranking cards (0x3C3948-0x3C3DBF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_CARDS(X)
