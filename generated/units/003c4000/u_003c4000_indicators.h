#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the row of ten two-state indicators (0x3C6280-0x3C640F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_INDICATORS(X) X(0x3C6280, 0x3C6410)

// Where the words of the routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kIndicatorsPlacedLayout[] = {
    {0x3C6280, "indicators: the frame, the saves, the source, t1, the alignment and s3 to the BEQ at 0x3C62AC "
               "with the end in its slot (13); the unaligned pass from 0x3C62B4, sixteen LDL/LDR and SDL/SDR, "
               "the two steps and a word with no work to the BNE at 0x3C6300, empty slot (21), its B at "
               "0x3C6308 to the tail copy with an empty slot (2), 0x3C6310-0x3C6314 unused; the aligned pass "
               "from 0x3C6318, eight LD/SD, the two steps and a word with no work to the BNE at 0x3C6344, "
               "empty slot (13); the tail copy and the header's arguments to the JAL at 0x3C6380 with s2 = 0 "
               "in its slot (15); v1 = 0 and a word with no work (2); the loop head 0x3C6390 to the JAL at "
               "0x3C63AC (9); the arguments with a1 = 0x129 to the BEQ at 0x3C63C4 with a2 = 0x12A in its slot "
               "(6); the non-zero pair's JAL at 0x3C63CC (2) and its B at 0x3C63D4 with the SLTI in its slot "
               "(2); the zero pair 0x3C63DC to the JAL at 0x3C63E0 with a2 = 0x128 in its slot (3) and the "
               "SLTI at 0x3C63E8 (1); the BNE at 0x3C63EC with the next offset 8i in its slot (2); the "
               "restores to the JR at 0x3C6408 (7)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kIndicatorsTwinMarks[] = {
    {0x3C62AC, 0x3C62B0, kit::TwinKind::branch,
     "always taken: v0 the low three bits of the constant 0x51FCE0, which are 0"},
    {0x3C63E8, 0x3C63EC, kit::TwinKind::compare,
     "the counter s2 counts up by one from 1 to 10"},
};
