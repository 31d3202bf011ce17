#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the two slot records at 0x8A7AD0 and the two request
// records at 0x8A7B70, one of each per side, with their clears, start, fill
// and the two state steps (0x378018-0x3784FF). Start and end (first address
// past) of each routine, in address order.
#define ROUTINES_00378000_SLOTS(X) \
  X(0x378018, 0x378068)            \
  X(0x378068, 0x378078)            \
  X(0x378078, 0x3780C8)            \
  X(0x3780C8, 0x378150)            \
  X(0x378150, 0x378368)            \
  X(0x378368, 0x378398)            \
  X(0x378398, 0x378500)
