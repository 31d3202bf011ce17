#pragma once
// Unit 0x3A4000: the directed task groups and the range-tested triggers
// (0x3A6110-0x3A645F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_TRIGGERS(X) \
  X(0x3A6110, 0x3A6390)               \
  X(0x3A6390, 0x3A6440)               \
  X(0x3A6440, 0x3A6460)
