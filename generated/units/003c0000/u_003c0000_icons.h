#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the item icon rows and the head of the ranking screen routine (0x3C3DC0-0x3C3FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_ICONS(X) \
  X(0x3C3DC0, 0x3C3FB8)            \
  X(0x3C3FB8, 0x3C4000)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kIconsPlacedLayout[] = {
    {0x3C3DC0, "frame and the ten SD, fp = 0x43B83A, s6 = 30, s7 = 40, k = 0 (16); the row head 0x3C3E00: MULT "
               "30k, the row, LBU +0x1B, a word with no stated work, the BEQ n = 0 at 0x3C3E10 to 0x3C3F64 with an "
               "empty slot (6); i = 0 and three words with no stated work (4); the item head 0x3C3E28: the BNE on "
               "k at 0x3C3E28 to 0x3C3E50 with s5 = row + i in its slot (2); row 0: SLTI 4, MULT 40i, x = 150 - "
               "40i and the BNE at 0x3C3E40 to 0x3C3E6C with y = 350 in its slot (6), the second line's J at "
               "0x3C3E48 to 0x3C3E68 with x += 160 in its slot (2); row 1 at 0x3C3E50: SLTI 4, MULT 40i, x = 450 "
               "+ 40i and the BNE at 0x3C3E5C to 0x3C3E6C with y = 350 in its slot (5), the second line's x -= "
               "160 (1); 0x3C3E68 y = 390 (1); 0x3C3E6C ORI/DSLL/ORI/SD of the plain colour, a0, a1 and the JAL "
               "0x3CC078 at 0x3C3E84 with a2 = 1 in its slot (8); 0x3C3E8C LBU +0x1A, SLT, two words with no "
               "stated work and the BNE at 0x3C3E9C to 0x3C3ED4 with an empty slot (6); LBU the state, two words "
               "with no stated work and the BNE at 0x3C3EB0 to 0x3C3ED4 with an empty slot (5); a0 = 0x37, a1, "
               "a2 and the JAL 0x3CBFB8 at 0x3C3EC4 with a3 = 1 in its slot (5); the J at 0x3C3ECC to 0x3C3F3C "
               "(2); 0x3C3ED4 LBU the state, ORI/DSLL/ORI the plain colour, a0 = 2, two words with no stated "
               "work and the BNE at 0x3C3EF0 to 0x3C3F08 with an empty slot (9); ORI/DSLL/ORI the dim colour and "
               "a word with no stated work (4); 0x3C3F08 SD the colour, LBU +0x00 + i, three words with no "
               "stated work and the JAL 0x3CF230 at 0x3C3F1C with LBU +0x08 + i in its slot (7); 0x3C3F24 a0 = "
               "v0, a1, a2 and the JAL 0x3CBFB8 at 0x3C3F30 with a3 = 1 in its slot (5); 0x3C3F38 a word with no "
               "stated work (1); 0x3C3F3C i += 1, LBU +0x1B, SLT, three words with no stated work and the BNE "
               "back to 0x3C3E28 at 0x3C3F54 with an empty slot (8); the J at 0x3C3F5C to 0x3C3F6C with an "
               "empty slot (2); 0x3C3F64 two words with no stated work, the row count's zero (2); 0x3C3F6C SLTI "
               "and the BNE back to 0x3C3E00 at 0x3C3F70 with k += 1 in its slot (3); 0x3C3F78 the plain colour "
               "(4), the ten LD and the JR at 0x3C3FB0 with the frame's release in its slot (12)"},
    {0x3C3FB8, "frame and the six SD, s1 = 10, SLTI a2 < 11, MOVN s1 = a2, s3 = a0 and the BLTZ a1 at 0x3C3FE4 to "
               "0x3C42B4 with s0 = a1 in its slot (13); SLTI a1 < 2 and the BNE at 0x3C3FF0 to 0x3C42B8 with "
               "the LD of ra in its slot (3); SLTI a1 < 4 and the BEQ at 0x3C3FFC to 0x3C42B8 with a0 = 1 in "
               "its slot, the next unit's first word (3); else on at 0x3C4004"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kIconsTwinMarks[] = {
    {0x3C3F6C, 0x3C3F70, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 1"},
    {0x3C3E08, 0x3C3E0C, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C3EA4, 0x3C3EA8, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C3ED4, 0x3C3ED8, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3C3E00, 0x3C3E04, kit::TwinKind::muldiv, "the row s1 counts up by one from 0, times 30"},
    {0x3C3E30, 0x3C3E34, kit::TwinKind::compare, "the column s2 counts up by one from 0"},
    {0x3C3E50, 0x3C3E54, kit::TwinKind::compare, "the column s2 counts up by one from 0"},
    {0x3C3E34, 0x3C3E38, kit::TwinKind::muldiv, "the column s2 counts up by one from 0, times 40"},
    {0x3C3E54, 0x3C3E58, kit::TwinKind::muldiv, "the column s2 counts up by one from 0, times 40"},
    {0x3C3E90, 0x3C3E94, kit::TwinKind::compare, "the column s2 counts up from 0 and v0 is an unsigned byte"},
    {0x3C3F44, 0x3C3F48, kit::TwinKind::compare, "the column s2 counts up from 0 and v0 is an unsigned byte"},
    {0x3C3FEC, 0x3C3FF0, kit::TwinKind::compare, "a1 is non-negative past the bltz"},
    {0x3C3FF8, 0x3C3FFC, kit::TwinKind::compare, "a1 is non-negative past the bltz"},
};
