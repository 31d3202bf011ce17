#pragma once
// Unit 0x3F4000: the second half of the disc client library (0x3F4000-0x3F5D57).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F4000_DISC(X) \
  X(0x3F4000, 0x3F41E0)           \
  X(0x3F41E0, 0x3F43B0)           \
  X(0x3F43B0, 0x3F44F8)           \
  X(0x3F44F8, 0x3F4768)           \
  X(0x3F4768, 0x3F4850)           \
  X(0x3F4850, 0x3F4910)           \
  X(0x3F4910, 0x3F49D8)           \
  X(0x3F49D8, 0x3F4A98)           \
  X(0x3F4A98, 0x3F4B40)           \
  X(0x3F4B40, 0x3F4BA8)           \
  X(0x3F4BA8, 0x3F4D28)           \
  X(0x3F4D28, 0x3F4FC8)           \
  X(0x3F4FC8, 0x3F51C0)           \
  X(0x3F51C0, 0x3F5278)           \
  X(0x3F5278, 0x3F5310)           \
  X(0x3F5310, 0x3F53C8)           \
  X(0x3F53C8, 0x3F5460)           \
  X(0x3F5460, 0x3F5538)           \
  X(0x3F5538, 0x3F5620)           \
  X(0x3F5620, 0x3F56E0)           \
  X(0x3F56E0, 0x3F57D8)           \
  X(0x3F57D8, 0x3F58C0)           \
  X(0x3F58C0, 0x3F58F0)           \
  X(0x3F58F0, 0x3F5928)           \
  X(0x3F5928, 0x3F5958)           \
  X(0x3F5958, 0x3F5990)           \
  X(0x3F5990, 0x3F5BF8)           \
  X(0x3F5BF8, 0x3F5D58)
