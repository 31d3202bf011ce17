#pragma once
// Unit 0x354000: the model banks, their slots and the slot getters
// (0x356E38-0x35729F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_BANKS(X) \
  X(0x356E38, 0x356E50)            \
  X(0x356E50, 0x356EE8)            \
  X(0x356EE8, 0x356F48)            \
  X(0x356F48, 0x356F68)            \
  X(0x356F68, 0x357028)            \
  X(0x357028, 0x357160)            \
  X(0x357160, 0x357230)            \
  X(0x357230, 0x357258)            \
  X(0x357258, 0x3572A0)
