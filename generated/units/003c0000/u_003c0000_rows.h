#pragma once
// Unit 0x3C0000: the availability rows and their random draws
// (0x3C0F48-0x3C134F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_ROWS(X)
