#pragma once
// Unit 0x360000: the job record's reset (0x360410-0x3604AF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_JOB(X) X(0x360410, 0x3604B0)
