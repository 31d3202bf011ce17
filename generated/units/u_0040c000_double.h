#pragma once
// Unit 0x40C000: soft double arithmetic, compares and conversions, 0x40D408-0x40E0FF.
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the entries, the cost of every unpack and pack path, the
// wrappers' block costs, the special cases and loops of the addition core and
// its path for equal exponents and signs are stated; the instructions that
// give those costs (nops included) are placed, and with them the core's
// other number paths:
//   alignment set-up 7 (8 when b's exponent is the larger), size test 3,
//   64 or more apart 4 then straight to the second loop's set-up, first loop
//   test 2 a pass, second loop set-up 7, sign test 2, equal signs 4,
//   opposite signs 2 + 1 when a is negative, 2 + 3 when the difference is
//   negative, 5, then the normalising test 4 (loop 5 + 4), final block 5,
//   carry 6, return 2.
// Words never reached: 0x40D5D4, 0x40D758-0x40D79C, 0x40D7F8-0x40D814,
// 0x40D8D4.
#define ROUTINES_0040C000_DOUBLE(X)                          \
  X(0x40D408, 0x40D538) /* guest_dpack */                    \
  X(0x40D538, 0x40D5D8) /* guest_dunpack */                  \
  X(0x40D5D8, 0x40D818) /* guest_dadd_parts */               \
  X(0x40D818, 0x40D870) /* guest_dadd */                     \
  X(0x40D870, 0x40D8D8) /* guest_dsub */                     \
  X(0x40E078, 0x40E0A4) /* guest_dmake */
