#pragma once
// Unit 0x39C000: the movie's vertical-blank display handler
// (0x39E268-0x39E46F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_VBLANK(X) X(0x39E268, 0x39E470)
