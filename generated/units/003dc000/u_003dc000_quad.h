#pragma once
// Unit 0x3DC000: the head of the rotated cell quad 0x3DFF30 (0x3DFF30-0x3DFFFF),
// which runs on into unit 0x3E0000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_QUAD(X) X(0x3DFF30, 0x3E0000)
