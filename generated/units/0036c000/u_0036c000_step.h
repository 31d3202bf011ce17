#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the step of the two object records A (0x879640) and B
// (0x884EE0) (0x36D860-0x36DDCF: the derived fields, the mask update, the
// choice of one of three fixed call sequences and the closing state call).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_STEP(X) X(0x36D860, 0x36DDD0)
