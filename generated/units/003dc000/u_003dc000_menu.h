#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3DC000: the scrolling list panel (0x3DC9C8-0x3DD097): the header with
// its title and icon, the cursor input, the scroll damping, the rows and the
// scroll bar, closed by the textured frame.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_MENU(X) X(0x3DC9C8, 0x3DD098)
