#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F8000: sequence header, frame stores, matrix upload, sequence-extension parsers, messages and the IPU state handlers, 0x3F9CA8-0x3FA55F.
// Start and end (first address past) of each routine, in address order.
// Every entry is stated; each call sits 8 bytes before its return point, and
// the other branch sites and labels (and so the block charges) are placed.
// The sequence header ends in a jump to the frame-store set-up at 0x3F9E00,
// which has no entry of its own: both are one host routine.
#define ROUTINES_003F8000_SEQUENCE(X)                                       \
  X(0x3F9CA8, 0x3FA120) /* sequence header, then the frame stores */       \
  X(0x3FA150, 0x3FA238) /* frame-store data addresses */                    \
  X(0x3FA238, 0x3FA2F8) /* quantiser matrix upload */                       \
  X(0x3FA2F8, 0x3FA460) /* sequence extension */                            \
  X(0x3FA460, 0x3FA500) /* sequence display extension */                    \
  X(0x3FA500, 0x3FA510) /* message 0x5F3A38 */                              \
  X(0x3FA510, 0x3FA520) /* message 0x5F3A68 */                              \
  X(0x3FA520, 0x3FA530) /* message 0x5F3A80 */                              \
  X(0x3FA530, 0x3FA540) /* message 0x5F3AB8 */                              \
  X(0x3FA540, 0x3FA550) /* event 2: save the IPU state */                   \
  X(0x3FA550, 0x3FA560) /* event 3: restore the IPU state */
