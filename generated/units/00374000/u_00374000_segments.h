#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: a segment against a vertical cylinder, and every segment of
// one record against every cylinder of another, both ways round
// (0x376CF8-0x3772AF). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_00374000_SEGMENTS(X) \
  X(0x376CF8, 0x3770E0)               \
  X(0x3770E0, 0x3772B0)
