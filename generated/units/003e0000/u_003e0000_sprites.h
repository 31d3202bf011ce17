#pragma once
// Unit 0x3E0000: the cell sprites: the rest of the rotated quad 0x3DFF30
// (0x3E0000-0x3E045F; its head is in unit 0x3DC000) and the scaled sprite
// (0x3E0460-0x3E069F), each one GIF packet of the texture sheet's cell.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_SPRITES(X) X(0x3E0000, 0x3E0460) X(0x3E0460, 0x3E06A0)
