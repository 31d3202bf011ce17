#pragma once
// Unit 0x364000: the fixed-point angle routines, angle_of_ratio, atan2_fixed
// and atan2_scaled (0x3660B8-0x36637F) and sincos_scale (0x366BD0-0x366C17).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_ANGLES(X) \
  X(0x3660B8, 0x366108)             \
  X(0x366108, 0x3662D8)             \
  X(0x3662D8, 0x366380)
#define ROUTINES_00364000_SINCOS(X) X(0x366BD0, 0x366C18)
