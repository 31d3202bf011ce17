#pragma once
// Unit 0x34C000: the group vector update (0x34E018-0x34E12F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_GROUPS(X) X(0x34E018, 0x34E130)
