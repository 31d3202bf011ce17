#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x398000: template 0 handed to the chain sender, the projection of a
// float point to the screen, the sprite-grid packet builder, the empty
// routine and the command stream's open and send (0x399CC8-0x39A0BF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_SCREEN(X) \
  X(0x399CC8, 0x399DC8)             \
  X(0x399DC8, 0x399E50)             \
  X(0x399E50, 0x399FC8)             \
  X(0x399FC8, 0x399FD8)             \
  X(0x399FD8, 0x39A028)             \
  X(0x39A028, 0x39A0C0)
