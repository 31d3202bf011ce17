#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x388000: the end of the selection over list C begun at 0x387DA8 in
// unit 0x384000 (0x388000-0x38816F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_SELECT(X) X(0x388000, 0x388170)
