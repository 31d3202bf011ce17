#pragma once
// Unit 0x3A0000: the mode-dependent effect spawners and their task routines
// (0x3A2298-0x3A2757).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_SPAWNERS(X) \
  X(0x3A2298, 0x3A23E0)                 \
  X(0x3A23E0, 0x3A2470)                 \
  X(0x3A2470, 0x3A25C0)                 \
  X(0x3A25C0, 0x3A2758)
