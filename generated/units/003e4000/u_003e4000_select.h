#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E4000: the selection screen's state machine (0x3E5A98-0x3E6AA7),
// one step per call, its sixteen handlers reached through the jump table at
// 0x5234B0.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E4000_SELECT(X) \
  X(0x3E5A98, 0x3E6AA8)
