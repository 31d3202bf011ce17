#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: the float joint pass of a figure (0x34D258-0x34E017).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_PASS(X) X(0x34D258, 0x34E018)
