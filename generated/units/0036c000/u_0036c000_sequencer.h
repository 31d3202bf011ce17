#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the sequencer of the paired object records (0x36E198-0x36EA7F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_SEQUENCER(X) X(0x36E198, 0x36EA80)
