#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: the view aimed at, placed around and moved to follow an
// object (0x35BA58-0x35BF0F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_PLACEMENT(X) \
  X(0x35BA58, 0x35BB58)                \
  X(0x35BB58, 0x35BD20)                \
  X(0x35BD20, 0x35BF10)
