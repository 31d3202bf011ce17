#pragma once
// Unit 0x398000: the graphics start-up 0x398940 (0x398940-0x398CAF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_STARTUP(X) X(0x398940, 0x398CB0)
