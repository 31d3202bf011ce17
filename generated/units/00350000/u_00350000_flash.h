#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the light flash and the light requests (0x353178-0x3533E7,
// 0x353658-0x353667).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_FLASH(X) \
  X(0x353178, 0x3531F0)            \
  X(0x3531F0, 0x353278)            \
  X(0x353278, 0x353280)            \
  X(0x353280, 0x3532A0)            \
  X(0x3532A0, 0x3532F0)            \
  X(0x3532F0, 0x3533E8)
#define ROUTINES_00350000_FLASH_RESET(X) X(0x353658, 0x353668)
