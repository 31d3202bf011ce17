#pragma once
// Unit 0x39C000: the input ring's time-stamp queue (cut back, push, look-up)
// and the frame queue's set-up, release and index reset (0x39FB90-0x39FFFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_STAMPS(X) \
  X(0x39FB90, 0x39FCE8)             \
  X(0x39FCE8, 0x39FDF8)             \
  X(0x39FDF8, 0x39FFA0)             \
  X(0x39FFA0, 0x39FFF0)             \
  X(0x39FFF0, 0x39FFF8)             \
  X(0x39FFF8, 0x3A0000)
