#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x384000: the three entry collectors and the slot driver
// (0x3856C0-0x385DF7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_COLLECT(X) \
  X(0x3856C0, 0x3857F8)              \
  X(0x3857F8, 0x385A60)              \
  X(0x385A60, 0x385C80)              \
  X(0x385C80, 0x385DF8)
