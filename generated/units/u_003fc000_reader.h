#pragma once
// Unit 0x3FC000: the memory bit reader over a ring buffer (0x3FF728-0x3FF927).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003FC000_READER(X)
