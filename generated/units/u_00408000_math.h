#pragma once
// Unit 0x408000: the square root, arc cosine and arc sine cores (0x4083E0-0x408EB7); the math error hook and rint (0x40B0A8-0x40B2CF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00408000_MATH_CORES(X)
#define ROUTINES_00408000_MATH_TAIL(X)
