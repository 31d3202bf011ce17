#pragma once
// Unit 0x3D4000: the heading and movement callback and the two-level output
// (0x3D5798-0x3D5B57).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_HEADING(X) \
  X(0x3D5798, 0x3D5998)              \
  X(0x3D5998, 0x3D5B58)
// Both take an object record in a0 (angles +0x40, y angle +0x44, position
// +0x50); the countdown word at 0x444CD0 is the first word of matrix slot 0.
