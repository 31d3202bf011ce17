#pragma once
// Unit 0x40C000: 64-bit multiply, quotients and remainders, 0x40C000-0x40D407 (the last block of the signed division at 0x40C000-0x40C074 included).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0040C000_INT64(X)                               \
  X(0x40C000, 0x40C078) /* guest_sdiv64's final block */         \
  X(0x40C230, 0x40C898) /* guest_smod64 */                       \
  X(0x40C898, 0x40C8F8) /* guest_mul64 */                        \
  X(0x40C8F8, 0x40CEC8) /* guest_udiv64 */                       \
  X(0x40CEC8, 0x40D408) /* guest_umod64 */
