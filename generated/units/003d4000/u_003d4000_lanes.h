#pragma once
// Unit 0x3D4000: the forty objects dealt into ten lanes (0x3D5B58-0x3D5E7F),
// the lanes run in a window with the object-list walk (0x3D5E80-0x3D6207)
// and the reset of an object's state with a random angle (0x3D6208-0x3D629F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_LANES(X) \
  X(0x3D5B58, 0x3D5E80)            \
  X(0x3D5E80, 0x3D6208)            \
  X(0x3D6208, 0x3D62A0)
// Lane records: ten of 0x5C bytes at 0x444CD0 (+0x00 signed half count,
// +0x04 position, +0x08 speed, +0x0C twenty member words), then the forty
// object pointers at 0x445068. An object's state block S (+0x28) and motion
// block M (+0x30) are those of the state machine at 0x3D62A0. Included by u_003d4000.cpp inside the unit.
