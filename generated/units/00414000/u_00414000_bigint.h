#pragma once
// Unit 0x414000: big integers, bit counts, the double and big-integer bridges and the powers of ten (0x414228-0x415247).
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the ranges, entries, frames and these loop costs are
// stated: 17 a word in guest_bigint_mul_add, 7 a step in the class loop of
// guest_bigint_from_digits, 7 a zeroed word, 20 a word in each inner loop and
// 4 at the head of the outer loop and a trimmed word in guest_bigint_mul, 7 a
// step, 7 a zero word, 10 a shifted and 7 a copied word in
// guest_bigint_shift_left, 8 a word in guest_bigint_compare, 19, 13 and 7 a
// word in guest_bigint_sub, 6 a step in guest_pow10_double. The instructions
// that give them, and every other block, are placed:
//   loops that test at the head run a 3-word test block and a body block
//   that jumps back (class loops, zero loops, the trims of guest_bigint_sub);
//   the trim of guest_bigint_mul is 2 + 2 with a likely branch and derives
//   the length from the pointer; its outer loop spends 4 more on the high
//   half's test and 4 to advance; guest_bigint_compare's mismatch exit lies
//   before its loop (the backward branch to 0x414BA4);
//   guest_bigint_from_digits guards its division by 9 (bne over a BREAK at
//   0x414458); guest_pow10_double builds 10.0 in the back branch's delay slot.
// Executed nops besides the empty delay slots: 0x414470-0x41447C,
//   0x4144A0-0x4144A8, 0x41479C-0x4147BC, 0x4147DC, 0x414854-0x41485C,
//   0x414950, 0x414A5C-0x414A64, 0x414A88-0x414A90, 0x414AA8-0x414AAC,
//   0x414AE8-0x414AEC, 0x414BC4, 0x414C5C-0x414C60, 0x414C9C, 0x414D3C,
//   0x414D48, 0x415010-0x415028, 0x4151AC-0x4151B4, 0x415214.
// Words never reached: 0x4142C4-0x4142CC, 0x4142FC, 0x414410-0x414414,
//   0x41490C, 0x414994, 0x414B2C, 0x414D80-0x414E14, 0x414F34-0x414F94,
//   0x415074-0x415088, 0x415240-0x415244.
#define ROUTINES_00414000_BIGINT(X)                        \
  X(0x414228, 0x4142D0) /* guest_bigint_alloc */           \
  X(0x4142D0, 0x414300) /* guest_bigint_free */            \
  X(0x414300, 0x414418) /* guest_bigint_mul_add */         \
  X(0x414418, 0x414560) /* guest_bigint_from_digits */     \
  X(0x414560, 0x4145E8) /* guest_leading_zero_bits */      \
  X(0x4145E8, 0x4146A8) /* guest_trailing_zero_bits */     \
  X(0x4146A8, 0x4146E0) /* guest_bigint_from_int */        \
  X(0x4146E0, 0x414910) /* guest_bigint_mul */             \
  X(0x414910, 0x414A10) /* guest_bigint_mul_pow5 */        \
  X(0x414A10, 0x414B88) /* guest_bigint_shift_left */      \
  X(0x414B88, 0x414BF0) /* guest_bigint_compare */         \
  X(0x414BF0, 0x414E18) /* guest_bigint_sub */             \
  X(0x414E18, 0x414F98) /* guest_bigint_to_double */       \
  X(0x414F98, 0x415118) /* guest_double_to_bigint */       \
  X(0x415118, 0x4151D8) /* guest_bigint_ratio */           \
  X(0x4151D8, 0x415248) /* guest_pow10_double */
