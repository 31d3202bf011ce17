#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the start and the frame of the panel grid screen
// (0x354BE0-0x355C87).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_PANELS(X) \
  X(0x354BE0, 0x354D68)           \
  X(0x354D68, 0x355C88)
