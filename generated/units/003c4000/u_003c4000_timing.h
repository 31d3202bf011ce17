#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: one step of the 60-step screen fade and the three time
// converters (0x3C4AF8-0x3C4C3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_TIMING(X) \
  X(0x3C4AF8, 0x3C4BA0)             \
  X(0x3C4BA0, 0x3C4BD8)             \
  X(0x3C4BD8, 0x3C4C00)             \
  X(0x3C4C00, 0x3C4C40)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTimingPlacedLayout[] = {
    {0x3C4AF8, "fade: the frame, 60, the LUI of 0xF0000, s0 and the shift to the divide guard at 0x3C4B1C with "
               "the DIV in its slot and the BREAK at 0x3C4B24 (12); the depth, the colour and the eleven "
               "arguments from 0x3C4B28 to the JAL at 0x3C4B6C with the colour store in its slot (19); the "
               "result and the restores to the JR at 0x3C4B94 (10); 0x3C4B9C unused"},
    {0x3C4BA0, "capped hundredths: nine words, 0x3C4BC4-0x3C4BCC words with no work, the JR at 0x3C4BD0 with the "
               "store in its slot (14)"},
    {0x3C4BD8, "hundredths: five words, 0x3C4BEC-0x3C4BF0 words with no work, the JR at 0x3C4BF4 with the store "
               "in its slot (9); 0x3C4BFC unused"},
    {0x3C4C00, "minutes and seconds: 100 and 60 to the divide guard at 0x3C4C08 with the DIVU in its slot and "
               "the BREAK at 0x3C4C10 (5); the second DIVU, the stores and the third DIVU to the JR at 0x3C4C38 "
               "with the seconds' store in its slot (11)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTimingTwinMarks[] = {
    {0x3C4BB8, 0x3C4BBC, kit::TwinKind::muldiv,
     "never negative: v0 = min(a0, 359999) unsigned just before, times the constant 100"},
    {0x3C4BBC, 0x3C4BC0, kit::TwinKind::muldiv,
     "never negative: v0 at most 35999900 by the cap just before, by the constant 60"},
    {0x3C4C1C, 0x3C4C20, kit::TwinKind::muldiv,
     "never negative: a0 an unsigned quotient by 100 just before, by the constant 60"},
    {0x3C4C30, 0x3C4C34, kit::TwinKind::muldiv,
     "never negative: v0 an unsigned quotient by 100 (or by 6000 where a1 is a2), by the constant 60"},
};
