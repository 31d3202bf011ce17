#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3A4000: the side point-follower tasks and their creator
// (0x3A5910-0x3A610F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_FOLLOWERS(X) \
  X(0x3A5910, 0x3A5B78)               \
  X(0x3A5B78, 0x3A5D98)               \
  X(0x3A5D98, 0x3A5FA0)               \
  X(0x3A5FA0, 0x3A6110)
