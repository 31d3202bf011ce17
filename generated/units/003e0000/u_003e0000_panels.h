#pragma once
// Unit 0x3E0000: the swinging panel (0x3E28A8-0x3E2A07): two translucent
// four-vertex strips through the panel's eight points, turned about y while
// the overlay counter is below 16, placed by the panel matrix and projected.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_PANELS(X) X(0x3E28A8, 0x3E2A08)
