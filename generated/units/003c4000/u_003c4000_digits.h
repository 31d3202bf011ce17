#pragma once
// Unit 0x3C4000: the two-digit sprite counter and the text cursor reset (0x3C6738-0x3C68A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_DIGITS(X) \
  X(0x3C6738, 0x3C6888)             \
  X(0x3C6888, 0x3C68A8)

// The entries are stated, and the block charges but one; the words inside
// the blocks are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kDigitsPlacedLayout[] = {
    {0x3C6738, "v0 = v1 = 10, the frame, the eight SD, the DIV, s2, s5, s3 and the divide guard at 0x3C6774 "
               "with a1 = 0 in its slot and the BREAK at 0x3C677C (18); tens and units and the JAL 0x3CD918 "
               "at 0x3C678C with s6 in its slot (5); a0 and the JAL 0x3CD868 at "
               "0x3C6798 with a1 = 1 in its slot (3); the colour, the state byte, 5 and the BNE at 0x3C67B8 to "
               "0x3C67E8 with the colour's SD in its slot (8); the mode halfword and the BEQ at 0x3C67C4 to "
               "0x3C67E8 with t0 = s3 in its slot (3); the fixed image's arguments and the JAL 0x3CE2B8 at "
               "0x3C67D8 with a3 in its slot (5: stated 8, but the return point 0x3C67E0 leaves the words "
               "from 0x3C67C0 to the mode test and these, 3 + 5); the B at 0x3C67E0 to 0x3C685C with a0 = s2 "
               "in its slot (2); the tens digit from 0x3C67E8, its MULT and the MFLO of u before the JAL "
               "0x3CE508 at 0x3C681C (15); the units digit likewise to the JAL at 0x3C6850 (13); a0 = s2 (1); "
               "the eight LD, a1 = 1 and the J 0x3CD918 at 0x3C6880 with the frame's release in its slot (11)"},
    {0x3C6888, "0x440000, the cursor's address, three SW and the JR at 0x3C689C with the fourth SW in its "
               "slot (7); 0x3C68A4 unused"},
};
