#pragma once
// Unit 0x388000: the code-pointer routines that only return -1, the keyed
// lookup, the selector constants, the sequence pick and the two-flag test
// whose end lies in unit 0x38C000 (0x38B690-0x38BFFF, between the deciders).
// Start and end (first address past) of each routine, in address order; the
// routines returning -1 in the groups that the deciders separate.
#define LEAVES_00388000_MINUS_ONE_1(X) X(0x38B690, 0x38B698)
#define LEAVES_00388000_MINUS_ONE_2(X) \
  X(0x38B6E8, 0x38B6F0)                \
  X(0x38B6F0, 0x38B6F8)                \
  X(0x38B6F8, 0x38B700)                \
  X(0x38B700, 0x38B708)                \
  X(0x38B708, 0x38B710)                \
  X(0x38B710, 0x38B718)
#define LEAVES_00388000_MINUS_ONE_3(X) \
  X(0x38B7D8, 0x38B7E0)                \
  X(0x38B7E0, 0x38B7E8)                \
  X(0x38B7E8, 0x38B7F0)                \
  X(0x38B7F0, 0x38B7F8)                \
  X(0x38B7F8, 0x38B800)                \
  X(0x38B800, 0x38B808)                \
  X(0x38B808, 0x38B810)                \
  X(0x38B810, 0x38B818)                \
  X(0x38B818, 0x38B820)
#define LEAVES_00388000_MINUS_ONE_4(X) \
  X(0x38BBA8, 0x38BBB0)                \
  X(0x38BBB0, 0x38BBB8)                \
  X(0x38BBB8, 0x38BBC0)                \
  X(0x38BBC0, 0x38BBC8)                \
  X(0x38BBC8, 0x38BBD0)                \
  X(0x38BBD0, 0x38BBD8)                \
  X(0x38BBD8, 0x38BBE0)                \
  X(0x38BBE0, 0x38BBE8)                \
  X(0x38BBE8, 0x38BBF0)                \
  X(0x38BBF0, 0x38BBF8)                \
  X(0x38BBF8, 0x38BC00)
#define LEAVES_00388000_MINUS_ONE_5(X) X(0x38BE70, 0x38BE78)
#define LEAVES_00388000_MINUS_ONE_B(X) X(0x38BF38, 0x38BF40)
#define LEAVES_00388000_MINUS_ONE_A(X) \
  LEAVES_00388000_MINUS_ONE_1(X)       \
  LEAVES_00388000_MINUS_ONE_2(X)       \
  LEAVES_00388000_MINUS_ONE_3(X)       \
  LEAVES_00388000_MINUS_ONE_4(X)       \
  LEAVES_00388000_MINUS_ONE_5(X)
#define LEAVES_00388000_LOOKUPS(X) \
  X(0x38BEE0, 0x38BF38)            \
  LEAVES_00388000_MINUS_ONE_B(X)   \
  X(0x38BF40, 0x38BF98)            \
  X(0x38BF98, 0x38BFE0)            \
  X(0x38BFE0, 0x38C000)
