#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the main dialog's option rows (0x360670-0x3608B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_OPTIONS(X) X(0x360670, 0x3608B8)
