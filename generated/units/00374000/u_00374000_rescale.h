#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the request on a selector value and the rescale of the
// slots playing the id of code 0x323 or 0x324 (0x375868-0x375AA7).
// Start and end (first address past) of each routine, in address order.
// The rescale for 0x323 (0x3758F0) jumps into the body shared with the one
// for 0x324 at 0x375970, which has no entry: both rescales are one function.
#define ROUTINES_00374000_RESCALE(X) \
  X(0x375868, 0x3758F0)              \
  X(0x3758F0, 0x375AA8)
