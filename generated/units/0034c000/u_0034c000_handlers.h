#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: joint-block finishing, the bone codes, the posed flags, the
// group points and the three special joint handlers (0x34C4A0-0x34C507,
// 0x34CA70-0x34D257).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_FINISH(X) X(0x34C4A0, 0x34C508)
#define ROUTINES_0034C000_HANDLERS(X) \
  X(0x34CA70, 0x34CB38)               \
  X(0x34CB38, 0x34CB50)               \
  X(0x34CB50, 0x34CB88)               \
  X(0x34CB88, 0x34CBA8)               \
  X(0x34CBA8, 0x34CC38)               \
  X(0x34CC38, 0x34D038)               \
  X(0x34D038, 0x34D108)               \
  X(0x34D108, 0x34D258)
