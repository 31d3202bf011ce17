#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x384000: the decision procedure over S, R and P (0x3865A0-0x38711F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_DECIDE(X) X(0x3865A0, 0x387120)
