#pragma once
// Unit 0x3D4000: forty pool objects from the four templates, the Hermite
// table of the animated objects and their five channels (0x3D6BC0-0x3D6FD7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_POOL(X) \
  X(0x3D6BC0, 0x3D6FD8)
// The object pointers at 0x444CD8, the nodes at 0x444D78, the difference
// rows at 0x444DC8 (0x50 bytes apart), the node copy at 0x445408. Included
// by u_003d4000.cpp inside the unit.
