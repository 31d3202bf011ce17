#pragma once
// Unit 0x404000: the memory-card client (0x406560-0x40763F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_CARD(X)
