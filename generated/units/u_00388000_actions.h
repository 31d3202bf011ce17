#pragma once
// Unit 0x388000: the timer reset with its side command, the script runner,
// the callback store, the script jump (0x38A5F8-0x38A76B) and the list
// count (0x38ACA8-0x38ACFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_ACTIONS(X) \
  X(0x38A5F8, 0x38A630)              \
  X(0x38A690, 0x38A748)              \
  X(0x38A748, 0x38A760)              \
  X(0x38A760, 0x38A76C)              \
  X(0x38ACA8, 0x38AD00)
