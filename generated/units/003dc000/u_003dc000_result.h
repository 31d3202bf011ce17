#pragma once
// Unit 0x3DC000: the result display (0x3DD5B8-0x3DD787): the icon, the
// captions, the centred name and the time in minutes, seconds and hundredths.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_RESULT(X) X(0x3DD5B8, 0x3DD788)
