#pragma once
// Unit 0x3C0000: the item icon rows and the head of the ranking screen routine (0x3C3DC0-0x3C3FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_ICONS(X)
