#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the 8-bit interpolation step and the tween records' set,
// start and step (0x3604B0-0x36066F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_TWEENS(X) \
  X(0x3604B0, 0x3604C8)             \
  X(0x3604C8, 0x3604F0)             \
  X(0x3604F0, 0x360530)             \
  X(0x360530, 0x360670)
