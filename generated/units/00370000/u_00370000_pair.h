#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the rest of the pair update 0x36FB40 (0x370000-0x370E1F): the
// case bodies of loop A and its latch, and loop B with the epilogue. The head of
// the routine is in unit 0x36C000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_PAIR(X) X(0x370000, 0x370E20)
