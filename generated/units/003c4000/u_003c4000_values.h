#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the wrappers that print one kind of value, a colour lookup,
// the name copies and a bar length (0x3C71F0-0x3C75E7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_VALUES(X) \
  X(0x3C71F0, 0x3C7208)             \
  X(0x3C7208, 0x3C7278)             \
  X(0x3C7278, 0x3C73A0)             \
  X(0x3C73A0, 0x3C7428)             \
  X(0x3C7428, 0x3C74A8)             \
  X(0x3C74A8, 0x3C7530)             \
  X(0x3C7530, 0x3C7598)             \
  X(0x3C7598, 0x3C75E8)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kValuesPlacedLayout[] = {
    {0x3C71F0, "colour lookup: four words to the JR at 0x3C7200 with the load in its slot (6)"},
    {0x3C7208, "name copies: the frame, the flags and the BEQ at 0x3C7224 with s1 in its slot (9); the JAL at "
               "0x3C7230 with the +6 in its slot (3); 0x3C7238 the flags again (1); the BEQ at 0x3C7240 with "
               "ra's reload in its slot (3); the second copy's J at 0x3C725C (7); the JR at 0x3C726C (4); "
               "0x3C7274 unused"},
    {0x3C7278, "number and text: the frame and the first print's arguments to the JAL at 0x3C72B0 with t1 in its "
               "slot (16); the bound test BEQ at 0x3C72C0 (4); the table jump JR at 0x3C72D8 (6); four cases "
               "of twelve words, each a J to the printer at its +0x28 with the frame's release in its slot "
               "(12)"},
    {0x3C73A0, "three parts: the frame to the JAL at 0x3C73D0 with a3 in its slot (14); the print's arguments to "
               "the JAL at 0x3C7400 with t3 in its slot (12); the restores to the JR at 0x3C741C (7); 0x3C7424 "
               "unused"},
    {0x3C7428, "below and from 100: six words to the BNE at 0x3C7440 with t1 in its slot (8); from 100 to the "
               "JAL at 0x3C7468 with t3 in its slot (10), then the B at 0x3C7470 with ra's reload in its slot "
               "(2); below 100 from 0x3C7478 to the JAL at 0x3C7494 (9), then 0x3C749C (1); the JR at "
               "0x3C74A0 (2)"},
    {0x3C74A8, "tenths: three words to the BNE at 0x3C74B4 with ra's save in its slot (5); 1000 to the J at "
               "0x3C74DC (10); the division and the arguments from 0x3C74E4, 0x3C7514-0x3C7518 words with no work, "
               "to the JAL at 0x3C751C with t3 in its slot (16); the JR at 0x3C7528 (3)"},
    {0x3C7530, "bar length: twelve words, 0x3C7560-0x3C7564 words with no work, the BEQ at 0x3C7568 with v0 = 6 "
               "in its slot (16); the J at 0x3C7588 with t0's sum in its slot (8); the JR at 0x3C7590 (2)"},
    {0x3C7598, "frame count: four words to the BEQ at 0x3C75A8 with t2 = 0 in its slot (6); the rounded "
               "division from 0x3C75B0 with 0x3C75C4 a word with no work (6); the print's arguments from "
               "0x3C75C8 with 0x3C75DC a word with no work to the J at 0x3C75E0 with t0 in its slot (8)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kValuesTwinMarks[] = {
    {0x3C75B8, 0x3C75BC, kit::TwinKind::muldiv,
     "never negative: v0 an unsigned halfword plus 59 just before, by the constant 60"},
};
