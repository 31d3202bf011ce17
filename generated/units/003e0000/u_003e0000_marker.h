#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E0000: the overlay's group marker (0x3E1C68-0x3E28A7): the screen
// box of up to ten objects, its centre and radius, and the marker of the
// display mode around it: rotating squares with a label (modes 0 and 1),
// broken circles (mode 2) or glyph rings with pointer triangles (mode 3).
// One guest routine; its modes share the frame and the return path.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_MARKER(X) X(0x3E1C68, 0x3E28A8)
