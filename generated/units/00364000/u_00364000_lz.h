#pragma once
// Unit 0x364000: the LZ decompressor (0x364448-0x364527).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_LZ(X) X(0x364448, 0x364528)
