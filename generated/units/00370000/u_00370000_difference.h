#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the reset, snapshot and counters of the difference state
// (0x373320-0x373427, 0x373D48-0x373E37).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_DIFFERENCE(X) \
  X(0x373320, 0x373380)                 \
  X(0x373380, 0x373390)                 \
  X(0x373390, 0x373398)                 \
  X(0x373398, 0x373400)                 \
  X(0x373400, 0x373428)
#define ROUTINES_00370000_COUNTERS(X) \
  X(0x373D48, 0x373DE0)               \
  X(0x373DE0, 0x373E18)               \
  X(0x373E18, 0x373E38)
