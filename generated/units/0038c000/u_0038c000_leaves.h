#pragma once
// Unit 0x38C000: clearing the word at gp-0x6FBC (0x38D508). Start and end
// (first address past) of each routine.
#define ROUTINES_0038C000_LEAVES(X) X(0x38D508, 0x38D518)
