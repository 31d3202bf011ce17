#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the settings record, its field access and the two flag
// pairs (0x3790D8-0x3796B7). Start and end (first address past) of each
// routine, in address order.
#define ROUTINES_00378000_SETTINGS(X) \
  X(0x3790D8, 0x379338)               \
  X(0x379338, 0x3793C0)               \
  X(0x3793C0, 0x379468)               \
  X(0x379468, 0x3794A0)               \
  X(0x3794A0, 0x3794D8)               \
  X(0x3794D8, 0x3795B8)               \
  X(0x3795B8, 0x3795D8)               \
  X(0x3795D8, 0x379600)               \
  X(0x379600, 0x379628)               \
  X(0x379628, 0x379638)               \
  X(0x379638, 0x379648)               \
  X(0x379648, 0x379658)               \
  X(0x379658, 0x379670)               \
  X(0x379670, 0x379688)               \
  X(0x379688, 0x3796A0)               \
  X(0x3796A0, 0x3796B8)
