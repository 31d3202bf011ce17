#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x40C000: soft single precision, its conversions and widening, 0x40E100-0x40ECDF.
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the entries, the loop costs (7, 7 and 9 in the addition
// core, 8 in the multiply's normalising loop, 8 or 5 a round in the divide
// with the first round 1 less, 7 in the integer conversion), the unpack and
// pack path costs and the NaN record at 0x1FCDEE0 are stated; the
// instructions that give those costs are placed (nops included), and with
// them every other charge, the callees not counted:
//   guest_fadd_parts: the double core's blocks word for word, the copy of two
//   zeros in 8 unaligned doubleword moves (29), 32-bit alignment; two numbers
//   with equal exponents and signs 54, exact cancellation 57.
//   guest_fadd 22, guest_fsub 25, guest_fcmp 19, guest_fneg 14, guest_fmake
//   11, guest_float_to_double 16 (the double wrappers' blocks).
//   guest_fmul: two numbers 64 plus 8 a normalising shift (one or two shifts
//   for unpacked operands; the right-shift step at 0x40E6D0 costs 8, or 11
//   when high's bit 0 is set, and never runs for them), 4 to 6 more on a
//   rounding tie; special classes 32 (a NaN), 34 (b NaN), 35 (infinity x 0),
//   37 (0 x infinity), 40 (infinity x number, 0 x number), 42 (the same the
//   other way round).
//   guest_fdiv: two numbers 47 before the rounds (50 when the numerator is
//   shifted), 8 for the rounding and the call (12 to 14 on a tie), 4 after
//   the pack; special classes 24 (a NaN), 26 (b NaN), 37 (infinity /
//   infinity), 39 (infinity / x, 0 / 0), 41 (0 / x, x / 0), 42 (x / infinity).
//   guest_fcmp_parts by row of the class table: 7, 9, 14, 16, 16, 18, 19,
//   20, 22, 26, 30, 33, 35, 33.
//   guest_s32_to_float: 15 for 0 (to the pack) and for -2^31, otherwise 23
//   (24 when negated) plus 7 a normalising shift.
//   guest_float_to_s32: 16 zero or NaN, 19 below 1, 20 infinity, 25 a
//   number (27 negative); guest_float_to_u32: 16 zero or NaN, 17 negative,
//   19 infinity, 21 below 1, 23 from 2^32, 26 exponent 31, 27 a number.
//   The block that returns 0 (0x40EB40, 0x40EBD0) is also entered by a
//   backward branch for a negative sign in guest_float_to_u32.
// Words never reached: 0x40E428-0x40E464, 0x40E4C0-0x40E4D4, 0x40E594,
// 0x40E688-0x40E6CC, 0x40E6FC-0x40E708, 0x40E78C, 0x40E884, 0x40E928-0x40E934,
// 0x40E9A4, 0x40E9C0-0x40E9D0, 0x40EA54, 0x40EAA0-0x40EAB8, 0x40EC1C,
// 0x40EC30-0x40EC34, 0x40EC9C.
#define ROUTINES_0040C000_SINGLE(X)                             \
  X(0x40E100, 0x40E210) /* guest_fpack */                       \
  X(0x40E210, 0x40E2A0) /* guest_funpack */                     \
  X(0x40E2A0, 0x40E4D8) /* guest_fadd_parts */                  \
  X(0x40E4D8, 0x40E530) /* guest_fadd */                        \
  X(0x40E530, 0x40E598) /* guest_fsub */                        \
  X(0x40E598, 0x40E790) /* guest_fmul */                        \
  X(0x40E790, 0x40E8F0) /* guest_fdiv */                        \
  X(0x40E8F0, 0x40EA08) /* guest_fcmp_parts */                  \
  X(0x40EA08, 0x40EA58) /* guest_fcmp */                        \
  X(0x40EA58, 0x40EB10) /* guest_s32_to_float */                \
  X(0x40EB10, 0x40EBA0) /* guest_float_to_s32 */                \
  X(0x40EBA0, 0x40EC38) /* guest_float_to_u32 */                \
  X(0x40EC38, 0x40EC70) /* guest_fneg */                        \
  X(0x40EC70, 0x40ECA0) /* guest_fmake */                       \
  X(0x40ECA0, 0x40ECE0) /* guest_float_to_double */
