#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the relative direction fields of a record pair
// (0x370F28-0x371257, 0x371330-0x3713FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_SECTORS(X) X(0x370F28, 0x371258)
#define ROUTINES_00370000_HEADINGS(X) X(0x371330, 0x371400)
