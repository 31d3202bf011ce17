#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: scratchpad slot streaming, the slot cache and tables, and
// the image upload chains (0x3621F8-0x3625AF).
// Start and end (first address past) of each routine, in address order.
// invalidate_slot_cache ends after its delay slot: the word at 0x362324 has
// no code, so its second entry leaves through the dispatcher there.
#define ROUTINES_00360000_STREAMING(X) \
  X(0x3621F8, 0x3622F8)                \
  X(0x3622F8, 0x362318)                \
  X(0x362318, 0x362324)                \
  X(0x362328, 0x362378)                \
  X(0x362378, 0x3623B8)                \
  X(0x3623B8, 0x3625B0)
