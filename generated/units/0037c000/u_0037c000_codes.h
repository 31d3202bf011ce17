#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the side blocks' pair set-up, angle selector, small
// selectors and result-code tests (0x37D8C8-0x37E1D7). Start and end
// (first address past) of each routine, in address order.
#define ROUTINES_0037C000_CODES(X) \
  X(0x37D8C8, 0x37DA08)            \
  X(0x37DA08, 0x37DBE8)            \
  X(0x37DBE8, 0x37DC10)            \
  X(0x37DC10, 0x37DC38)            \
  X(0x37DC38, 0x37DC88)            \
  X(0x37DC88, 0x37DC98)            \
  X(0x37DC98, 0x37DDE0)            \
  X(0x37DDE0, 0x37DE40)            \
  X(0x37DE40, 0x37DEE0)            \
  X(0x37DEE0, 0x37DFC8)            \
  X(0x37DFC8, 0x37DFF0)            \
  X(0x37DFF0, 0x37E010)            \
  X(0x37E010, 0x37E090)            \
  X(0x37E090, 0x37E0E8)            \
  X(0x37E0E8, 0x37E180)            \
  X(0x37E180, 0x37E1D8)
