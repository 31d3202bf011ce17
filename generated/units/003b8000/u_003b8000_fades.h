#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the state machine on the mode pair's second halfword with
// its timed fades (0x3B9178-0x3B94E7). Start and end (first address past),
// in address order.
#define ROUTINES_003B8000_FADES(X) \
  X(0x3B9178, 0x3B94E8)

namespace tu_003b8000_fades_layout {
// The entries and every block's charge are stated; where the words inside a
// block are not, their order is placed, and the spare words named.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFadesPlacedLayout[] = {
    {0x3B9178, "one step of the second-halfword state machine, its cases and the common tail"},
    {0x3B9178, "dispatch: ADDIU sp, LH, two SDs, s1 = 0, s0 = gp-0x6BE8, SLTIU, BEQ to 0x3B9444 with the SD of "
               "ra in its slot (9); the table address by LUI/ADDIU, SLL, ADDU, LW, JR a0 / NOP (7)"},
    {0x3B91E0, "start case: LBU, v0 = 2, BEQ to 0x3B921C with v0 = 13 in its slot (4); 0x3B91F0 LBU, BNE to "
               "0x3B9214 with v0 = 10 in its slot (3), 0x3B91FC the JAL of 0x3C4868 / NOP (2); 0x3B9204 LBU, SH, "
               "B to the epilogue with the SH of the mode in its slot (4); 0x3B9214 B to the tail with the SH "
               "of 10 in its slot (2); 0x3B921C SH v1 (the 2 just read) and the JAL of 0x3992C8 with a0 = 0 in "
               "its slot (3), returning into the fade in"},
    {0x3B9230, "fade in: v1, LHU, LW, LUI at/MTC1 f1, SUBU, ANDI, MTC1, CVT.S.W, C.LT.S, BC1F to 0x3B927C / NOP "
               "(12); 0x3B9260 DIV.S, LUI at/MTC1 f12, MUL.S, an unused word, B to 0x3B9378 / NOP (7); 0x3B927C "
               "BNE v1 to the tail with s1 = 0x80 in its slot (2); 0x3B9284 v0 = 9, SW, B with the SH in its "
               "slot (4)"},
    {0x3B9294, "0x3B9294 B to 0x3B92A0 with v0 = 13 in its slot (2); 0x3B929C v0 = 3 (1); 0x3B92A0 s1 = 0x80, B "
               "with the SH in its slot (3); 0x3B92AC v0 = 1, LBU, SW, BNE to 0x3B92D0 with s1 = 0x80 in its slot "
               "(5), the JAL of 0x3992C8 with a0 = 1 (2); 0x3B92C8 B to 0x3B943C with the LBU in its slot (2); "
               "0x3B92D0 v0 = 4 and its SH (2)"},
    {0x3B92D8, "the waits and the fade out: LHU, LW, LUI at/MTC1 f1, SUBU, ANDI, MTC1, CVT.S.W, C.LT.S, an unused "
               "word, BC1F with its slot (12 each); wait: 0x3B9308 v0 = 5, SW, B with the SH in its slot (4); "
               "fade out: BC1F to 0x3B9354 with v0 = 6 in its slot, 0x3B9348 SW 0, B with the SH in its slot "
               "(3), 0x3B9354 DIV.S, LUI at/MTC1 f12, LUI at/MTC1 f1, SUB.S, MUL.S and two unused words (9); "
               "0x3B9378 the JAL of 0x40EBA0 / NOP (2); 0x3B9380 B to the tail with s1 = v0 in its slot (2); "
               "short wait: BC1F to 0x3B9448 with LUI v1 0x41 in its slot"},
    {0x3B9388, "0x3B9388 LBU, a0 = 13, LBU, SH, BNE to the tail with the SH of 0 in its slot (6); 0x3B93A0 three "
               "LDs, J 0x3C4868 with ADDIU sp in its slot (5); 0x3B93BC v1, BEQ to 0x3B9438 with v0 = 2 in its "
               "slot (3); 0x3B93C8 BNE to 0x3B9448 with LUI v1 in its slot (2); 0x3B93D8 v0 = 11, B with the SH "
               "in its slot (3); 0x3B93EC BNE to 0x3B9448 with LUI v1 in its slot (2); 0x3B93F4 LHU, v0 = 12, SH, "
               "B with the SW in its slot (5); 0x3B9438 LBU (1); 0x3B943C the two SHs (2) into the tail"},
    {0x3B9444, "tail: LUI v1 (1); 0x3B9448 a0, four LWs, three ORs, ANDI, BEQ with v0 = 1 in its slot (11); SW "
               "(1); 0x3B9478 LW, BEQ to 0x3B94A0 with the second LW in its slot (3); BEQ to 0x3B94A4 with the LH "
               "in its slot (2); the JAL of 0x3B90C0 with a0 = 3 (2); 0x3B9494 a0 = 4, the JAL of 0x374CD8 with "
               "a1 = 0 (3); 0x3B94A0 LH (1); four BEQs, each with the next value in its slot (2 each); a3, a1, "
               "the JAL of 0x3C4990 with a2 in its slot (4); 0x3B94D4 three LDs, JR ra with ADDIU sp (5)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kFadesTwinMarks[] = {
    {0x3B91F0, 0x3B91F4, kit::TwinKind::load, "the value is only compared for equality with 13"},
};
}  // namespace tu_003b8000_fades_layout
