#pragma once
// Unit 0x414000: big integers, bit counts, the double and big-integer bridges and the powers of ten (0x414228-0x415247).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00414000_BIGINT(X)
