#pragma once
// Unit 0x364000: the history's byte field +0x32, the live pair list, the
// parity test of the current index (0x365AC0-0x365D0F) and the three
// setters of history variables (0x366090-0x3660B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_PAIRS(X) \
  X(0x365AC0, 0x365BB0)            \
  X(0x365BB0, 0x365C30)            \
  X(0x365C30, 0x365C80)            \
  X(0x365C80, 0x365D00)            \
  X(0x365D00, 0x365D10)
// After the page restore (0x365D10-0x36608F).
#define ROUTINES_00364000_PAIRS_B(X) \
  X(0x366090, 0x366098)            \
  X(0x366098, 0x3660A8)            \
  X(0x3660A8, 0x3660B8)
