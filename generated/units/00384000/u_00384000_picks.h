#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x384000: the claim wrappers, the descriptor's state update and the
// claimed-slot picks (0x3850B8-0x3856BF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_PICKS(X) \
  X(0x3850B8, 0x385178)            \
  X(0x385178, 0x385250)            \
  X(0x385250, 0x385310)            \
  X(0x385310, 0x385318)            \
  X(0x385318, 0x3853E8)            \
  X(0x3853E8, 0x3854B0)            \
  X(0x3854B0, 0x3856C0)
