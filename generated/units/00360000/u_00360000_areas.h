#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the blended table record and the work-area pool with its
// seven area words (0x363618-0x3639EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_AREAS(X) \
  X(0x363618, 0x363628)            \
  X(0x363628, 0x363630)            \
  X(0x363630, 0x3637B0)            \
  X(0x3637B0, 0x3637D0)            \
  X(0x3637D0, 0x363888)            \
  X(0x363888, 0x3638F0)            \
  X(0x3638F0, 0x3639B8)            \
  X(0x3639B8, 0x3639C0)            \
  X(0x3639C0, 0x3639C8)            \
  X(0x3639C8, 0x3639D0)            \
  X(0x3639D0, 0x3639D8)            \
  X(0x3639D8, 0x3639E0)            \
  X(0x3639E0, 0x3639E8)            \
  X(0x3639E8, 0x3639F0)
