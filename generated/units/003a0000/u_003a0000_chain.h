#pragma once
// Unit 0x3A0000: the screen-space point chain through the screen centre
// (0x3A1BC8-0x3A2297).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_CHAIN(X) \
  X(0x3A1BC8, 0x3A1C78)              \
  X(0x3A1C78, 0x3A2298)
