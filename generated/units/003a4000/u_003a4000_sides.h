#pragma once
// Unit 0x3A4000: the accelerating effect task, the emitter groups and the
// per-side effect flags (0x3A4128-0x3A44F7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_SIDES(X) \
  X(0x3A4128, 0x3A42B8)            \
  X(0x3A42B8, 0x3A4370)            \
  X(0x3A4370, 0x3A44F8)
