#pragma once
// Unit 0x398000: the rotation matrices, the transposition and the setters of
// the current transform and the screen offset (0x39B800-0x39BC07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_ROTATIONS(X) \
  X(0x39B800, 0x39B8B8)                \
  X(0x39B8B8, 0x39B918)                \
  X(0x39B918, 0x39B978)                \
  X(0x39B978, 0x39B9D8)                \
  X(0x39B9D8, 0x39BA60)                \
  X(0x39BA60, 0x39BAE8)                \
  X(0x39BAE8, 0x39BB70)                \
  X(0x39BB70, 0x39BBC8)                \
  X(0x39BBC8, 0x39BBF0)                \
  X(0x39BBF0, 0x39BC08)
