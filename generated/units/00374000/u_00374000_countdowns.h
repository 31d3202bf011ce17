#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the code by a record's move class, state and level, and the
// per-side countdown words below gp (0x3769D0-0x376CF7). Start and end (first
// address past) of each routine, in address order.
#define ROUTINES_00374000_COUNTDOWNS(X) \
  X(0x3769D0, 0x376C30)                 \
  X(0x376C30, 0x376C60)                 \
  X(0x376C60, 0x376C78)                 \
  X(0x376C78, 0x376CF8)
