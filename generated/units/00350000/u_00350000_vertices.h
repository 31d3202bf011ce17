#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the vertex packet senders of the ribbon (0x350080-0x3504BF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_VERTICES(X) X(0x350080, 0x350238) X(0x350238, 0x3504C0)
