#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: the default catalog record of an object record
// (0x36A050-0x36A2CF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_DEFAULT(X) X(0x36A050, 0x36A2D0)
