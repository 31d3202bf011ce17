#pragma once
// Unit 0x38C000: the focal value (0x38DA28-0x38DC67): the clamp into the
// control block's bounds with the two parameter blocks, the initial value of
// the current focal-table entry and the entry's load. Start and end (first
// address past) of each routine, in address order.
#define ROUTINES_0038C000_FOCAL(X) \
  X(0x38DA28, 0x38DB98)            \
  X(0x38DB98, 0x38DBC0)            \
  X(0x38DBC0, 0x38DC68)
