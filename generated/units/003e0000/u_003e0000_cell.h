#pragma once
// Unit 0x3E0000: the local coordinates of a point in a hexahedral cell
// (0x3E08D8-0x3E132F), the in-place coordinates of an element array
// (0x3E1330-0x3E13C7) and the box corner table (0x3E13C8-0x3E1437).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_CELL(X) X(0x3E08D8, 0x3E1330) X(0x3E1330, 0x3E13C8) X(0x3E13C8, 0x3E1438)
