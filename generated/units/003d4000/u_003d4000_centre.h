#pragma once
// Unit 0x3D4000: the centre point and the scene-object hand-over, and the
// leaf that clears the first word of an object's private block
// (0x3D6FD8-0x3D7377).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_CENTRE(X) \
  X(0x3D6FD8, 0x3D7368)             \
  X(0x3D7368, 0x3D7378)
// The centre point is two floats at 0x444CD0 (x) and 0x444CD4 (-z), the
// forty object pointers at 0x444CD8. Included by u_003d4000.cpp inside the unit.
