#pragma once
// Unit 0x390000: the view reset (0x390E08) and the framing wrapper of slot 0
// (0x390FA8); the slot-1 framing parameters (0x3910D0), the update of slot
// 1 by the framing mode (0x391170) and the two argument shuffles that frame
// slot 0 with the snap flag (0x3912C8, 0x391310). Start and end (first
// address past) of each routine.
#define ROUTINES_00390000_RESET(X) X(0x390E08, 0x390F48)
#define ROUTINES_00390000_WRAPPER(X) X(0x390FA8, 0x391048)
#define ROUTINES_00390000_FOLLOW(X) X(0x3910D0, 0x391170) X(0x391170, 0x3912C8) X(0x3912C8, 0x391310) X(0x391310, 0x391358)
