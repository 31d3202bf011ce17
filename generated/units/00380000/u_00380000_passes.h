#pragma once
// Unit 0x380000: the permission test (0x383B88-0x383BD7), its guarded call
// (0x383D10-0x383D6F), the two slot passes (0x383D70-0x383ED7) and three
// slot tests reached through code pointers (0x383ED8-0x383F0F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00380000_PERMIT(X) X(0x383B88, 0x383BD8)
// The codes allowed by the opposite descriptor's state flags (0x383BD8-0x383D0F).
#define ROUTINES_00380000_CODES(X) X(0x383BD8, 0x383D10)
#define ROUTINES_00380000_PASSES(X) \
  X(0x383D10, 0x383D70)             \
  X(0x383D70, 0x383E20)             \
  X(0x383E20, 0x383ED8)             \
  X(0x383ED8, 0x383EF0)             \
  X(0x383EF0, 0x383F00)             \
  X(0x383F00, 0x383F10)
// The slot test that goes on in unit 0x384000 (0x383F10-0x383FFF).
#define ROUTINES_00380000_LASTTEST(X) X(0x383F10, 0x384000)
