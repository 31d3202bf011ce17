#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the per-state companion of the sequencer and its six helpers
// (0x36EA80-0x36F3C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_COMPANION(X) \
  X(0x36EA80, 0x36EC50)                \
  X(0x36EC50, 0x36EDE0)                \
  X(0x36EDE0, 0x36EEE0)                \
  X(0x36EEE0, 0x36EF58)                \
  X(0x36EF58, 0x36F010)                \
  X(0x36F010, 0x36F0D8)                \
  X(0x36F0D8, 0x36F3C8)
