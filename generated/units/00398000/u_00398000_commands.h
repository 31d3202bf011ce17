#pragma once
// Unit 0x398000: the command byte-stream emitters (0x39A0C0-0x39A2B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_COMMANDS(X) \
  X(0x39A0C0, 0x39A118)               \
  X(0x39A118, 0x39A120)               \
  X(0x39A120, 0x39A140)               \
  X(0x39A140, 0x39A168)               \
  X(0x39A168, 0x39A1A8)               \
  X(0x39A1A8, 0x39A208)               \
  X(0x39A208, 0x39A238)               \
  X(0x39A238, 0x39A2B8)
