#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3DC000: the formatted text renderer (0x3DFA00-0x3DFF1F) with its
// escape handlers, and the two accessors of its highlight globals.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_RENDER(X) X(0x3DFA00, 0x3DFF20) X(0x3DFF20, 0x3DFF28) X(0x3DFF28, 0x3DFF30)
