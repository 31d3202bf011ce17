#pragma once
// Unit 0x3EC000: the per-frame update of the ball and the ten pins and the
// draw matrices of the ball and of each active pin (0x3EED88-0x3EF1CF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003EC000_FRAME(X) \
  X(0x3EED88, 0x3EEF00)            \
  X(0x3EEF00, 0x3EF1D0)
