#pragma once
// Unit 0x404000: the square root, arc cosine and arc sine wrappers and the arc tangent, remainder and logarithm wrappers (0x407818-0x407ED7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_MATH(X)
