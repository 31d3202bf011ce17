#pragma once
// Unit 0x3E4000: the second half of the easing loop of 0x3E38F0 (unit
// 0x3E0000) and that routine's epilogue (0x3E4000-0x3E40FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E4000_TAIL(X) \
  X(0x3E4000, 0x3E4100)
