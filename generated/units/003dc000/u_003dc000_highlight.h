#pragma once
// Unit 0x3DC000: the selection highlight (0x3DD3C8-0x3DD57F): the bottom bar
// and the mode's captions, then the pulsing two-band highlight of a row.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_HIGHLIGHT(X) X(0x3DD3C8, 0x3DD580)
