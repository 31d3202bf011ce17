#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x408000: the square root, arc cosine and arc sine cores (0x4083E0-0x408EB7); the math error hook and rint (0x40B0A8-0x40B2CF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00408000_MATH_CORES(X) \
  X(0x4083E0, 0x4086E8) /* guest_sqrt_core */ \
  X(0x4086E8, 0x408B18) /* guest_acosf_core */ \
  X(0x408B18, 0x408EB8) /* guest_asinf_core */
#define ROUTINES_00408000_MATH_TAIL(X) \
  X(0x40B0A8, 0x40B0D0) /* guest_math_error_hook */ \
  X(0x40B0D0, 0x40B2D0) /* guest_rint */
