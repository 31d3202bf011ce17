#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E0000: the readout panels' small drawers (0x3E2E50-0x3E3177): the
// mode captions with the bar strip under them, and the digit row.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_CAPTIONS(X) X(0x3E2E50, 0x3E3078) X(0x3E3078, 0x3E3178)
