#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the slot records' channel levels and byte sequences
// (0x362E90-0x363617). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_00360000_CHANNELS(X) \
  X(0x362E90, 0x363068)               \
  X(0x363068, 0x3630D0)               \
  X(0x3630D0, 0x363110)               \
  X(0x363110, 0x363150)               \
  X(0x363150, 0x363270)               \
  X(0x363270, 0x3632E0)               \
  X(0x3632E0, 0x363618)
