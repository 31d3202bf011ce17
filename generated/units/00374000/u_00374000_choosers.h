#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the action choosers that hand a code to 0x374C60 or a choice
// to 0x375AA8, and the side flag words (0x376578-0x3769CF). Start and end
// (first address past) of each routine, in address order.
#define ROUTINES_00374000_CHOOSERS(X) \
  X(0x376578, 0x376680)               \
  X(0x376680, 0x376728)               \
  X(0x376728, 0x376790)               \
  X(0x376790, 0x376818)               \
  X(0x376818, 0x3768C0)               \
  X(0x3768C0, 0x376908)               \
  X(0x376908, 0x3769D0)
