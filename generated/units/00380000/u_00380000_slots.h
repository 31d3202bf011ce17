#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x380000: the entry-list scans for slots (0x3835A0-0x383B87).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00380000_SLOTS(X) \
  X(0x3835A0, 0x3838B0)            \
  X(0x3838B0, 0x383B88)
