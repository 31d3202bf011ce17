#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the two-pass contact test between the paired records
// (0x371D68-0x3720C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_CONTACT(X) X(0x371D68, 0x3720C8)
