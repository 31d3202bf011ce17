#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the entry-list scans of a side block, following group
// headers into the pool of shared entries and back, and the side test that
// saves and restores 0x88 bytes of the block around one scan
// (0x37E1D8-0x37EA07). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_0037C000_SCANS(X) \
  X(0x37E1D8, 0x37E468)            \
  X(0x37E468, 0x37E670)            \
  X(0x37E670, 0x37EA08)
