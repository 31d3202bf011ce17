#pragma once
// Unit 0x3CC000: the head of the shaded box (0x3CFE38-0x3CFFFF): the frame,
// the arguments and the colours; the box goes on at 0x3D0000 in the next
// unit.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_BOX(X)                      \
  X(0x3CFE38, 0x3D0000) /* shaded box, first part */
