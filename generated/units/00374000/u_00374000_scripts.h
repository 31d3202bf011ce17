#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the side blocks' scripts (reset, start, the start named by
// the data list, the runner) and the random picks from the kind's lists
// (0x3760E0-0x376577). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_00374000_SCRIPTS(X) \
  X(0x3760E0, 0x376138)              \
  X(0x376138, 0x376150)              \
  X(0x376150, 0x376208)              \
  X(0x376208, 0x376220)              \
  X(0x376220, 0x376410)              \
  X(0x376410, 0x3764D8)              \
  X(0x3764D8, 0x376578)
