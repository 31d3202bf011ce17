#pragma once
// Unit 0x3F8000: the end of the GIF packet send begun in unit 0x3F4000
// (0x3F8000-0x3F8087).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_GIF(X) X(0x3F8000, 0x3F8088)
