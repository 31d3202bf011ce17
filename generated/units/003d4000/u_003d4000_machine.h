#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D4000: the object state machine callback (0x3D62A0-0x3D6B4F) and
// its wrap routines (0x3D6B50-0x3D6BBF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_MACHINE(X) \
  X(0x3D62A0, 0x3D6B50)              \
  X(0x3D6B50, 0x3D6B88)              \
  X(0x3D6B88, 0x3D6BC0)
// The callback, reached through a function pointer, runs an object record
// a0 through its states and feeds two levels to 0x375930; the leaves advance
// one angle of a0 by a step and wrap it once past its limit. Included by
// u_003d4000.cpp inside the unit.
