#pragma once
// Unit 0x3A0000: the side-attached emitter task (0x3A3C08-0x3A3FBF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A0000_EMITTER(X) X(0x3A3C08, 0x3A3FC0)
