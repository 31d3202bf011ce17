#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: code remapping and state tests on object records
// (0x36BE08-0x36BFFF; the state classification 0x36BFA0 goes on in unit
// 0x36C000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_CODES(X) \
  X(0x36BE08, 0x36BEC0)            \
  X(0x36BEC0, 0x36BF00)            \
  X(0x36BF00, 0x36BF58)            \
  X(0x36BF58, 0x36BFA0)            \
  X(0x36BFA0, 0x36C000)
