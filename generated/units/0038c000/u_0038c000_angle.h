#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the target angle between the two actors and the tracking
// state machine of record 0 (0x38F7F8-0x38FD8F). Start and end (first
// address past) of the routine.
#define ROUTINES_0038C000_ANGLE(X) \
  X(0x38F7F8, 0x38FD90)
