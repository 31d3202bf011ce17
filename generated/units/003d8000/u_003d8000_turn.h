#pragma once
// Unit 0x3D8000: the second half of the heading loop of 0x3D7E10 in unit
// 0x3D4000, with its branch back and the routine's epilogue
// (0x3D8000-0x3D8087).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_TURN(X) \
  X(0x3D8000, 0x3D8088)
// Entered only by running on from 0x3D7FFC, in the 0xD0-byte frame of
// 0x3D7E10 (ra +0xB0, s3..s0 +0xA0..+0x70, f21 +0xC8, f20 +0xC0): a1 = the
// slot of the record's address, a2 = another record to come. Included by
// u_003d8000.cpp inside the unit.
