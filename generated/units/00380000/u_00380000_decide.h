#pragma once
// Unit 0x380000: the decision step and its item codes (0x380F38-0x3814C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00380000_DECIDE(X) \
  X(0x380F38, 0x3811E8)             \
  X(0x3811E8, 0x381278)             \
  X(0x381278, 0x381408)             \
  X(0x381408, 0x381418)             \
  X(0x381418, 0x3814C8)
