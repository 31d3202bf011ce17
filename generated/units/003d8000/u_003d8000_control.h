#pragma once
// Unit 0x3D8000: the control of the two record sets through the flag word at
// gp-0x6938: the step counter, the clear and the set-up, the fill, the
// processing pass and the two consuming calls (0x3DB2A8-0x3DB807).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_CONTROL(X) \
  X(0x3DB2A8, 0x3DB340)              \
  X(0x3DB340, 0x3DB368)              \
  X(0x3DB368, 0x3DB578)              \
  X(0x3DB578, 0x3DB690)              \
  X(0x3DB690, 0x3DB698)              \
  X(0x3DB698, 0x3DB758)              \
  X(0x3DB758, 0x3DB7B0)              \
  X(0x3DB7B0, 0x3DB808)
// F: bit 0 set up, bits 1 and 2 filled, 3 and 4 processed, 5 and 6
// requested. Included by u_003d8000.cpp inside the unit.
