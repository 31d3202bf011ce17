#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3EC000: the play control of the bowling mode (0x3EF1D0-0x3EFFFF):
// the ball's snapshot and its restore, the blinking prompt, a pin's rest
// test, the two sliding banners, the icon row, the rank banner, the next
// phase of play, the target search and the timed banner.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003EC000_CONTROL(X) \
  X(0x3EF1D0, 0x3EF290)              \
  X(0x3EF290, 0x3EF348)              \
  X(0x3EF348, 0x3EF3A8)              \
  X(0x3EF3A8, 0x3EF470)              \
  X(0x3EF470, 0x3EF660)              \
  X(0x3EF660, 0x3EF818)              \
  X(0x3EF818, 0x3EF8B0)              \
  X(0x3EF8B0, 0x3EFB00)              \
  X(0x3EFB00, 0x3EFDB8)              \
  X(0x3EFDB8, 0x3EFED0)              \
  X(0x3EFED0, 0x3F0000) /* its return's delay slot is the next unit's first word */
