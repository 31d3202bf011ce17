#pragma once
// Unit 0x368000: the start values of a new catalog record
// (0x36A2D0-0x36A427).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_START(X) \
  X(0x36A2D0, 0x36A330)            \
  X(0x36A330, 0x36A428)
