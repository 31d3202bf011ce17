#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the GS image block chains, their relocation, reference tags,
// upload and span (0x354120-0x3543EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_CHAINS(X) \
  X(0x354120, 0x354290)             \
  X(0x354290, 0x3542E8)             \
  X(0x3542E8, 0x354368)             \
  X(0x354368, 0x3543F0)
