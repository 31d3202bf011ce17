#pragma once
// Unit 0x3A0000: the effect spawners at a source object (0x3A2758-0x3A2FB7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_SOURCES(X) \
  X(0x3A2758, 0x3A2BC0)              \
  X(0x3A2BC0, 0x3A2E20)              \
  X(0x3A2E20, 0x3A2FB8)
