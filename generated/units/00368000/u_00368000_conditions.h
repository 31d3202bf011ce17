#pragma once
// Unit 0x368000: the condition-code test on a pair of object records
// (0x369008-0x369187).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_CONDITIONS(X) X(0x369008, 0x369188)
