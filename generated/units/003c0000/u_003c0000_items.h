#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the panel items and their variants (0x3C0CD0-0x3C0F47):
// four items drawn without repetition from the usable items, the special
// item on side 0 half the time, and each item's variant corrected.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_ITEMS(X) X(0x3C0CD0, 0x3C0F48)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kItemsPlacedLayout[] = {
    {0x3C0CD0, "the frame and the JAL at 0x3C0CFC with fp = 0 in its slot (13); the -1, the odd test and the "
               "BEQ at 0x3C0D0C with the special's first store in its slot (4), the JAL at 0x3C0D14 (2); the "
               "BLTZ at 0x3C0D1C with the special's store in its slot (2), the JAL at 0x3C0D24 (2); fp = bit 0 "
               "at 0x3C0D2C and the list's set-up from 0x3C0D30 (1 + 6: 7, 10 and 8 to the head); the list "
               "pass: the JAL at the head 0x3C0D48 with a1 = s0 in its slot (2), the BEQ at 0x3C0D50 with the "
               "special's LW in its slot, the BEQ at 0x3C0D58, the store, the step from 0x3C0D6C and the "
               "backward BNE at 0x3C0D74 with a0's reset in its slot (11; 6 and 8 from the BEQs to 0x3C0D6C); "
               "s7, s2 and v0 = s7 + 1 from 0x3C0D7C (3); the side head 0x3C0D88: s4 = 0 and the B at "
               "0x3C0D8C to 0x3C0D98 with the bound's store in its slot (3; 0x3C0D94 is never reached, which "
               "keeps 14 and 11, 10 and 7, 12 and 9 three apart); the slot head: the special, -1, the BEQ at "
               "0x3C0DA0 (4) and the BEQ on fp at 0x3C0DA8 with the item = special in its slot (2), "
               "0x3C0DB0 a word of no work and the JAL at 0x3C0DB4 with a0 = s6 in its slot (3); from "
               "0x3C0DBC the item's LW, s6, the BEQ at 0x3C0DD0 with s2 - 1 in its slot (7), 0x3C0DD8-0x3C0DDC "
               "(2: 9); the move pass 0x3C0DE0-0x3C0E04 with the backward BNE at 0x3C0E00 (10, three words "
               "of no work at 0x3C0DF4-0x3C0DFC), the B at 0x3C0E08 to the JAL with fp = s5 in its slot (4: "
               "14 to leave); the common tail from 0x3C0E10: fp = s5, 0x3C0E14-0x3C0E18 words of no work, the "
               "JAL at 0x3C0E1C with a0 = 5 in its slot (5: 11 and 12). From 0x3C0E24: the 2-or-3 test and "
               "the BEQ at 0x3C0E2C with a1 = 4 in its slot (4); the halfword, the byte's address and the BEQ "
               "at 0x3C0E54 with the byte's LB in its slot (10), a word of no work and the BNE at 0x3C0E60 to "
               "0x3C0EC8 (3: 17 and 32), a word of no work and the B at 0x3C0E6C to 0x3C0EBC (3: 23); the "
               "BNE at 0x3C0E74 on 4 (2: 6 and 21); the fourth halfword from 0x3C0E7C, five words of no work "
               "at 0x3C0E90-0x3C0EA0 and the BEQ at 0x3C0EA4 with a0 = item in its slot (12: 21), the JAL at "
               "0x3C0EAC with a1 = 4 in its slot (2: 20); the BNE at 0x3C0EB4 with v0 = 4 in its slot (2), "
               "a0 = item and the JAL at 0x3C0EC0 with a1 = v in its slot (3: 5); the stores from 0x3C0EC8, "
               "0x3C0EF4-0x3C0EF8 words of no work, the backward BNE at 0x3C0EFC with s5 - 1 in its slot (15), "
               "the bound and the backward BNE at 0x3C0F0C with v0 = s7 + 1 in its slot (4: 19); the epilogue "
               "from 0x3C0F14 (12: 31); 0x3C0F44 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kItemsTwinMarks[] = {
    {0x3C0EF0, 0x3C0EF4, kit::TwinKind::compare, "the counter s4 counts up by one from 0 to 2"},
    {0x3C0D70, 0x3C0D74, kit::TwinKind::compare, "the item counter s0 counts up by one from 1 to 34"},
    {0x3C0F08, 0x3C0F0C, kit::TwinKind::compare, "the side s7 counts up by one from 0 to 2 through the frame word"},
    {0x3C0ED4, 0x3C0ED8, kit::TwinKind::muldiv, "the side s7 counts up by one from 0 to 2, times 0x60"},
    {0x3C0ED0, 0x3C0ED4, kit::TwinKind::muldiv, "the counter s4 counts up by one from 0 to 2, times 0x30"},
};
