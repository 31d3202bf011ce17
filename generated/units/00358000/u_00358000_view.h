#pragma once
// Unit 0x358000: the view matrix builder, the view angles from two points
// and the two entries that set the global view (0x35B4B0-0x35B8B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_VIEW(X) \
  X(0x35B4B0, 0x35B690)           \
  X(0x35B690, 0x35B760)           \
  X(0x35B760, 0x35B7A8)           \
  X(0x35B7A8, 0x35B858)           \
  X(0x35B858, 0x35B8B8)
