#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the group choice that turns a (side, kind, group, index)
// choice into a request, and the per-record request pass over a record's
// item list (0x375AA8-0x3760DF). Start and end (first address past) of each
// routine, in address order.
#define ROUTINES_00374000_GROUPS(X) \
  X(0x375AA8, 0x375B60)             \
  X(0x375B60, 0x3760E0)
