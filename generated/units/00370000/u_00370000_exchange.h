#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the two-pass value exchange between the paired records
// (0x3720C8-0x3729AF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_EXCHANGE(X) X(0x3720C8, 0x3729B0)
