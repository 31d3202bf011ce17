#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3DC000: the item panel (0x3DD188-0x3DD3C7): one item of a player's
// list as a two-band panel with its two text lines.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_ITEM(X) X(0x3DD188, 0x3DD3C8)
