#pragma once
// Unit 0x354000: the figure model set-up (0x3564C8-0x35670F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_SETUP(X) X(0x3564C8, 0x356710)
