#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3A4000: the launched, scatter and stationary effect tasks
// (0x3A44F8-0x3A4EE7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_LAUNCHED(X) \
  X(0x3A44F8, 0x3A4970)              \
  X(0x3A4970, 0x3A4C28)              \
  X(0x3A4C28, 0x3A4EE8)
