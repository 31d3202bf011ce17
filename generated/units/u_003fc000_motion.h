#pragma once
// Unit 0x3FC000: the decoding routines at the unit's start, 0x3FC000-0x3FC2F7.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003FC000_MOTION_LOW(X)
