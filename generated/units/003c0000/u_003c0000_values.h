#pragma once
// Unit 0x3C0000: the panel values, boosts and limits (0x3C1350-0x3C18FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_VALUES(X)
