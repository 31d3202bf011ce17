#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the three start-up variants (0x38D1B8-0x38D507), which fill
// the control block around a call of 0x393F60. Start and end (first address
// past) of each routine, in address order.
#define ROUTINES_0038C000_STARTUP(X) \
  X(0x38D1B8, 0x38D290)              \
  X(0x38D290, 0x38D3D0)              \
  X(0x38D3D0, 0x38D508)
