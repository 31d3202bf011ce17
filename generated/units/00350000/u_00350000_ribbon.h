#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the ribbon slots (start, the point templates, the history
// reset) and the keep-or-reset decision (0x3504C0-0x350C3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_RIBBON(X) \
  X(0x3504C0, 0x350540) X(0x350540, 0x350578) X(0x350578, 0x350728) X(0x350728, 0x350C40)
