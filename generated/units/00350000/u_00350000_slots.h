#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the two-joint animation slots (0x3519E0-0x351E0F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_JOINT_SLOTS(X) \
  X(0x3519E0, 0x351A60)                  \
  X(0x351A60, 0x351AA0)                  \
  X(0x351AA0, 0x351E10)
