#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A0000: the emitter tasks that create key-track children
// (0x3A0A90-0x3A1297).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_EMITTERS(X) \
  X(0x3A0A90, 0x3A0CE8)                 \
  X(0x3A0CE8, 0x3A1068)                 \
  X(0x3A1068, 0x3A1298)
