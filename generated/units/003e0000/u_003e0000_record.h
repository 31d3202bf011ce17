#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E0000: the state set-up of the overlay record at 0x1FC4A40
// (0x3E1B40-0x3E1C67): state 0 with a random position, state 2, and state 3
// with three random angles and four message texts.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_RECORD(X) X(0x3E1B40, 0x3E1BB0) X(0x3E1BB0, 0x3E1BC8) X(0x3E1BC8, 0x3E1C68)
