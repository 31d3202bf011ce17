#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the two-bit mask gp-0x71E8 kept from the two input words
// (0x36DEA8-0x36E137).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_MASK(X) X(0x36DEA8, 0x36E138)
