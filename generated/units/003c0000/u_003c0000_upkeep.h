#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the per-side panel upkeep (0x3C1900-0x3C1C8F): the
// regeneration step of one side, the counter reset and scoring of one side,
// and the counter run-down of both sides.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_UPKEEP(X) \
  X(0x3C1900, 0x3C1A78)             \
  X(0x3C1A78, 0x3C1B38)             \
  X(0x3C1B38, 0x3C1C90)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kUpkeepPlacedLayout[] = {
    {0x3C1900, "the frame and the JAL at 0x3C191C with s1 = side in its slot (9); 0x3C1924: v1 = 1 and the "
               "BNE at 0x3C1928 with the first pause word's LW in its slot (3), the BNE at 0x3C1930 with the "
               "second's LW in its slot (2), the BNE at 0x3C1938 (2), 0x3C1940 and 0x3C1944 words of no work "
               "and the JAL at 0x3C1948 (4); the early returns go to 0x3C1A5C, the epilogue past its first word "
               "(the restore of s4, which they have not touched) (7); 0x3C1950: the BNE (2), the record's "
               "address, sel, oth and the JAL at 0x3C1974 with a0 = R in its slot (9). From 0x3C197C: the "
               "LHU of +0xD2 and the BNE at 0x3C1980 with a1 = 0xB8A0 in its slot (3), the BNE at 0x3C1988 "
               "with the rate's LW in its slot (2), the step from 0x3C1990 to 0x3C19C8 (15: five words of no "
               "work at 0x3C1990-0x3C19A0, the BEQ at 0x3C19C0 over the maximum's store at 0x3C19C8), the "
               "panel copies from 0x3C19CC and the guard at 0x3C1A20 with its BREAK at 0x3C1A28 (24), the "
               "other slot's sum and its limit by a BNEL over nothing at 0x3C1A44 (8), 0x3C1A4C-0x3C1A54 "
               "words of no work (3) and the epilogue from 0x3C1A58 (8): 46, 48, 62 and 63 in all"},
    {0x3C1A78, "the frame, the products and addresses, the store of 100 and the BNE at 0x3C1ADC to 0x3C1B24 "
               "(27, with 4 to return: 31); the selected counter + 100, the six arguments, 0x3C1B04-0x3C1B14 "
               "words of no work and the JAL at 0x3C1B18 (15: 42); the store and the return from 0x3C1B20 "
               "(5); 0x3C1B34 unused"},
    {0x3C1B38, "the frame (11), the base, the first pause word and the BNE at 0x3C1B6C with the second's LW "
               "in its slot (4), the BNE at 0x3C1B74 with s1 in its slot (2), 0x3C1B7C a word of no work and "
               "the JAL at 0x3C1B80 (3): 27, 29 and 20 with the epilogue at 0x3C1C60 (12); 0x3C1B88: the BNE "
               "to 0x3C1C64 with ra's LD in its slot (2, 13 to return), the constants (6). The pass from "
               "0x3C1BA8: the selected counter and the BNE at 0x3C1BCC with a1's LHU in its slot (11), the "
               "run-down and the B at 0x3C1BE0 with the counter's store in its slot (5), the byte's clear at "
               "0x3C1BE8 (1), the other counter and the BEQ at 0x3C1C14 with v0 = a1 << 16 in its slot (12), "
               "the JAL at 0x3C1C1C (2); from 0x3C1C24 a0 = 1 and the BEQL at 0x3C1C28 with side + 1 in its "
               "slot (3), a1 and v0 again (2), the reset from 0x3C1C38 (7), the loop's test from 0x3C1C54 (3)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kUpkeepTwinMarks[] = {
    {0x3C1C54, 0x3C1C58, kit::TwinKind::compare, "the side s4 counts up by one from 0 to 2"},
    {0x3C1BB4, 0x3C1BB8, kit::TwinKind::muldiv, "the side s4 counts up by one from 0 to 2, times s5 = 0x60"},
    {0x3C1BF0, 0x3C1BF4, kit::TwinKind::muldiv, "the side s4 counts up by one from 0 to 2, times s5 = 0x60"},
};
