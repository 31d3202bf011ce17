#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the small control routines (0x38C048-0x38C1E7): one step of
// the view sequence, the reset of the control block and the kind test of
// the two fixed actor records. Start and end (first address past) of each
// routine, in address order.
#define ROUTINES_0038C000_CONTROL(X) \
  X(0x38C048, 0x38C0F0)              \
  X(0x38C0F0, 0x38C188)              \
  X(0x38C188, 0x38C1E8)
