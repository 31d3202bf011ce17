#pragma once
// Unit 0x398000: the frame packet, the display-register image set-up, the
// frame-ready word and the display position (0x3990A8-0x3993AF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_FRAME(X) \
  X(0x3990A8, 0x3991F0)            \
  X(0x3991F0, 0x3991F8)            \
  X(0x3991F8, 0x3992C8)            \
  X(0x3992C8, 0x3992D8)            \
  X(0x3992D8, 0x399308)            \
  X(0x399308, 0x399328)            \
  X(0x399328, 0x399390)            \
  X(0x399390, 0x3993B0)
