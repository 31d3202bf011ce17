#pragma once
// Unit 0x384000: the type test over R's entry list, the timer resets with a
// command value and the claim-and-pick gate (0x386388-0x38659F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_GATES(X) \
  X(0x386388, 0x386428)            \
  X(0x386428, 0x386470)            \
  X(0x386470, 0x3864E8)            \
  X(0x3864E8, 0x3865A0)
