#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3A4000: the texture animation slots' per-frame upload, the set's
// loader, the commands, the reset, the per-scene set-up and the random-play
// task (0x3A6C80-0x3A76BF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_SLOTS(X) \
  X(0x3A6C80, 0x3A6EB0)            \
  X(0x3A6EB0, 0x3A7190)            \
  X(0x3A7190, 0x3A7198)            \
  X(0x3A7198, 0x3A73F8)            \
  X(0x3A73F8, 0x3A7430)            \
  X(0x3A7430, 0x3A7490)            \
  X(0x3A7490, 0x3A7558)            \
  X(0x3A7558, 0x3A7590)            \
  X(0x3A7590, 0x3A76C0)
