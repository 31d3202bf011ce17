#pragma once
// Unit 0x370000: the edge of a catalog flag bit, the clamp and the overshoot
// (0x370E20-0x370F27), the dispatch on +0xD5 and the mask of active slots
// (0x371258-0x37132F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_CLAMPS(X) \
  X(0x370E20, 0x370E98)             \
  X(0x370E98, 0x370ED0)             \
  X(0x370ED0, 0x370F28)
#define ROUTINES_00370000_FLAGS(X) \
  X(0x371258, 0x3712C0)            \
  X(0x3712C0, 0x371330)
