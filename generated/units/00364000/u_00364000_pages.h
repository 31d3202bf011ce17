#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x364000: the history snapshot into a page (0x3647E8-0x364B4F) and
// the page restore (0x365D10-0x36608F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_PAGE_STORE(X) \
  X(0x3647E8, 0x364B50)
#define ROUTINES_00364000_PAGE_RESTORE(X) \
  X(0x365D10, 0x366090)
