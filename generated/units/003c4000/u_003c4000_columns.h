#pragma once
// Unit 0x3C4000: the column board with marks and running values (0x3C59D8-0x3C627F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_COLUMNS(X)
