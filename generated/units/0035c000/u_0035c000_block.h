#pragma once
// Unit 0x35C000: the 0x480-byte block packed from and unpacked into four
// game areas (0x35EBA0-0x35ED67) and the byte-range compare (0x35F148-0x35F17F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_BLOCK(X) \
  X(0x35EBA0, 0x35EC98)            \
  X(0x35EC98, 0x35ED68)
#define ROUTINES_0035C000_MEM_DIFFERS(X) X(0x35F148, 0x35F180)

// The chained scramble's multiplier and addend: c = p + M * k + A (mod 256),
// k the previous scrambled byte. Placed values: blocks written by the
// original game unpack only with its own.
inline constexpr unsigned kBlockScrambleM = 4;
inline constexpr unsigned kBlockScrambleA = 0x3B;
