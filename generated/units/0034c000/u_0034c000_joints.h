#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: the fixed-point joint pass (0x34EF20-0x34F287).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_JOINTS(X) X(0x34EF20, 0x34F288)
