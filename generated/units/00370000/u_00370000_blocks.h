#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the set-up of a difference with its sources, counts and
// difference blocks (0x373930-0x373D47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_BLOCKS(X) X(0x373930, 0x373D48)
