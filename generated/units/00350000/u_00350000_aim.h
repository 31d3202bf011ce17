#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the aiming state's reset, the other group's figure record
// and the four-joint aiming (0x351E10-0x352ED7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_AIM(X) \
  X(0x351E10, 0x351E78)          \
  X(0x351E78, 0x351E98)          \
  X(0x351E98, 0x352ED8)
