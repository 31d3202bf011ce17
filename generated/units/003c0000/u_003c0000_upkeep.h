#pragma once
// Unit 0x3C0000: the per-side panel upkeep (0x3C1900-0x3C1C8F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_UPKEEP(X)
