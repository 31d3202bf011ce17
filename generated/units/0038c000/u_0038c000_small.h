#pragma once
// Unit 0x38C000: leaves of the third quarter: the test of the two actor
// records' object flags (0x38E2D0), the copy of a slot to slot 4 (0x38EAA0)
// and the code test of the actor pair (0x38EAF0). Start and end (first
// address past) of each routine.
#define ROUTINES_0038C000_SMALL_TEST(X) X(0x38E2D0, 0x38E308)
#define ROUTINES_0038C000_SMALL_COPY(X) X(0x38EAA0, 0x38EAF0) X(0x38EAF0, 0x38EC08)
