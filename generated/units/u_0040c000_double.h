#pragma once
// Unit 0x40C000: soft double unpack, pack, add and subtract, 0x40D408-0x40ECDF.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0040C000_DOUBLE(X)
