#pragma once
// Unit 0x388000: the timer reset with its side command, the script runner,
// the callback store, the script jump (0x38A5F8-0x38A76B), the slot chooser,
// the pending-descriptor handler (0x38A780-0x38ABE7), the slot
// claim of R+0xF7, the countdown and the list count (0x38ABE8-0x38ACFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_ACTIONS(X) \
  X(0x38A5F8, 0x38A630)              \
  X(0x38A690, 0x38A748)              \
  X(0x38A748, 0x38A760)              \
  X(0x38A760, 0x38A76C)              \
  X(0x38A780, 0x38A928)              \
  X(0x38A928, 0x38ABE8)              \
  X(0x38ABE8, 0x38AC40)              \
  X(0x38AC40, 0x38ACA8)              \
  X(0x38ACA8, 0x38AD00)
// The record minimum update, the four small tests (0x38ADF8-0x38AFBF).
#define ROUTINES_00388000_ACTIONS_LATE(X) \
  X(0x38ADF8, 0x38AEA0)                   \
  X(0x38AEA0, 0x38AEB0)                   \
  X(0x38AEB0, 0x38AED0)                   \
  X(0x38AED0, 0x38AF28)                   \
  X(0x38AF28, 0x38AFC0)
