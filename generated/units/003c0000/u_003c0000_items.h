#pragma once
// Unit 0x3C0000: the panel items and their variants (0x3C0CD0-0x3C0F47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_ITEMS(X)
