#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: the trailing re-aim of joints 18-20 (0x34C508-0x34CA6F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_TRAIL(X) X(0x34C508, 0x34CA70)
