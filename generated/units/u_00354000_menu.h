#pragma once
// Unit 0x354000: the entry and the preparation of the two-column selection
// menu (0x355D20-0x355D8F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_MENU(X) \
  X(0x355D20, 0x355D30)           \
  X(0x355D30, 0x355D90)
