#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the request code's resolution to an id and the code remap
// (0x3755C8-0x375867).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00374000_RESOLVE(X) \
  X(0x3755C8, 0x3757B8)              \
  X(0x3757B8, 0x375868)
