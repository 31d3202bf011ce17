#pragma once
// Unit 0x3FC000: the last two prediction kernels and the macroblock stores,
// 0x3FC000-0x3FC2F7.
// Start and end (first address past) of each routine, in address order.
#include "generated/units/003f8000/u_003f8000_motion.h"

#define ROUTINES_003FC000_MOTION_LOW(X)                              \
  X(0x3FC000, 0x3FC128) /* luma, both halves, average */             \
  X(0x3FC128, 0x3FC240) /* chroma, both halves, average */           \
  X(0x3FC240, 0x3FC2A0) /* store prediction + residual */            \
  X(0x3FC2A0, 0x3FC2F8) /* store one buffer, clamped */
