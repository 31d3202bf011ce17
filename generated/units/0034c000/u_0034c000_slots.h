#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: the attachment points (0x34F288-0x34F3D7) and the figure
// slot table (0x34FBA0-0x34FD0F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_ATTACH(X) X(0x34F288, 0x34F3D8)
#define ROUTINES_0034C000_SLOTS(X) \
  X(0x34FBA0, 0x34FC68)            \
  X(0x34FC68, 0x34FC88)            \
  X(0x34FC88, 0x34FD10)
