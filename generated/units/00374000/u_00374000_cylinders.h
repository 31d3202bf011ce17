#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the cylinder radii of a record from its state's list, plain
// and with a margin of 10 (0x377F58-0x377FFF); the second one's loop runs on
// into unit 0x378000 (its entry 1) and branches back to 0x377FE0. Start and
// end (first address past) of each routine, in address order.
#define ROUTINES_00374000_CYLINDERS(X) \
  X(0x377F58, 0x377FB8)                \
  X(0x377FB8, 0x378000)
