#pragma once
// Unit 0x350000: the aiming state's reset and the other group's figure
// record (0x351E10-0x351E97).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_AIM(X) \
  X(0x351E10, 0x351E78)          \
  X(0x351E78, 0x351E98)
