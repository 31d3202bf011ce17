#pragma once
// Unit 0x3D4000: the box with a sheared top, the Hermite angle with its slot
// matrix, and the copy of a second-table slot (0x3D7AB0-0x3D7DA7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_HERMITE(X) \
  X(0x3D7AB0, 0x3D7C38)              \
  X(0x3D7C38, 0x3D7D90)              \
  X(0x3D7D90, 0x3D7DA8)
// The corner block at 0x4455A0, the size table at 0x445620, the second
// matrix slot table at 0x445460 + 0x40 n. Included by u_003d4000.cpp inside
// the unit.
