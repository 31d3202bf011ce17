#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: the six routines that start a catalog record for an object
// record R with its partner P (0x368398-0x368957).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_STARTERS(X) \
  X(0x368398, 0x368528)               \
  X(0x368528, 0x3685B8)               \
  X(0x3685B8, 0x368748)               \
  X(0x368748, 0x368818)               \
  X(0x368818, 0x3688B0)               \
  X(0x3688B0, 0x368958)
