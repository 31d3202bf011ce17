#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the timed steps of state 2 (0x36F920-0x36FB3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_TIMELINE(X) X(0x36F920, 0x36FB40)
