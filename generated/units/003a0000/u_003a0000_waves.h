#pragma once
// Unit 0x3A0000: the wave and orbit effect tasks and their creators
// (0x3A1298-0x3A1BC7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_WAVES(X) \
  X(0x3A1298, 0x3A1378)              \
  X(0x3A1378, 0x3A1510)              \
  X(0x3A1510, 0x3A16C0)              \
  X(0x3A16C0, 0x3A18F8)              \
  X(0x3A18F8, 0x3A1B48)              \
  X(0x3A1B48, 0x3A1BC8)
