#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the two reference positions from the actor records, once a
// frame (0x38EC08-0x38F6AF). Start and end (first address past) of the
// routine.
#define ROUTINES_0038C000_REFERENCE(X) X(0x38EC08, 0x38F6B0)
