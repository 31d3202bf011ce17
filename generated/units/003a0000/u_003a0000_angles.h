#pragma once
// Unit 0x3A0000: the direction angles, the length from the larger component
// and the blended 4.12 matrices (0x3A0180-0x3A04B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_ANGLES(X) \
  X(0x3A0180, 0x3A01A8)             \
  X(0x3A01A8, 0x3A0218)             \
  X(0x3A0218, 0x3A02C0)             \
  X(0x3A02C0, 0x3A0340)             \
  X(0x3A0340, 0x3A0388)             \
  X(0x3A0388, 0x3A04B8)
