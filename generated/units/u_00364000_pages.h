#pragma once
// Unit 0x364000: the history snapshot into a page (0x3647E8-0x364B4F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_PAGE_STORE(X) \
  X(0x3647E8, 0x364B50)
