#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: side_draw_random (0x3596D8-0x359B97), the handler at
// position 4 of kind switch B.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_DRAW_RANDOM(X) X(0x3596D8, 0x359B98)
