#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: kind_c_handler_0 (0x359C40-0x359FB7), the pass resolution
// by the control record's slot count.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_PASS_CLOSE(X) X(0x359C40, 0x359FB8)
