#pragma once
// Unit 0x35C000: the delta stream (0x35C2B0-0x35C36F) and the time mark
// (0x35C370-0x35C3FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_STREAM(X) \
  X(0x35C2B0, 0x35C2C8)             \
  X(0x35C2C8, 0x35C2F8)             \
  X(0x35C2F8, 0x35C320)             \
  X(0x35C320, 0x35C370)             \
  X(0x35C370, 0x35C3C8)             \
  X(0x35C3C8, 0x35C400)
