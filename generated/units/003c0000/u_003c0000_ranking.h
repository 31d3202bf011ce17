#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the four-entry ranking with the pair swap (0x3C3150-0x3C336F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_RANKING(X) X(0x3C3150, 0x3C3370)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRankingPlacedLayout[] = {
    {0x3C3150, "frame, the ten SD, s0 = the block, n = 0 (24); the copy at the loop head 0x3C31B0: SLL, ADDU, "
               "three LW/SW pairs, ADDIU, SLTI and the BNE back at 0x3C31E8 with an empty slot (16); k = 0, "
               "s2 = 0x440948, s3 = 1 (8); the JAL 0x3ADDD8 at the loop head 0x3C3210 with a0 = k in its slot "
               "(2); 0x3C3218 the BEQ v0 = 0 to 0x3C3280 (2); 96k by two shifts, LW +0x08 and the BNEL at "
               "0x3C3234 to 0x3C3284 with k += 1 in its slot (7); LW +0x08 of the second record, X + 8k and the "
               "BNE at 0x3C3258 to 0x3C3280 (9); the swap, four LW and four SW (8); 0x3C3280 k += 1, SLTI and the "
               "BNE back to 0x3C3210 (4; 3 from 0x3C3284); i = 0, the outer index i + 1, s7 = 123, s4 = X (6); "
               "the outer head 0x3C32A8: SLTI and the BEQ at 0x3C32AC to 0x3C332C (3), s4 = X + 4i, j = i + 1 "
               "(3 more); the inner head 0x3C32C0: X + 4j, the two keys, j += 1, SLTI, SLT and the BEQ at "
               "0x3C32E8 to 0x3C331C (12); the exchange, ten LW/SW and the J at 0x3C3314 to 0x3C3324 (11); "
               "0x3C331C the BEQL on equal keys with the SW 123 in its slot (2); 0x3C3324 the BNE back to "
               "0x3C32C0 (2); 0x3C332C i += 1, SLTI and the BNE back to 0x3C32A8 with the outer index in its "
               "slot (4), which also leaves v0 = 0 on the way out; the ten LD and the JR at 0x3C3364 with the "
               "frame's release in its slot (12); 0x3C336C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kRankingTwinMarks[] = {
    {0x3C31D4, 0x3C31D8, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3C3330, 0x3C3334, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3C3284, 0x3C3288, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3C32A8, 0x3C32AC, kit::TwinKind::compare, "s2 is i + 1 for i counting up by one from 0: 1 to 4"},
    {0x3C32D4, 0x3C32D8, kit::TwinKind::compare, "j (s3) counts up by one from i + 2 to 4"},
};
