#pragma once
// Unit 0x358000: the tail of 0x357FA0, the 16-bit vector angle
// (0x358000-0x35808F), and isqrt_u32 (0x358090-0x3580FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_ANGLE(X) \
  X(0x358000, 0x358090)            \
  X(0x358090, 0x358100)
