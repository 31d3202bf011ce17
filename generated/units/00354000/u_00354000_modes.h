#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the per-frame flags of the game mode and the mode dispatch
// with its seventeen handler slots and their shared tail (0x3576C0-0x3577E7,
// 0x3578F0-0x357A4F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_FLAGS(X) X(0x3576C0, 0x3577E8)
#define ROUTINES_00354000_DISPATCH(X) X(0x3578F0, 0x357A50)
