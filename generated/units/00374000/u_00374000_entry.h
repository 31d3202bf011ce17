#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the request entry points, their gate tests, the range-table
// lookups and the slot refresh from the status block (0x374A88-0x374E8F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00374000_ENTRY(X) \
  X(0x374A88, 0x374B48)            \
  X(0x374B48, 0x374BA0)            \
  X(0x374BA0, 0x374C00)            \
  X(0x374C00, 0x374C28)            \
  X(0x374C28, 0x374C60)            \
  X(0x374C60, 0x374CD8)            \
  X(0x374CD8, 0x374D30)            \
  X(0x374D30, 0x374D90)            \
  X(0x374D90, 0x374E00)            \
  X(0x374E00, 0x374E90)
