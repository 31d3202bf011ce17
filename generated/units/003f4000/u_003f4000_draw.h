#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F4000: the double-buffered drawing environment (0x3F6D50-0x3F705F)
// and the GS read-back, frame pages, drawing-environment and clearing-sprite
// builders and the GIF packet send (0x3F7410-0x3F7FFF; the send runs on into
// unit 0x3F8000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DRAW_LOW(X) \
  X(0x3F6D50, 0x3F7000)               \
  X(0x3F7000, 0x3F7060)
#define ROUTINES_003F4000_DRAW_HIGH(X) \
  X(0x3F7410, 0x3F7550)                \
  X(0x3F7550, 0x3F7BE8)                \
  X(0x3F7BE8, 0x3F7CB0)                \
  X(0x3F7CB0, 0x3F7E98)                \
  X(0x3F7E98, 0x3F7FA0)                \
  X(0x3F7FA0, 0x3F8000)
