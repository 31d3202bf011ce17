#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the second part of the eight-position menu step 0x3B7B98
// (0x3B8000-0x3B875F), run in the frame of its first part in unit 0x3B4000.
// Start and end (first address past), in address order.
#define ROUTINES_003B8000_PANEL(X) \
  X(0x3B8000, 0x3B8760)

namespace tu_003b8000_panel_layout {
// The entries and every block's charge are stated; where the words inside a
// block are not, their order is placed, and the spare words named. Two
// blocks keep the words the entries leave them, not the stated charge (the
// entries hold): the ordinary row at 0x3B8318, 6 (stated 9; it lies between
// 0x3B8310's branch and the row-3 test, whose JAL returns at 0x3B8340), and
// the second panel's box call at 0x3B846C, 8 (stated 10; its JAL returns at
// 0x3B848C after the fixed 0x3B8440). The second panel's a1 = 10 is set in
// each caption block after the cursor test, so that the [4], [8] and [7]
// around it hold.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPanelPlacedLayout[] = {
    {0x3B8000, "the second part of the eight-position menu step, in the first part's frame"},
    {0x3B8000, "0x3B8000 LBU, XORI, MOVN (3); 0x3B800C five argument words and the JAL of 0x3DC768 with t2 in its "
               "slot (7); 0x3B8028 LHU, ANDI, BNE with LUI v0 0x5F in its slot (4); LW, BEQ to 0x3B8134 with the "
               "same LUI (3); 0x3B8044 t0, LWL, LWR, SWL, SWR, the JAL of 0x3977B8 with s1 in its slot (7); "
               "0x3B8060 BEQ to 0x3B80B8 with ORI 0xB8A0 (2); ADDIU, MULT v0, LUI/ADDIU s0, a0, ADDU and the JAL "
               "of 0x3AFFB8 with the LH in its slot (8); 0x3B8088 eight argument words and the JAL of 0x3C6C60 "
               "(10); 0x3B80B0 B 0x3B8138 with LUI v0 0x52 (2); 0x3B80B8 the JAL of 0x3B0340 (2); 0x3B80C0 BEQ "
               "to 0x3B8110 with ORI 0xB8A0 (2); 0x3B80C8 as 0x3B8068 (8); 0x3B80E8 six words and the JAL (8); "
               "0x3B8108 B (2); 0x3B8110, after it in address order, the side-number caption: seven words and "
               "the JAL returning at 0x3B8134 (9); 0x3B8134 LUI (1)"},
    {0x3B8138, "0x3B8138 ADDIU a0, three LDL/LDR pairs, three SDL/SDR pairs, the fourth pair with its SDR in the "
               "JAL's slot (18); 0x3B8180 BEQ to 0x3B81D0 with a1 in its slot (2); the JAL of 0x3DEB80 (2); "
               "0x3B8190 six words and the JAL of 0x3DBCF0 with ORI t1 in its slot (8); 0x3B81B0 five words and "
               "the JAL of 0x3E5268 with ORI a3 in its slot (7); 0x3B81CC a1 (1); 0x3B81D0 four words (4)"},
    {0x3B81E0, "rows: 0x3B81E0 BNE to 0x3B81F8 with LUI a3 (2), the JAL of 0x3BFEF8 (2), 0x3B81F0 BEQ to 0x3B8374 "
               "with LUI a3 (2); 0x3B81F8 v0 = 8, LBU, BNE to 0x3B820C with s1 - 4 in its slot (4), 0x3B8208 s1 - "
               "2 (1), 0x3B820C SLTIU, BNE to 0x3B8378 with s2 in its slot (3); 0x3B8218 LW, BNE to 0x3B8318 with "
               "s0 = 5 (3); 0x3B8224 nine words and the JAL of 0x3C6C60 with s5 in its slot (11); 0x3B8250 nine "
               "words (t2, a2 and v1 from one LUI) (9); 0x3B8274 four LDs, four SDs, two ADDIUs, an unused word, "
               "BNE / NOP (13); 0x3B82A8 twenty-four words and the JAL of 0x3BB680 with the last SH in its slot "
               "(26); 0x3B8310 B 0x3B8330 with t3 = 3 (2); 0x3B8318 six words (6); 0x3B8330 BNE to 0x3B834C with "
               "the ADDU in its slot (2); the JAL of 0x3B7B18 (2); 0x3B8340 ADDIU, MOVZ, ADDU (3); 0x3B834C six "
               "words and the JAL of 0x3C6C60 with a3 in its slot (8); 0x3B836C B 0x3B8378 with s6 in its slot "
               "(2); 0x3B8374 s2 (1); 0x3B8378 the latch: s1, SLTI, BNE with a2 = 3 (4); 0x3B8388 LHU (1)"},
    {0x3B838C, "list input: 0x3B838C ANDI (1); 0x3B8390 BEQ to 0x3B8614 (2); BEQ to 0x3B83BC with s0 = 0 (2); the "
               "toggle (7); 0x3B83BC LW, v0 = 3, BNE to 0x3B83F4 (4); the JAL of 0x3B7B18 (2); 0x3B83D4 BNE (2); "
               "four words and B 0x3B8450 with the SW of 6 in its slot (6); 0x3B83F4 BEQ to 0x3B8460 with the LHU "
               "(2); BNE s0 to 0x3B8464 (2); LH, BEQ to 0x3B8448 with word B's LW (3); a0 = 3, LW, ORI, BNE to "
               "0x3B8438 with word B's SW (5); SH, the JAL of 0x3B7998 with a0 = 1 (3); 0x3B8430 B 0x3B8460 (2); "
               "0x3B8438 the JAL of 0x35A518 (2); 0x3B8440 B 0x3B8708 with a0 = 4 (2); 0x3B8448 LW, ANDI (2); "
               "0x3B8450 the release: ORI, SH, SW, a2 (4)"},
    {0x3B8460, "second panel: 0x3B8460 ANDI (1); 0x3B8464 BNE to 0x3B85F8 with ANDI 0x800 (2); 0x3B846C six words "
               "and the JAL of 0x3DC768 (8); 0x3B848C LW, v0 = 3, BNE to 0x3B8514 with LUI a0 in its slot (4); "
               "0x3B849C a1 = 10 and four words, an unused word, the JAL of 0x3C6C60 with t1 (8); 0x3B84BC the "
               "JAL of 0x3B1468 (2); 0x3B84C4 BEQ to 0x3B8584 with the LH (2); the JAL of 0x3DEB80 (2); 0x3B84D4 "
               "as 0x3B8190 (8); 0x3B84F4 four words and the JAL of 0x3E5268 (6); 0x3B850C B 0x3B8584 with the LH "
               "(2); 0x3B8514 a1 = 10 and four words, the JAL of 0x3C6C60 with t1 (7); 0x3B8530 to 0x3B8580 as "
               "0x3B84BC to 0x3B850C, then the LH (1)"},
    {0x3B8584, "0x3B8584 t1, t2, XORI, 0xB in a0, two MOVZs, LUI/ADDIU a0, a1, a2, a3, the JAL of 0x3C6C60 with "
               "t0 (13); 0x3B85B8 LH, BEQ to 0x3B85DC with a0 = 0 (3); two words and the JAL of 0x3BB890 with "
               "a3 (4); 0x3B85D4 B 0x3B85F4 with the LHU (2); 0x3B85DC three words and the JAL (5); 0x3B85F0 LHU "
               "(1); 0x3B85F4 ANDI (1); 0x3B85F8 BEQ with word A's LW (2), five words (5)"},
    {0x3B8614, "0x3B8614 ANDI, BEQ to 0x3B8658 with the LW of sp+0x90 (3); the JAL of 0x3B4938 with a1 (2); "
               "0x3B8628 ANDI, BEQ to 0x3B8640 with the LHU (3), three words (3); 0x3B8640 ANDI, BNE to 0x3B865C "
               "(3), three words (3); 0x3B8658 ANDI (1); 0x3B865C BEQ to 0x3B8694 with the LW of sp+0x94 (2); "
               "BNE to 0x3B8698 (2); the JAL of 0x3B2E08 (2); 0x3B8674 BEQ to 0x3B8694 with the LHU (2); six "
               "words (6); 0x3B8694 ANDI (1); 0x3B8698 BEQ to 0x3B86C0 with SLL (2); the JAL of 0x3F3118 with "
               "SRA (2); 0x3B86A8 BEQ to 0x3B86FC with word A's LW (2); ORI, LHU, B 0x3B86F4 with the ANDI (4); "
               "0x3B86C0 ANDI, BEQ to 0x3B86FC with the LW of sp+0x90 (3); SLL, SRA, SLL and the JAL of 0x3F1CB8 "
               "with SRA (5); 0x3B86E0 BEQ (2); ORI, LHU, ANDI (3); 0x3B86F4 SW, SH (2)"},
    {0x3B86FC, "closing: 0x3B86FC LW, BEQ to 0x3B8718 with a0 = 5 (3); 0x3B8708 the JAL of 0x374CD8 with a1 = 0 "
               "(2); 0x3B8710 B 0x3B8730 with the LD of ra (2); 0x3B8718 LW, BEQ to 0x3B872C with a0 = 3 (3); the "
               "JAL of 0x374CD8 (2); 0x3B872C LD ra (1); 0x3B8730 nine LDs, JR ra with ADDIU sp 0x140 (11); "
               "0x3B875C an unused word"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPanelTwinMarks[] = {
    {0x3B83DC, 0x3B83E0, kit::TwinKind::load, "the value is only masked with 0xFFF7"},
    {0x3B8404, 0x3B8408, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B85B8, 0x3B85BC, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B86B4, 0x3B86B8, kit::TwinKind::load, "the value is only masked with 0xFFDF"},
    {0x3B86EC, 0x3B86F0, kit::TwinKind::load, "the value is only masked with 0xFFBF"},
    {0x3B837C, 0x3B8380, kit::TwinKind::compare, "the row s1 counts up by one from 0 to 8 (set to 0 at 0x3B81D8, s2 = s1 + 1 on every path)"},
};
}  // namespace tu_003b8000_panel_layout
