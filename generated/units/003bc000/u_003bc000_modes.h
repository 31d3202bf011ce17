#pragma once
// Unit 0x3BC000: the mode pair's three predicates, the mode switch to
// (2, 6), the shared counter word and its reload (0x3BDEB8-0x3BDF7F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_MODES(X) \
  X(0x3BDEB8, 0x3BDEE0)            \
  X(0x3BDEE0, 0x3BDF08)            \
  X(0x3BDF08, 0x3BDF38)            \
  X(0x3BDF38, 0x3BDF60)            \
  X(0x3BDF60, 0x3BDF68)            \
  X(0x3BDF68, 0x3BDF80)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kModesPlacedLayout[] = {
    {0x3BDEB8, "mode test (2, 8): LH and the constant 2, the BNE at 0x3BDEC0 with a0 = 0 in its slot (4); LH, "
               "XORI, SLTIU (3) into the JR at 0x3BDED4 with v0 = a0 in its slot (2); 0x3BDEDC unused"},
    {0x3BDEE0, "mode test (2, 7): as 0x3BDEB8, BNE at 0x3BDEE8, JR at 0x3BDEFC; 0x3BDF04 unused"},
    {0x3BDF08, "switch to (2, 6): JAL at 0x3BDF10 with a0 = 1 in its slot (4); the return block to the JR at "
               "0x3BDF2C with the frame's release in its slot (7); 0x3BDF34 unused"},
    {0x3BDF38, "mode test (2, 1..2): as 0x3BDEB8 with LH, ADDIU -1, SLTIU 2; BNE at 0x3BDF40, JR at 0x3BDF54; "
               "0x3BDF5C unused"},
    {0x3BDF60, "counter word: JR at 0x3BDF60 with the load in its slot"},
    {0x3BDF68, "counter reload: LW, the BNE at 0x3BDF6C with the LHU in its slot (3); the store (1); JR at "
               "0x3BDF78 (2)"},
};
