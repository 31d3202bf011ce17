#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the ring of four marker slots in the settings record (the
// kind's code, the clear, the fill from a side block, the countdown walk)
// and the hand-offs of field 4 and of a side block's count
// (0x37BC00-0x37BFFF). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_00378000_MARKERS(X) \
  X(0x37BC00, 0x37BC60)              \
  X(0x37BC60, 0x37BC98)              \
  X(0x37BC98, 0x37BDD8)              \
  X(0x37BDD8, 0x37BEF8)              \
  X(0x37BEF8, 0x37BF48)              \
  X(0x37BF48, 0x37BFB8)              \
  X(0x37BFB8, 0x37C000)
