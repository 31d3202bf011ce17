#pragma once
// Unit 0x388000: the decision chooser, the claim wrapper and the second
// chooser (0x389488-0x389D57).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_CHOOSE(X) \
  X(0x389488, 0x389B50)             \
  X(0x389B50, 0x389B70)             \
  X(0x389B70, 0x389D58)
