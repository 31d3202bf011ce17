#pragma once
// Unit 0x404000: the square root, arc cosine and arc sine wrappers and the arc tangent, remainder and logarithm wrappers (0x407818-0x407ED7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_MATH(X)                  \
  X(0x407818, 0x407928) /* guest_sqrt */          \
  X(0x407928, 0x407A28) /* guest_acosf */         \
  X(0x407A28, 0x407B28) /* guest_asinf */         \
  X(0x407B28, 0x407C50) /* guest_atan2f */        \
  X(0x407C50, 0x407D90) /* guest_fmodf */         \
  X(0x407D90, 0x407ED8) /* guest_logf */
