#pragma once
// Unit 0x38C000: a placement record from a position and a target point
// (0x38E308), and reading and writing a slot of the placement array
// (0x38E408-0x38E4F7). Start and end (first address past) of each routine.
#define ROUTINES_0038C000_SLOTS(X) \
  X(0x38E308, 0x38E408)            \
  X(0x38E408, 0x38E460)            \
  X(0x38E460, 0x38E4F8)
