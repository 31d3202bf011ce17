#pragma once
// Unit 0x3A0000: direction angles, velocity from angles and the side-entry
// test (0x3A3438-0x3A35C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_VELOCITY(X) \
  X(0x3A3438, 0x3A34C8)               \
  X(0x3A34C8, 0x3A3518)               \
  X(0x3A3518, 0x3A3588)               \
  X(0x3A3588, 0x3A35C8)
