#pragma once
// Unit 0x36C000: the reset and the readers of the sequencer state gp-0x7268
// (0x36E138-0x36E197).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_STATE(X) \
  X(0x36E138, 0x36E158)            \
  X(0x36E158, 0x36E160)            \
  X(0x36E160, 0x36E178)            \
  X(0x36E178, 0x36E198)
