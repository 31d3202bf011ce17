#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x364000: textured sprite packets and the sprite images' upload
// (0x3665E0-0x366B67).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_SPRITES(X) \
  X(0x3665E0, 0x366820)              \
  X(0x366820, 0x366880)              \
  X(0x366880, 0x366A20)              \
  X(0x366A20, 0x366AB8)              \
  X(0x366AB8, 0x366B68)
