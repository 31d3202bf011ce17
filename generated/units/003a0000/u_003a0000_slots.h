#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A0000: the frame queue's slots (0x3A0000-0x3A017F): the tail of
// the index reset of unit 0x39C000, the full and empty tests, the commit,
// the slot being filled, the oldest filled slot and the release.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_SLOTS(X) \
  X(0x3A0000, 0x3A0008)            \
  X(0x3A0008, 0x3A0020)            \
  X(0x3A0020, 0x3A00A0)            \
  X(0x3A00A0, 0x3A00E8)            \
  X(0x3A00E8, 0x3A00F8)            \
  X(0x3A00F8, 0x3A0160)            \
  X(0x3A0160, 0x3A0180)
