#pragma once
// Unit 0x370000: the initialisation of object records (0x373038-0x37331F:
// a pair, one record with its partner, the side's starting values, and the
// state fields with the difference counters).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_INIT(X) X(0x373038, 0x373080) X(0x373080, 0x3730E8) X(0x3730E8, 0x373218) X(0x373218, 0x373320)
