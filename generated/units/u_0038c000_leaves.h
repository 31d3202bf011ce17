#pragma once
// Unit 0x38C000: two leaves of the second quarter: clearing the word at
// gp-0x6FBC (0x38D508) and the initial value of the current focal-table
// entry (0x38DB98). Start and end (first address past) of each routine.
#define ROUTINES_0038C000_LEAVES_START(X) X(0x38D508, 0x38D518)
#define ROUTINES_0038C000_LEAVES_FOCAL(X) X(0x38DB98, 0x38DBC0)
