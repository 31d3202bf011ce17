#pragma once
// Unit 0x370000: the separation and saved positions of object slots 0 and 1
// (0x371400-0x371B17).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_SEPARATION(X) \
  X(0x371400, 0x371458)                 \
  X(0x371458, 0x371A48)                 \
  X(0x371A48, 0x371B18)
