#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the four image-pair draws with a colour and the two set-up
// routines that end in another unit (0x3C4828-0x3C4AF7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_IMAGES(X) \
  X(0x3C4828, 0x3C4868)             \
  X(0x3C4868, 0x3C4930)             \
  X(0x3C4930, 0x3C4990)             \
  X(0x3C4990, 0x3C4A28)             \
  X(0x3C4A28, 0x3C4AE0)             \
  X(0x3C4AE0, 0x3C4AF8)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kImagesPlacedLayout[] = {
    {0x3C4828, "set-up: the frame and the JAL at 0x3C4830 with a0 = 0 in its slot (4); JALs at 0x3C4838 and "
               "0x3C4840 (2 each); a0, a1, the LUI of a2 to the JAL at 0x3C4854 with the ORI in its slot (5); "
               "the reload to the J at 0x3C4860 with the frame's release in its slot (3)"},
    {0x3C4868, "grey step: opening JALs at 0x3C4874 (5) and 0x3C4880 (3); the mode test from 0x3C4888, the "
               "16-bit wrap as ADDIU -5, SLL 16, SRA 16, to the BEQ at 0x3C489C with the LUI in its slot (7); "
               "the table jump JR at 0x3C48B4 (6); case 0x3C48BC to the B at 0x3C48C0 with a1 in its slot (3) "
               "and case 0x3C48C8 falling into the JAL at 0x3C48D0 (2), that JAL 2; the colour from 0x3C48D8 "
               "with the product b x 0x10100 as a MULT (LO, HI) to the JAL at 0x3C4910, empty slot (16); the "
               "ending to the J at 0x3C4924 (5); 0x3C492C unused"},
    {0x3C4930, "fixed colour: opening JALs at 0x3C493C (5) and 0x3C4948 (3); the colour and arguments from "
               "0x3C4950 to the JAL at 0x3C4970 with a1 in its slot (10); the ending to the J at 0x3C4984 (5); "
               "0x3C498C unused"},
    {0x3C4990, "colour from a0-a3: opening JALs at 0x3C49BC (13) and 0x3C49C8 (3); the colour from 0x3C49D0 to "
               "the JAL at 0x3C49FC with t0 in its slot (13); the ending to the J at 0x3C4A20 (9)"},
    {0x3C4A28, "level code: opening JALs at 0x3C4A3C (7) and 0x3C4A48 (3); the level from 0x3C4A50: BEQ at "
               "0x3C4A54 with the SLTI in its slot (3), the code 1 setting 0x20 at 0x3C4A78 to the B at "
               "0x3C4A7C (3), the BNE at 0x3C4A5C (2), the code 2 test as XORI, ADDIU, MOVZ to the B at "
               "0x3C4A70 (5); 0x3C4A84 unused; the colour from 0x3C4A88 to the JAL at 0x3C4AC0 with t2 in its "
               "slot (16); the ending to the J at 0x3C4AD8 (6)"},
    {0x3C4AE0, "counters: four words to the J at 0x3C4AF0 with a0 = 2 in its slot (6)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kImagesTwinMarks[] = {
    {0x3C48EC, 0x3C48F0, kit::TwinKind::muldiv,
     "never negative: v0 masked to a byte just before, times the constant 0x10100"},
};
