#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: choosing an object record's next catalog record
// (0x368B90-0x369007: the choice from the current record's transition list
// or the default record, and the range test of a list's end marker).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_CHOICE(X) X(0x368B90, 0x368F78) X(0x368F78, 0x369008)
