#pragma once
// Unit 0x34C000: the held-condition test and the joint trail reset
// (0x34E5A8-0x34E747).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_TRAILS(X) \
  X(0x34E5A8, 0x34E640)             \
  X(0x34E640, 0x34E748)
