#pragma once
// Unit 0x35C000: job_update's head and its state blocks up to the unit's end
// (0x35F370-0x35FFFF); its last blocks and exit are the next unit's.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_JOB_UPDATE(X) X(0x35F370, 0x360000)
