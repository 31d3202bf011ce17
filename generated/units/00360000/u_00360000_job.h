#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: job_update's last state blocks and its common exit
// (0x360000-0x36040F), its head and other blocks being the unit below's, and
// the job record's reset (0x360410-0x3604AF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_JOB(X) X(0x360000, 0x360410) X(0x360410, 0x3604B0)
