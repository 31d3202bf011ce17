#pragma once
// Unit 0x390000: the body of the framing of the two reference positions
// whose head is unit 0x38C000's (0x38FD90; its body 0x390000-0x390E04,
// entered at entry 1, or at entry 3 on the snap path). Start and end (first
// address past) of each routine.
#define ROUTINES_00390000_FRAMING(X) X(0x390000, 0x390E08)
// Its twin 0x391358 (to 0x3923E8), whose height offset differs.
#define ROUTINES_00390000_TWIN(X) X(0x391358, 0x3923F0)
