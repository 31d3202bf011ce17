#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the latch words, the four request descriptors with their
// start-up, and the 22 request slots with their searches and setter
// (0x374520-0x374A87, less 0x3747D0-0x374807, which closes the full reset).
// Start and end (first address past) of each routine, in address order.
// 0x3745E8 has its loop at 0x374768, past the routine it calls first; the
// kit keeps one address range per routine function, so that loop is a row
// of its own, reached by the forward jump at 0x374600.
#define ROUTINES_00374000_SLOTS_HEAD(X) \
  X(0x374520, 0x374530)                 \
  X(0x374530, 0x374540)                 \
  X(0x374540, 0x374548)                 \
  X(0x374548, 0x3745E8)                 \
  X(0x3745E8, 0x374608)                 \
  X(0x374608, 0x374768)                 \
  X(0x374768, 0x374790)                 \
  X(0x374790, 0x3747A8)                 \
  X(0x3747A8, 0x3747D0)
#define ROUTINES_00374000_SLOTS_SEARCH(X) \
  X(0x374808, 0x374988)                   \
  X(0x374988, 0x3749D0)                   \
  X(0x3749D0, 0x374A18)                   \
  X(0x374A18, 0x374A60)                   \
  X(0x374A60, 0x374A88)
