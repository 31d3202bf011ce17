#pragma once
// Unit 0x3A0000: the key-track task routines (0x3A04B8-0x3A0A8F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_KEYS(X) \
  X(0x3A04B8, 0x3A05F8)           \
  X(0x3A05F8, 0x3A06F0)           \
  X(0x3A06F0, 0x3A08D8)           \
  X(0x3A08D8, 0x3A0A90)
