#pragma once
// Unit 0x3C4000: the ranking screen's body and exits, begun in unit 0x3C0000 (0x3C4000-0x3C42D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_SCREEN(X)
