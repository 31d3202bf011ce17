#pragma once
// Unit 0x3F4000: the second half of the disc client library (0x3F4000-0x3F5D57).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DISC(X)
