#pragma once
// Unit 0x390000: the loading of a set of view tracks (0x392E00). Start and
// end (first address past) of each routine.
#define ROUTINES_00390000_TRACKS(X) X(0x392E00, 0x392F80)
// One frame of a view track into the record at 0x415808 (0x392F80).
#define ROUTINES_00390000_TRACK_FRAME(X) X(0x392F80, 0x3931F0)
