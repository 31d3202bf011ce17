#pragma once
// Unit 0x3C4000: the eight-row time table screen and its total (0x3C4C40-0x3C5387).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_TIMETABLE(X)
