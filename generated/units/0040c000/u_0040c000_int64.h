#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x40C000: 64-bit multiply, quotients and remainders, 0x40C000-0x40D407 (the last block of the signed division at 0x40C000-0x40C074 included).
// Start and end (first address past) of each routine, in address order.
//
// Placed in the conversions to and from 64 bits: guest_s64_to_double 33
// (38 with the low word's correction), nops executed at 0x40C1B4 and
// 0x40C1E8-0x40C1EC; guest_double_to_u64 16 for x < 0, otherwise 45 for a
// remainder of 0 or more and 48 for a negative one, 2 more from 2^63, in
// blocks of 2 to 8 between the calls; 0x40C194 is never reached.
#define ROUTINES_0040C000_INT64_DIV_TAIL(X) X(0x40C000, 0x40C078) /* guest_sdiv64's final block */
#define ROUTINES_0040C000_INT64(X)                               \
  X(0x40C0A8, 0x40C198) /* guest_double_to_u64 */                \
  X(0x40C198, 0x40C230) /* guest_s64_to_double */                \
  X(0x40C230, 0x40C898) /* guest_smod64 */                       \
  X(0x40C898, 0x40C8F8) /* guest_mul64 */                        \
  X(0x40C8F8, 0x40CEC8) /* guest_udiv64 */                       \
  X(0x40CEC8, 0x40D408) /* guest_umod64 */
