#pragma once
// Unit 0x3A0000: the drifting effect tasks (0x3A35C8-0x3A3C07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_DRIFT(X) \
  X(0x3A35C8, 0x3A3928)            \
  X(0x3A3928, 0x3A3C08)
