#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E0000: the overlay routine 0x3E38F0 (0x3E38F0-0x3E3FFF): the tick
// scales, the crosshair or the dial of the overlay record's display mode,
// then the first half of the cursor's easing loop, which goes on in unit
// 0x3E4000 (its restore and return are there).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_OVERLAY(X) X(0x3E38F0, 0x3E4000)
