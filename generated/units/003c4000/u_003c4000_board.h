#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the board screens' set-up call, frame box and marker cell
// (0x3C5790-0x3C59D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_BOARD(X) \
  X(0x3C5790, 0x3C57C8)            \
  X(0x3C57C8, 0x3C5848)            \
  X(0x3C5848, 0x3C59D8)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kBoardPlacedLayout[] = {
    {0x3C5790, "set-up: the frame to the JAL at 0x3C5798 (4); the JAL at 0x3C57A0 (2); a0, a1, the LUI of a2 to "
               "the JAL at 0x3C57B4 with the ORI in its slot (5); the reload to the J at 0x3C57C0 (3)"},
    {0x3C57C8, "frame box: 17 words, 0x3C580C-0x3C5810 words with no work, the JAL at 0x3C5814 with an empty "
               "slot (21); the image pair's arguments and the restores to the J at 0x3C583C with the frame's "
               "release in its slot (10); 0x3C5844 unused"},
    {0x3C5848, "marker cell: the frame, t2, a0 to the BEQ at 0x3C5858 on a zero column (6); 0x3C5870 -45 and "
               "0x3C5874 +35 (the column 0 path runs both); the BNE at 0x3C5860 on the column 1 (2) and its B "
               "at 0x3C5868 with +12 in its slot (2); the row test BNE at 0x3C587C with t3 in its slot (3); "
               "the extra row to the B at 0x3C5890 (5), the other rows falling into 0x3C58B0 (6); the flag's "
               "BNE at 0x3C58B0 (2) and the highlight to the J at 0x3C58F0 (8); the kind's BEQ at 0x3C58B8 "
               "(2), the table jump JR at 0x3C58D0 (6); cases: 0x3C58F8 BLTZ with the LUI in its slot (2) "
               "and the JAL at 0x3C5910 (6); 0x3C5920 to the B at 0x3C5928 (4), 0x3C5930 unused, 0x3C5934 "
               "falling into 0x3C5940 (3), the JAL at 0x3C5944 (3); 0x3C5954 to the B at 0x3C595C (4), "
               "0x3C5964 falling into 0x3C5970 (3), the JAL at 0x3C5978 (4); 0x3C5988 to the JAL at 0x3C599C "
               "(7); 0x3C59AC to the JAL at 0x3C59C0 (7) returning into the exit; after the calls the Bs at "
               "0x3C5918, 0x3C594C, 0x3C5980, 0x3C59A4 with the reload of ra in their slots (2); the exit "
               "0x3C59C8 (1) and the JR at 0x3C59CC (2); 0x3C59D4 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kBoardTwinMarks[] = {
    {0x3C58B4, 0x3C58B8, kit::TwinKind::compare,
     "never negative: a2 an unsigned byte just before"},
};
