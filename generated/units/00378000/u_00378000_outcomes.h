#pragma once
// Unit 0x378000: the outcome codes turned into a side block's state byte
// +0x12C and outcome word +0x420 (0x37AE88-0x37AF7B; the word at 0x37AF7C is
// never executed). Start and end (first address past) of each routine, in
// address order.
#define ROUTINES_00378000_OUTCOMES(X) \
  X(0x37AE88, 0x37AF30)               \
  X(0x37AF30, 0x37AF7C)
