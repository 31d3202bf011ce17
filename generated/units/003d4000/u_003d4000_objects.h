#pragma once
// Unit 0x3D4000: the object routines reached through the game's function
// pointers, the slot copy that unit 0x3D8000 calls, and the object-list walk
// that weighs near objects for the queue (0x3D52B0-0x3D5797).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_OBJECTS(X) \
  X(0x3D52B0, 0x3D54F8)              \
  X(0x3D54F8, 0x3D5538)              \
  X(0x3D5538, 0x3D5620)              \
  X(0x3D5620, 0x3D5630)              \
  X(0x3D5630, 0x3D5640)              \
  X(0x3D5640, 0x3D56D8)              \
  X(0x3D56D8, 0x3D56F0)              \
  X(0x3D56F0, 0x3D5798)
// Matrix slot n is the 64 bytes at 0x444CD0 + 0x40 n; its first word is also
// the countdown 0x3D56F0 sets. Included by u_003d4000.cpp inside the unit.
