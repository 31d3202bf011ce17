#pragma once
// Unit 0x3D4000: the catch, push and wobble callback of the objects and the
// test whether a point lies near an active source record (0x3D7378-0x3D7AAF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_CATCH(X) \
  X(0x3D7378, 0x3D7A40)            \
  X(0x3D7A40, 0x3D7AB0)
// Source records: four of 0x30 bytes at 0x44B100 (+0x00 active word, +0x04
// age, +0x10 strength, +0x20 position). Included by u_003d4000.cpp inside
// the unit.
