#pragma once
// Unit 0x394000: the readers of the published record and the direction
// between two actors (0x3953B0-0x3953FB). Start and end (first address past)
// of each routine, in address order.
#define ROUTINES_00394000_READERS(X) \
  X(0x3953B0, 0x3953BC)              \
  X(0x3953C0, 0x3953F0)              \
  X(0x3953F0, 0x3953FC)
