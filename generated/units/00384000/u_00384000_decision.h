#pragma once
// Unit 0x384000: the decision routine that asks the decision procedure and
// records the chosen slot's object (0x387120-0x387517).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_DECISION(X) X(0x387120, 0x387518)
