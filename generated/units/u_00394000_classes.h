#pragma once
// Unit 0x394000: the tail of 0x393F60 (0x394000-0x3940AB: the mapped value,
// the class and the frame's restore); its head is in unit 0x390000. Start
// and end (first address past) of each routine.
#define ROUTINES_00394000_PICK_TAIL(X) X(0x394000, 0x3940B0)
