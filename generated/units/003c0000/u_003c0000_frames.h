#pragma once
// Unit 0x3C0000: the nine-piece frame and its mirror image (0x3C3370-0x3C3947).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_FRAMES(X)
