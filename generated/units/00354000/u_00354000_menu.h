#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the panel picture, the entry, the preparation and the frame
// of the two-column selection menu (0x355C88-0x3564C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_MENU(X) \
  X(0x355C88, 0x355D20)           \
  X(0x355D20, 0x355D30)           \
  X(0x355D30, 0x355D90)           \
  X(0x355D90, 0x3564C8)
