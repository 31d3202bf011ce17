#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the GS image upload packet (0x361B88-0x361D4F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_UPLOAD(X) X(0x361B88, 0x361D50)
