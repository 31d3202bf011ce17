#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the screen-sprite list append, the trail set-up (head
// counter, 18 random piece frames, the trail matrix) and the beam trail from
// one 3-D point to another (head sprite and up to 36 oriented pieces).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_SPRITES(X) \
  X(0x3A8BC0, 0x3A8C50)              \
  X(0x3A8C50, 0x3A8D08)              \
  X(0x3A8D08, 0x3A9488)

namespace tu_003a8000_sprites_layout {
// Reconstructed, not read: the entries, the frames' contents, the calls and
// the steps are stated; the words between them are placed, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSpritesPlacedLayout[] = {
    {0x3A8BC0, "reconstructed: the list append 0x3A8BC0, the trail set-up 0x3A8C50 and the beam trail 0x3A8D08"},
    {0x3A8BC0, "LHU v0 count, SLTIU v1 < 36, BEQ 0x3A8C38 / ADDIU v1 = n + 1 (4); SH count, e = 0x8D6AA0 + 0x60 n "
               "(SLL, ADDU, SLL, LUI, ADDIU, ADDU), SH a2, SH a3, LWL/LWR t7 colour, ADDIU t1 row, DADDU t3 = a0, "
               "ADDIU t2 = 4 (14); loop head 0x3A8C08: three LW, ADDIU t2, three SW, ADDIU t3, BNE / ADDIU t1 (10 a "
               "row); SWL/SWR colour at e+0x50, JR ra / NOP (4); a full list BEQ then JR ra / NOP at 0x3A8C38 (4 + 2); "
               "0x3A8C40-0x3A8C4C filler"},
    {0x3A8C50, "frame 0x70, not 0x60: the 64-byte matrix at sp and the five saved doublewords (s0-s3 at "
               "sp+0x40-0x58, ra at sp+0x60) do not fit in 0x60. ADDIU sp, five SD, ANDI s3, the head clear "
               "(SLL, ADDU, SH), s1 = 0x8D0000 + 72 a0 (SLL, SLL, ADDU, LUI, ADDU), ADDU s0 = 0 (16); loop head "
               "0x3A8C90 JAL 0x40FBD0 / NOP (2), then ANDI, SLL, ADDU, SH at +0x7820, ADDIU s0, SLTI, BNE / NOP (8); "
               "a1 and a2 (SUBU, ANDI 0xB8A0, LUI, ADDIU 0x879640, ADDU, ADDIU 0x1BF0, LUI, ADDIU 0x437CD0), JAL "
               "0x34A7A8 / DADDU a0 = sp (10); ADDIU a1 = gp-0x6EA8, JAL 0x3531F0 / DADDU a0 = sp (3); five LD, JR ra / "
               "ADDIU sp (7)"},
    {0x3A8D08, "frame 0x250: f20-f27 at sp+0x1D0-0x1EC, s0-s7, fp, ra at sp+0x1F0-0x238. Prologue 0x3A8D08 (ADDIU "
               "sp, ten SD, eight SWC1, s0-s2 = a0-a2, s3 = i, the three stack words, fp = kind by MOVN, s4 = gp + 2i, "
               "s7 = 72i, s6 = 0), JAL 0x34A7D8 / DADDU a0 = sp (37): a1 still holds point A as the routine got it"},
    {0x3A8D9C, "both points by LW, MTC1, CVT.S.W, NEG.S of y and z, SWC1 (28), 1.0 in both w (4), the colour word "
               "(3), d = B' - A' into f27, f26, f25 (3), head counter test LH, SLTI 15, BEQ 0x3A8FCC / ADDIU a0 (4), "
               "a1, LUI a2, JAL 0x34A7A8 / ADDIU a2 (4); 0x3A8E54: three arguments, JAL 0x34B2A0 / ADDIU a0 (5)"},
    {0x3A8E68, "head tests: four LW, ORI 0xFDE8, SLTU, BNE / NOP, BEQ w / NOP (10); MTC1, CVT.S.W, LWC1 gp-0x7DE8, "
               "DIV.S, CVT.W.S, MFC1 s (6); x < s, y < s, x > 0xFFF0 - s, y > 0xFFF0 - s by SLT, BNE / NOP, ORI, SUBU "
               "(14); z + 300, four corner values, twelve SW, three arguments, LH a3, NOP, JAL 0x3A8BC0 / NOP (24); "
               "0x3A8F40: two LW, BNE / NOP, BNE / NOP, JAL 0x3A9698 / NOP (8); 0x3A8F60: BNE / NOP, LH, ADDIU, B "
               "0x3A8FCC / SH (6); 0x3A8F78-0x3A8FC8 filler (not reached)"},
    {0x3A8FCC, "the segment (entered from every head path): three MUL.S, two ADD.S, SQRT.S, LUI/MTC1 500.0, JAL "
               "0x40EBA0 / DIV.S f12 (10); 0x3A8FF4: DADDU s5 = n, BEQ / NOP (3); ADDIU 500, MULT, the guard BNE "
               "0x3A9008 / NOP, BREAK at 0x3A9010 (5 when n is not 0); the unsigned conversion MTC1, BGEZ / CVT.S.W "
               "(3), for bit 31 LUI 0x4F80, MTC1, ADD.S (3); three DIV.S into f24, f23, f22, P = B' (four LWC1, four "
               "SWC1), P - step (three SUB.S, four SWC1), colour 0x80808080 (LUI, ORI, SW), B 0x3A90F4 / NOP (23); "
               "0x3A9088-0x3A90F0 filler (not reached); 0x3A90F4: three arguments, JAL 0x34B2A0 / ADDIU a3 (5)"},
    {0x3A9108, "n = 36 when n > 36 (SLTIU 37, BNE / NOP, ADDIU: 3 or 4), BEQ n 0x3A93EC / NOP (2); loop head 0x3A9120: "
               "three arguments, JAL 0x34B2A0 / ADDIU a3 (5); 0x3A9134: seven LW, ORI 0xFDE8, SLTU, BNE 0x3A93B0 / "
               "SLTU, BNE / NOP (13); the previous point in the window: SLTI, BNE / ORI, SLT, BNE / SLTI, BNE / ORI, "
               "SLT, BEQ 0x3A91C0 / NOP (11, each earlier exit to 0x3A9194 after 3, 6 or 8); 0x3A9194 the current "
               "point the same way to 0x3A93B0 (11, or 3, 6, 8); 0x3A91C0: BEQ w 0x3A93B0 / MTC1 (2), CVT.S.W, LW, "
               "ADDIU 7200, MULT, MTC1, CVT.S.W, DIV.S f20, MTC1 zero, C.LT.S, BC1F 0x3A91F8 / NOP (11), MOV.S f20 = "
               "0.0 (1); 0x3A91F8: two SUBU, two MTC1, two CVT.S.W, NEG.S f12, B 0x3A9254 / NOP (9); 0x3A921C-0x3A9250 "
               "filler (not reached); 0x3A9254 JAL 0x407B28 / NOP (2)"},
    {0x3A925C, "phi: LWC1 gp-0x7DE4, SUB.S f21, JAL 0x407640 / MOV.S f12 (4); 0x3A926C, 0x3A9278, 0x3A9284: MOV.S of "
               "the result, JAL / MOV.S f12 = phi (3 each): the cosine twice, then the sine twice, the second result "
               "of each is the one used; 0x3A9290: two MUL.S, two CVT.W.S, two MFC1, six LW, eight SUBU/ADDU, twelve "
               "SW, the piece counter address (SLL, ADDU, LUI, ADDU), LH, ADDIU 7, B 0x3A9344 / NOP (40); "
               "0x3A9330-0x3A9340 filler (not reached); guard BNE 0x3A9344 / DIV, BREAK at 0x3A934C (3); 0x3A9350: "
               "MFHI a3, SH, a0, a1, a2 = kind + 1, t0 = kind + 2, JAL 0x3A8BC0 / MOVZ a2 (8)"},
    {0x3A9370, "two LW, BNE / NOP, BNE / NOP, JAL 0x3A9698 / NOP (8); 0x3A9390: BNE / NOP, LH, ADDIU, B 0x3A93B0 / SH "
               "(6); 0x3A93A8-0x3A93AC filler; 0x3A93B0 (every skipped piece joins here): LQ/SQ the current point "
               "to the previous, three LWC1, three SUB.S, three SWC1, ADDIU k, SLTU, BNE 0x3A9120 / NOP (15); "
               "0x3A93EC: ten LD, eight LWC1, JR ra / ADDIU sp (20); 0x3A943C-0x3A9484 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSpritesTwinMarks[] = {
    {0x3A93B0, 0x3A93EC, kit::TwinKind::compare, "s6 counts up by one from 0 and s5 is 0 to 36 (clamped before)"},
    {0x3A8CAC, 0x3A8CB0, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 18"},
    {0x3A8BC4, 0x3A8BC8, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
};
}  // namespace tu_003a8000_sprites_layout
