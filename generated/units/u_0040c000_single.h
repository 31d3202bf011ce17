#pragma once
// Unit 0x40C000: soft single precision, its conversions and widening, 0x40E100-0x40ECDF.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0040C000_SINGLE(X)
