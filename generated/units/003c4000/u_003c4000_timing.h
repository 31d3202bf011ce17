#pragma once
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
