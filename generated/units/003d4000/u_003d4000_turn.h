#pragma once
// Unit 0x3D4000: the direction heading and the turn of the two heading
// records (0x3D7DA8-0x3D7FFF; the turn's heading loop runs on into unit
// 0x3D8000, whose entry 1 holds its second half, its branch back and its
// epilogue).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_TURN(X) \
  X(0x3D7DA8, 0x3D7E10)           \
  X(0x3D7E10, 0x3D8000)
// Heading records: x +0x004 and z +0x00C (signed words), the heading half
// +0x01A and its copy +0x03C, copies of x and z at +0x51C/+0x524,
// +0x6B8/+0x6C0 and +0x708/+0x710.
