#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: one slot's panel, the two input checks and joining by input
// (0x3B0D50-0x3B1467): the panel placed by the slot's group and position with
// its labels, the bit-0x800 checks that ask for request 4, the join of an
// inactive slot, the join over all four slots, the two-pattern check and the
// per-slot word of one of two tables.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_PANEL(X) \
  X(0x3B0D50, 0x3B1118)            \
  X(0x3B1118, 0x3B1198)            \
  X(0x3B1198, 0x3B1200)            \
  X(0x3B1200, 0x3B1330)            \
  X(0x3B1330, 0x3B1378)            \
  X(0x3B1378, 0x3B1418)            \
  X(0x3B1418, 0x3B1468)

namespace tu_003b0000_panel_layout {
// Reconstructed, not read: the entries, frames, steps and calls are stated;
// the words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPanelPlacedLayout[] = {
    {0x3B0D50, "reconstructed: the slot panel, the two input checks, the join by input, the join over the four "
               "slots, the two-pattern check and the two-table word"},
    {0x3B0D50, "frame 0xD0 (s0-s7, fp, ra at 0x30 .. 0xC0): 11; k, g, t, x = 0, y = 420, the two flag words "
               "(7); the table's address (2) and its copy by LDL/LDR, SDL/SDR (12); the JAL of 0x3B00F0 with "
               "s3 = 0 in its slot (2)"},
    {0x3B0DD8, "BEQ v0 to the epilogue 0x3B10E8 with a0 = g in its slot, the JAL of 0x3B01B0 (4); s0 = p, "
               "a0 = 1 and the JAL of 0x3B0078 (4); BGEZ v0 to 0x3B0E84 with fp = p + 1 in its slot, count s1, "
               "earlier s3 and i s0 cleared, a NOP (6)"},
    {0x3B0E10, "the loop: the JAL of 0x3B00F0 (2); BEQ to 0x3B0E4C, the JAL of 0x3B0078 (1, i) (4); BGEZ to "
               "0x3B0E4C, a NOP and the JAL of 0x3B0078 (0, i) (5); BNE g to 0x3B0E4C with i < k in its slot, "
               "count + 1 and earlier + the comparison (4); i + 1, SLTI, BNE 0x3B0E10 with 8 x earlier in its "
               "slot (4); 3, BNE to 0x3B0E6C with the pair's address in its slot, x LW (4); y LW + 420, the word "
               "+36 = 1, B 0x3B0EAC with p = m in its slot (6)"},
    {0x3B0E84, "p = 1 test by BNE to 0x3B0EAC with 6 in its slot, MULT, the member LH and BNE k with a NOP in "
               "its slot (9); p = 0 (1); BGEZ p to 0x3B0EC0 with a NOP in its slot, a NOP and the JAL of "
               "0x40C078 with a0 = 1 in its slot (5)"},
    {0x3B0EC0, "the position word and x (7), a0 = 1 and the JAL of 0x3B0078 (3); fp, s7 = t + 4k and the JAL "
               "of 0x3AFF08 with a0 = g in its slot (5); a0 = x, a1 = y, the halfword's address (4), BNE k to "
               "0x3B0F3C with the LH in its slot, SLTI 2, BEQ to 0x3B0F3C with the bit 0x10 in its slot, BEQ to "
               "0x3B0F30 with v1 = 1 in its slot (7), the JAL of 0x3CCEA8 with a2 = k in its slot (2); 0x3B0F30 "
               "1 and B 0x3B0F50 with the word +32 SW in its slot (3); 0x3B0F3C BLTZ fp to 0x3B0F50 with "
               "a2 = k in its slot, a NOP and the JAL of 0x3CCEA8 with a NOP in its slot (5)"},
    {0x3B0F50, "y + 10, the word +32 test by BNE with colour 0 in its slot (5), the bit 0x4 test by BEQ with "
               "the halfword's address in its slot (3), ADDU, LH, 9, SLTI, MOVZ (5), two NOPs and the JAL of 0x3977C0 "
               "with a0 = k in its slot (4)"},
    {0x3B0F94, "r as 32 bits, its sign, 22 by MOVN, s4 = r >= 0, the labels flag from bit 0x10 and fp (9), LH "
               "gp-0x6370 and BNE to 0x3B0FD4 with the flag's OR in its slot (3), the JAL of 0x3977B8 (2); 0x3B0FCC "
               "BEQ v0 to 0x3B1058 with v0 = -19 in its slot; 0x3B0FD4 the JAL of 0x3977B8 (2)"},
    {0x3B0FDC, "form B: BEQ v0 to 0x3B0FF4 with the LHU of gp-0x6E40 in its slot, 1, the clear and B 0x3B0FFC "
               "with gp-0x6370 = 1 in its slot (6); the count + 1 and SH (2); -28 and BEQ s1 to 0x3B1050 with "
               "the word +40 SW in its slot (3); the arguments (7) and the JAL of 0x3C6C60 with a NOP in its slot "
               "(2); the second text's arguments (7) and JAL with t2 = k + 65 in its slot (2); 0x3B1050 B 0x3B10A8 "
               "with w = 57 in its slot (2)"},
    {0x3B1058, "form A: t1 = colour, BEQ s1 to 0x3B10A4 with the word +40 SW in its slot (3), the arguments (5) "
               "and the JAL of 0x3C6C60 with t0 = 4 in its slot (2); the second text's arguments (7) and JAL with "
               "t2 = k + 1 in its slot (2); 0x3B10A4 w = 39 (1)"},
    {0x3B10A8, "BGEZ fp with the word +36 LW in its slot, 1, BNE with the bit 0x10 in its slot, BEQ s4 with a "
               "NOP, BEQ the bit with the word +40 LW in its slot (9), the sum and the four arguments (5) and the "
               "JAL of 0x3CCF40 with a NOP in its slot (2); 0x3B10E8 the ten LD, JR ra / ADDIU sp (12)"},
    {0x3B1118, "frame 0x10: 2; LH gp-0x74D0, 3 and BEQ to 0x3B118C with v0 = 0 in its slot (4); the four words "
               "LW, ORed, ANDI 0x800 and BEQ to 0x3B118C with a NOP (11), the JAL of 0x3BDF38 (2); BNE "
               "to 0x3B118C with v0 = 0 in its slot, a0 = 3, a NOP and the JAL of 0x3B90C0 (6); a0 = 4 and the "
               "JAL of 0x374CD8 with a1 = 0 in its slot (3); v0 = 1 (1); 0x3B118C LD ra, JR ra / ADDIU sp (3)"},
    {0x3B1198, "as 0x3B1118 to its second BEQ (17, to 0x3B11F0); a0 = 4, a NOP and the JAL of 0x374CD8 with "
               "a1 = 0 in its slot (4); v0 = 1 (1); 0x3B11F0 LD ra, JR ra / ADDIU sp (3); 0x3B11FC filler"},
    {0x3B1200, "frame 0x40 (s0-s2, ra at 0 .. 0x30): 5 and the JAL of 0x3B00F0 with s2 = k in its slot (2); BNE to "
               "0x3B1310 with 4k in its slot, the input word and BEQ with a NOP (8), gp-0x743C and BNE with g = 0 "
               "in its slot (3), gp-0x7440 and BEQ to 0x3B1260 with a NOP (3), gp-0x743E and BNE with g = 1 in its "
               "slot (3); g XOR 1, the counter's LHU/ADDIU/SH (5), the arguments (3), two NOPs and the JAL of "
               "0x3B01D0 (4); each later call its arguments and JAL (3, 4, 3, 2, 2, 4, 4, 4, 4); 0x3B1308 B "
               "0x3B1314 with v0 = 1 in its slot; 0x3B1310 v0 = 0; 0x3B1314 the epilogue (6); 0x3B132C filler"},
    {0x3B1330, "frame 0x30 (s0, s1, ra at 0 .. 0x20): 6; the loop head is the JAL of 0x3B1200 (2); the OR, k + "
               "1, SLTI and BNE 0x3B1348 with v0 = the result in its slot (5); the epilogue (5)"},
    {0x3B1378, "frame 0x10: 2, the two word bases 0x415718 and 0x415728 as start and end, 0xFFF3, 0x900, 0x100 and "
               "two NOPs (10 in all); the loop LHU b, LHU a (+0x10), AND, BNE to 0x3B13F8 with the second AND in "
               "its slot, BNE to 0x3B13F8 with a NOP, two NOPs and the JAL of 0x3B7A38 (11); BNE to 0x3B1404 and "
               "the JAL of 0x3BDF38 (4); BNE to 0x3B1404, a0 = 4 and the JAL of 0x374CD8 with a1 = 0 in its slot "
               "(5); B 0x3B1408 with v0 = 1 in its slot (2); 0x3B13F8 the step and BNE 0x3B13A0 with a NOP (3); "
               "0x3B1404 v0 = 0 (1); 0x3B1408 LD ra, JR ra / ADDIU sp (3); 0x3B1414 filler"},
    {0x3B1418, "frame 0x20 (s0 at 0, ra at 0x10): 3 and the JAL of 0x3977B8 with s0 = k in its slot (2); 4k, "
               "the base and BEQ to 0x3B1448 with a NOP (5), B 0x3B144C with the LW of 0x439B20 + 4k in its slot "
               "(2); 0x3B1448 the LW of 0x439B30 + 4k (1); 0x3B144C the epilogue (4); 0x3B145C-0x3B1464 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPanelTwinMarks[] = {
    {0x3B0E50, 0x3B0E54, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3B1358, 0x3B135C, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3B0FAC, 0x3B0FB0, kit::TwinKind::compare, "never negative: a0 masked with 0x10 just before"},
    {0x3B13A0, 0x3B13A8, kit::TwinKind::load, "both halfwords are ANDed with t0 = 0xFFF3 (zero-extended by ORI) before any use"},
};
}  // namespace tu_003b0000_panel_layout
