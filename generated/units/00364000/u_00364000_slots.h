#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x364000: the kind tables of the slot records (0x366380-0x3665DF) and
// the slot word getters and clears (0x367250-0x36744F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_KINDS(X) \
  X(0x366380, 0x3663BC)            \
  X(0x366460, 0x3664E0)            \
  X(0x3664E0, 0x366518)            \
  X(0x366518, 0x366540)            \
  X(0x366540, 0x366568)            \
  X(0x366568, 0x366590)            \
  X(0x366590, 0x3665B8)            \
  X(0x3665B8, 0x3665E0)
#define ROUTINES_00364000_SLOT_WORDS(X) \
  X(0x367250, 0x367270)                 \
  X(0x367270, 0x367290)                 \
  X(0x367290, 0x3672B0)                 \
  X(0x3672B0, 0x3672D0)                 \
  X(0x3672D0, 0x3672F0)                 \
  X(0x3672F0, 0x367310)                 \
  X(0x367310, 0x367330)                 \
  X(0x367330, 0x367350)                 \
  X(0x367350, 0x367370)                 \
  X(0x367370, 0x367390)                 \
  X(0x367390, 0x3673B0)                 \
  X(0x3673B0, 0x3673F8)                 \
  X(0x3673F8, 0x367450)
