#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the per-slot button step (0x3C9ED8-0x3CA417): the armed
// slot's choice in mode 2, the kind refused when listed, the action code by
// the first button, the hand-off and the closing sound.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_BUTTONS(X)                         \
  X(0x3C9ED8, 0x3CA418) /* button step */

namespace tu_003c8000_buttons_layout {
// Reconstructed, not read: the entries, the frame, the calls, the jump table
// and the stores are stated; the words between them are placed, and every
// charge follows from them. No call returns at 0x3C9F2C in this layout: it
// is the label of the mode-2 test.
[[maybe_unused]] inline constexpr kit::PlacedLayout kButtonsPlacedLayout[] = {
    {0x3C9ED8, "reconstructed: the per-slot button step"},
    {0x3C9ED8, "frame 0xE0 (SQ s0-s7, fp, ra at 0x40-0xD0) (11); s0 = P, s1 = C, s2 = i, s3 = b (4); LW P+8, "
               "ORI 0x80, MOVZ b, ANDI 0x8F4, BEQ to 0x3CA3E4 / v0 = 1 (6); 0x3C9F2C (entry 189) LUI/LB mode, "
               "a0 = 2, BNE to 0x3CA038 / v0 = 30, MULT, s4 = 0x43B856 + 30i, the arming (BEQ 0x800, LBU, "
               "BNE, SB 1, the counter's low byte to s4 - 2), LBU armed, BEQ to 0x3CA038 / NOP, a0 = "
               "0x43B968, s5 = gp-27120 + 4i, s6 = 0x440C28 + 96i (34), JAL 0x3AD9A8 at 0x3C9FB4 / a1 = sp "
               "(2); 0x3C9FBC j = 0, B 0x3CA014 / fp = s6 (3); 0x3C9FC8-0x3C9FDC filler; 0x3C9FE0 (entry "
               "191) LW v, BLTZ to 0x3CA00C / NOP, six NOPs, JAL 0x3ADA18 at 0x3CA004 / a1 = sp (11); "
               "0x3CA00C j + 1, fp + 12; 0x3CA014 LW count, SLT, BNE back / NOP, JAL 0x358A98 at 0x3CA024 / "
               "a0 = sp (6); 0x3CA02C SW C+16, two NOPs; 0x3CA038 JAL 0x3C98C8 / a0 (2); 0x3CA040 BNE r to "
               "0x3CA064 / LUI, LB mode, v1 = 2, BNE to 0x3CA0C8 / NOP, LBU armed, BEQ to 0x3CA0C8 / NOP (9); "
               "0x3CA064 three NOPs, JAL 0x3800D8 at 0x3CA070 / a0 = 5 (5); 0x3CA078 SLTIU 5, BEQ to 0x3CA0C8 "
               "/ SLL, LUI, ADDU, LW 0x5204A0 + 4v, JR at 0x3CA090 / NOP (8); 0x3CA098-0x3CA09C filler; the "
               "cases 0x3CA0A0-0x3CA0C0: B 0x3CA0C8 / ORI b (2 each); 0x3CA0C8 s5, LW count, BLEZ to "
               "0x3CA12C / j = 0, two NOPs (8); 0x3CA0E8 (entry 201) the entry by MULT 12j, 96i, LW, LW "
               "C+16, j + 1, BEQ to 0x3CA3E4 / v0 = 2, LW count, SLT, BNE back / NOP (17); 0x3CA12C k, R = "
               "0x4FF690 + 16k (5), the six ANDI/BNE by bit with the next ANDI in each slot, NOP, B / NOP "
               "(15); the actions 0x80 (2), 0x40 (3), 0x10 (11), 0x20 (12), 0x04 (LH, v1 = -1, BEQ / v0 = 0, "
               "NOP, JAL 0x3AE608 at 0x3CA200 / a1 = 4, SLTU, SLL, NOP, B / SW: 12), 0x800 (LH, v1 = -1, BEQ "
               "to 0x3CA3E4 / v0 = 1, LUI/LB mode, v0 = 2, BEQ to 0x3CA3E4 / v0 = 1, four NOPs, JAL 0x3AE608 "
               "at 0x3CA250 / a1 = 4, BEQ to 0x3CA3E4 / v0 = 1, v0 = 4, SW: 19); 0x3CA268 the kind-55 flag "
               "and value 7 tests (9), JAL 0x3800D8 at 0x3CA28C / a0 = 6; 0x3CA294 BNE / v0 = 5, SW (3); "
               "0x3CA2A0 s3 = C + 20, the two gp words with BNE to 0x3CA344, o, SW sp+0x30, s5 and fp for "
               "slot o, B 0x3CA334 / j = 0 (18); 0x3CA2E8 (entry 205) LW, LW, BNE / LW, LW, BNE / NOP, nine "
               "NOPs, JAL 0x3C0210 at 0x3CA324 / NOP (17); 0x3CA32C SW C+20, j + 1; 0x3CA334 LW count, SLT, "
               "BNE back / fp + 12; 0x3CA344 a0, a1, five NOPs, JAL 0x3ADBE8 at 0x3CA360 / a2 = s3 (9); "
               "0x3CA368 n and c, SLT, BEQ to 0x3CA3CC / LUI, LB mode, a0 = 2, BNE to 0x3CA3B8 / v0 = 30, "
               "MULT, ADDU, LBU armed, v0 = 1, BEQ to 0x3CA3E0 / NOP (20); 0x3CA3B8 a0 = 4, JAL 0x374CD8 at "
               "0x3CA3BC / a1, B 0x3CA3E0 / NOP (5); 0x3CA3CC a0 = 5, a1, NOP, JAL 0x374CD8 at 0x3CA3D8 / NOP "
               "(5); 0x3CA3E0 v0 = 0; 0x3CA3E4 LQ ra, fp, s7-s0, JR ra / ADDIU sp (12); 0x3CA414 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kButtonsTwinMarks[] = {
    {0x3C9F5C, 0x3C9F60, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C9F74, 0x3C9F78, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3C9F7C, 0x3C9F80, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3CA058, 0x3CA05C, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C9F30, 0x3C9F34, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3CA048, 0x3CA04C, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3CA390, 0x3CA394, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3CA0EC, 0x3CA0F0, kit::TwinKind::muldiv, "j (s7) counts up by one from 0, times 12"},
    {0x3CA3A8, 0x3CA3AC, kit::TwinKind::load, "the armed byte is only compared for equality with 1"},
    {0x3CA230, 0x3CA234, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3CA120, 0x3CA124, kit::TwinKind::compare, "the count is positive past the blez at 0x3CA0D8 and j (s7) counts up by one from 1 to it"},
};
}  // namespace tu_003c8000_buttons_layout
