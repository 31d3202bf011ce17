#pragma once
// Unit 0x40C000: library state, random numbers, memory and byte-string routines, 0x40ECE0-0x40FFFF.
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the entries, loop costs, whole-routine costs of the three
// state routines and the registers named by the routine descriptions are
// stated; the instructions outside the loops, and so the charge of each
// straight-line block, are placed. Charges outside the loops:
//   guest_memcpy  head 4, alignment test 4, 1 into the 32-byte loop, 3 before
//                 the 8-byte loop and 1 after it, byte set-up 4, return 2
//   guest_memset  head 4, alignment 2, pattern 6, 3 into the 32-byte loop and
//                 2 after it, the 8-byte and byte loops' last tests 3 and 2,
//                 return 2
//   guest_strcat  frame and test 7, patterns 7, first quadword 11 (then 2),
//                 first doubleword 8 (then 1), loop exits 2 and 1, the zero
//                 byte 4, the call 2, return 5
//   guest_strcmp  here: test 4, then 2 (unaligned) or 5 (aligned)
#define ROUTINES_0040C000_LIB(X)                                          \
  X(0x40ECE0, 0x40ECEC) /* guest_lib_state */                             \
  X(0x40F9B0, 0x40FA60) /* guest_memcpy */                                \
  X(0x40FA60, 0x40FB20) /* guest_memset */                                \
  X(0x40FBC0, 0x40FBD0) /* guest_srand */                                 \
  X(0x40FBD0, 0x40FC00) /* guest_rand */                                  \
  X(0x40FEA8, 0x40FFD4) /* guest_strcat */                                \
  X(0x40FFD4, 0x410000) /* guest_strcmp, continued in unit 0x410000 */
