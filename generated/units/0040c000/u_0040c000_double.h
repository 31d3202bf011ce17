#pragma once
#include "generated/helpers/twin_mark.h"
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
//
// Placed in the multiply, divide, compare and conversions (their entries,
// loop costs and path costs are stated; the instructions giving them are
// placed):
//   guest_dmul: the classes are tested at 0x40D924-0x40D998 with the
//   fraction loads and halves in the delay slots; the rounding block costs
//   13 on every tie. guest_ddiv: 14 on every tie. guest_dcmp_parts: a
//   smaller exponent falls into the block at 0x40DDCC; b zero, a larger
//   exponent and a larger or smaller fraction branch back to 0x40DD30,
//   0x40DDA0 and 0x40DDCC; besides v1, a0, a2 and a3 it uses t0-t3.
//   Executed nops: guest_dmul 0x40DAEC, 0x40DB30 (0x40DAC8-0x40DACC only
//   after a right shift), guest_ddiv 0x40DC24, 0x40DCC0, 0x40DCCC,
//   guest_dcmp_parts 0x40DD14, 0x40DD54, 0x40DD60, 0x40DD9C, 0x40DDE4-
//   0x40DDE8, 0x40DDF0, 0x40DDFC, guest_s32_to_double 0x40DEC0, 0x40DECC,
//   0x40DEE8, guest_double_to_s32 0x40DF8C, guest_double_to_u32 0x40DFF8.
// Words never reached: 0x40DC74-0x40DC7C, 0x40DD74-0x40DD84, 0x40DE4C,
// 0x40DF9C, 0x40E030-0x40E03C, 0x40E0FC.
#define ROUTINES_0040C000_DOUBLE(X)                 \
  X(0x40D408, 0x40D538) /* guest_dpack */           \
  X(0x40D538, 0x40D5D8) /* guest_dunpack */         \
  X(0x40D5D8, 0x40D818) /* guest_dadd_parts */      \
  X(0x40D818, 0x40D870) /* guest_dadd */            \
  X(0x40D870, 0x40D8D8) /* guest_dsub */            \
  X(0x40D8D8, 0x40DB80) /* guest_dmul */            \
  X(0x40DB80, 0x40DCE8) /* guest_ddiv */            \
  X(0x40DCE8, 0x40DE00) /* guest_dcmp_parts */      \
  X(0x40DE00, 0x40DE50) /* guest_dcmp */            \
  X(0x40DE50, 0x40DF08) /* guest_s32_to_double */   \
  X(0x40DF08, 0x40DFA0) /* guest_double_to_s32 */   \
  X(0x40DFA0, 0x40E040) /* guest_double_to_u32 */   \
  X(0x40E040, 0x40E078) /* guest_dneg */            \
  X(0x40E078, 0x40E0A4) /* guest_dmake */           \
  X(0x40E0A8, 0x40E100) /* guest_double_to_float */
