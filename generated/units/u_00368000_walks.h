#pragma once
// Unit 0x368000: the mask byte 0x369188 and the transition-list walk
// 0x3691D8 (0x369188-0x3693DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_WALKS(X) X(0x369188, 0x3691D8) X(0x3691D8, 0x3693E0)
