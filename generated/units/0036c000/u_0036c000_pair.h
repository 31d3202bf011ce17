#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the head of the pair update 0x36FB40 (0x36FB40-0x36FFFF): its
// set-up, loop A's motion, displacement and countdown steps and the case switch;
// the rest of the routine is in unit 0x370000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_PAIR(X) X(0x36FB40, 0x370000)
