#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the geometry of the slot records: their points, the width
// handed on, the angle from a side block's matrix and the four type handlers
// (0x378500-0x3790D7). Start and end (first address past) of each routine, in
// address order.
#define ROUTINES_00378000_GEOMETRY(X) \
  X(0x378500, 0x378600)               \
  X(0x378600, 0x378760)               \
  X(0x378760, 0x378810)               \
  X(0x378810, 0x378A28)               \
  X(0x378A28, 0x378C48)               \
  X(0x378C48, 0x378E70)               \
  X(0x378E70, 0x3790D8)
