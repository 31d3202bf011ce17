#pragma once
// Unit 0x34C000: the descriptor end mark and the descriptor synchronisation
// of a figure's float joints (0x34E130-0x34E5A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_DESCS(X) \
  X(0x34E130, 0x34E148)            \
  X(0x34E148, 0x34E5A8)
