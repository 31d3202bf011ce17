#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: the state word's setters and predicates (0x35A4F0-0x35A69F),
// kind8_in_state_7 (0x35B488-0x35B4AF) and the comparison flags
// (0x35B9A8-0x35BA17).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_STATE_WORD(X) \
  X(0x35A4F0, 0x35A510)                 \
  X(0x35A518, 0x35A520)                 \
  X(0x35A520, 0x35A530)                 \
  X(0x35A530, 0x35A558)                 \
  X(0x35A558, 0x35A568)                 \
  X(0x35A568, 0x35A578)                 \
  X(0x35A578, 0x35A588)                 \
  X(0x35A588, 0x35A598)                 \
  X(0x35A5A8, 0x35A5D0)                 \
  X(0x35A5D0, 0x35A648)                 \
  X(0x35A648, 0x35A670)                 \
  X(0x35A670, 0x35A6A0)
#define ROUTINES_00358000_KIND8(X) X(0x35B488, 0x35B4B0)
#define ROUTINES_00358000_COMPARE_FLAGS(X) \
  X(0x35B9A8, 0x35B9E8)                    \
  X(0x35B9E8, 0x35BA00)                    \
  X(0x35BA00, 0x35BA18)
