#pragma once
// Unit 0x3FC000: the memory bit reader over a ring buffer (0x3FF728-0x3FF927).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003FC000_READER(X) \
  X(0x3FF728, 0x3FF760)             \
  X(0x3FF760, 0x3FF780)             \
  X(0x3FF780, 0x3FF808)             \
  X(0x3FF808, 0x3FF858)             \
  X(0x3FF858, 0x3FF8A0)             \
  X(0x3FF8A0, 0x3FF8F8)             \
  X(0x3FF8F8, 0x3FF928)
