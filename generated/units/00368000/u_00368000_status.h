#pragma once
// Unit 0x368000: the status blocks at ObjectRecord +0x4C0 to +0x4FB
// (0x36BC50-0x36BE07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_STATUS(X) \
  X(0x36BC50, 0x36BC98)             \
  X(0x36BC98, 0x36BCD0)             \
  X(0x36BCD0, 0x36BD50)             \
  X(0x36BD50, 0x36BD98)             \
  X(0x36BD98, 0x36BDA0)             \
  X(0x36BDA0, 0x36BDD0)             \
  X(0x36BDD0, 0x36BE08)
