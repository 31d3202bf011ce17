#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: the figure reference points (0x34F3D8-0x34FA5F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_POINTS(X) X(0x34F3D8, 0x34FA60)
