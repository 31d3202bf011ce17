#pragma once
// Unit 0x358000: the input maps' slot selection, build and reset
// (0x358100-0x3582B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_INPUT_MAPS(X) \
  X(0x358100, 0x358180)                 \
  X(0x358180, 0x358258)                 \
  X(0x358258, 0x3582B8)
