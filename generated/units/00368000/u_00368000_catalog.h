#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: the catalog's one-time fix-up from 0x368000 on and its event
// pass (0x368000-0x36813F, 0x3682F8-0x368397), and the per-object views of the
// catalog with the small lookups through the same tables (0x368140-0x3682F7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_FIXUP(X) X(0x368000, 0x368140)
#define ROUTINES_00368000_VIEWS(X) \
  X(0x368140, 0x368168)            \
  X(0x368168, 0x368200)            \
  X(0x368200, 0x368218)            \
  X(0x368218, 0x368248)            \
  X(0x368248, 0x368260)            \
  X(0x368260, 0x368288)            \
  X(0x368288, 0x3682A8)            \
  X(0x3682A8, 0x3682F8)
#define ROUTINES_00368000_EVENTS(X) X(0x3682F8, 0x368398)
