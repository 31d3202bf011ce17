#pragma once
// Unit 0x3BC000: the unit's last four routines: a zero answer, the scan of
// two byte arrays, a pair of calls ending in a jump to 0x3C6888, and the head
// of 0x3BFFB0, which runs on into unit 0x3C0000 (0x3BFF40-0x3BFFFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_TAIL(X) \
  X(0x3BFF40, 0x3BFF48)           \
  X(0x3BFF48, 0x3BFF88)           \
  X(0x3BFF88, 0x3BFFB0)           \
  X(0x3BFFB0, 0x3C0000)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTailPlacedLayout[] = {
    {0x3BFF40, "JR at 0x3BFF40 with v0 = 0 in its slot (2)"},
    {0x3BFF48, "a2 = 0, v0 = a0 into the loop head 0x3BFF50 (2); LB A[i] and the BEQ at 0x3BFF54 to 0x3BFF70 "
               "with v0 = a1 + i in its slot (3); LB B[i] and the BNEL at 0x3BFF60 to 0x3BFF74 with i += 1 in "
               "its slot (3); the JR at 0x3BFF68 with v0 = i in its slot (2); 0x3BFF70 i += 1 (1, A[i] = 0); "
               "0x3BFF74 SLTI 34 and the BNE back to 0x3BFF50 with v0 = a0 + i in its slot (3); the JR at "
               "0x3BFF80 with v0 = -1 in its slot (2)"},
    {0x3BFF88, "frame, SD ra, the JAL 0x3CF500 at 0x3BFF90 with a NOP in its slot (4); the JAL 0x3CF608 at "
               "0x3BFF98 with a0 = 0 in its slot (2); LD ra and the J 0x3C6888 at 0x3BFFA4 with the frame's "
               "release in its slot (3); 0x3BFFAC unused"},
    {0x3BFFB0, "frame, the ten SD, LUI v0, fp = v0 - 0x69C0, ORI s7, LUI v1, s6 = v1 + 0x948, s5, s4, s3, s2 "
               "(20), then on into 0x3C0000"},
};
