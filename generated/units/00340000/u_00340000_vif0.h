#pragma once
// Unit 0x340000: the frame's VIF0 chain start (0x3432A0-0x34333F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00340000_VIF0(X) X(0x3432A0, 0x343340)
