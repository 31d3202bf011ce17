#pragma once
// Unit 0x3D0000: the end of the shaded box that runs on from 0x3CFE38
// (0x3D0000-0x3D01BF): the divisions of H, the corners, the three strips and
// the return.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_BOX(X)                      \
  X(0x3D0000, 0x3D01C0) /* shaded box, second part */
