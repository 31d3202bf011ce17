#pragma once
// Unit 0x348000: the head of the ellipsoid push-out (0x34BDD8-0x34BFFF; its
// end is in unit 0x34C000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00348000_PUSHOUT(X) X(0x34BDD8, 0x34C000)
