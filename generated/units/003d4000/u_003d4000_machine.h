#pragma once
// Unit 0x3D4000: the object state machine's wrap routines (0x3D6B50-0x3D6BBF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_MACHINE(X) \
  X(0x3D6B50, 0x3D6B88)              \
  X(0x3D6B88, 0x3D6BC0)
// Leaves over an object record a0: one angle advanced by a step and wrapped
// once past its limit. Included by u_003d4000.cpp inside the unit.
