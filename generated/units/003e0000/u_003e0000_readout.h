#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E0000: the overlay's readout panel by display mode (0x3E3178-0x3E38EF):
// texts, digit rows and glyphs in modes 0, 1 and 3, the captions, lattice,
// texts and swinging panels of mode 2.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_READOUT(X) X(0x3E3178, 0x3E38F0)
