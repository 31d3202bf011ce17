#pragma once
// Unit 0x354000: the colour fading and the panel record (0x354600-0x354BDF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_FADE(X) \
  X(0x354600, 0x354730)           \
  X(0x354730, 0x354BE0)
