#pragma once
// Unit 0x3C0000: the share readout and the overlay draw state
// (0x3C2D48-0x3C2F3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_SHARE(X)
