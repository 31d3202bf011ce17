#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the share-list row's second half (0x3C8000-0x3C80E7), the
// two record tables and the share list with their row loops
// (0x3C80E8-0x3C8A4F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_LISTS(X)                                  \
  X(0x3C8000, 0x3C80E8) /* share-list row, from the icon on */      \
  X(0x3C80E8, 0x3C81D8) /* rank the ascending table */             \
  X(0x3C81D8, 0x3C8270) /* ascending rows */                        \
  X(0x3C8270, 0x3C83A8) /* sort ten 8-byte records */               \
  X(0x3C83A8, 0x3C8428) /* sort the descending table */             \
  X(0x3C8428, 0x3C84B8) /* descending rows */                       \
  X(0x3C84B8, 0x3C8658) /* build the share list */                  \
  X(0x3C8658, 0x3C8710) /* share-list rows */                       \
  X(0x3C8710, 0x3C8760) /* plain rows by list number */             \
  X(0x3C8760, 0x3C8768) /* on to 0x3B7888 */                        \
  X(0x3C8768, 0x3C8808) /* ascending rows, highlighted */           \
  X(0x3C8808, 0x3C88A0) /* descending rows, highlighted */          \
  X(0x3C88A0, 0x3C8A38) /* default records */                       \
  X(0x3C8A38, 0x3C8A50) /* reset the records */

namespace tu_003c8000_lists_layout {
// Reconstructed, not read: the entries, frames, saved registers, calls and
// stores are stated; the words between them are placed, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kListsPlacedLayout[] = {
    {0x3C8000, "reconstructed: the share-list row's second half, the record tables, the share list and the row loops"},
    {0x3C8000, "XORI, s0 = 36, MOVN s0 = s5, s2 = s4 + 160, a0 = 1, JAL 0x3CD918 at 0x3C8014 / a1 = 1 (7); 0x3C801C "
               "s1 = s3 - 57, a0 = 1, JAL 0x3CD868 / a1 = 1 (4); 0x3C802C a0, a1, JAL 0x3C7278 / a2 = 14 (4); "
               "0x3C803C ORI/DSLL/ORI 0x80808080, SD gp-27064, a0, a1, JAL 0x3CC078 / a2 = 0 (8); 0x3C805C a0-a2, "
               "JAL 0x3CBFB8 / a3 = 0 (5); 0x3C8070 a0, a1, JAL 0x3CF1E8 / a2 (4); 0x3C8080 a0, JAL 0x3C74A8 / a1 "
               "(3); 0x3C808C a0-a2, JAL 0x3C7530 / a3 (5); 0x3C80A0 JAL 0x3C9458 / a0 (2); 0x3C80A8 LQ ra (1); "
               "0x3C80AC a0 = 0, a1 = 639, a2 = 0, a3 = 447, LQ fp, s7, s6, s5-s0, J 0x3DBAA8 / ADDIU sp 160 (15)"},
    {0x3C80E8, "frame 112 (SD s0 at 80, ra at 96) (3), s0, SH 150 +288, SH 10 +292, i, pair and record pointers, "
               "NOP (9); 0x3C8118 (entry 13) LW, SW, SW, i + 1, pair + 8, SLTI, BNE back / record + 12 (8); a0, a1 = "
               "10, a2 = 1, JAL 0x35C5D0 at 0x3C8144 / NOP (5); 0x3C814C j = 0 and two pointers (3); 0x3C8158 "
               "(entry 15) LW, SH, j + 1, pair + 8, SLTI, BNE back / +2 (7); LW p, j, order and table pointers, "
               "three NOPs (7); 0x3C8190 (entry 16) LHU, 12k + table by shifts, BEQ p to 0x3C81C0 / v0 = j, j + 1, "
               "SLTI, BNE back / +2 (11); v0 = -1; 0x3C81C0 LD ra, LD s0, JR ra / ADDIU sp (4); 0x3C81D0-0x3C81D4 "
               "filler"},
    {0x3C81D8, "row loops (0x3C81D8, 0x3C8428, 0x3C8768, 0x3C8808 alike): frame 64 (SQ s0-s2, ra) (5), s1, LHU "
               "count into v1 (2); 0x3C81D8: BEQ to 0x3C8258 / j = 0, s2 = the order's address, two NOPs (5); the "
               "others: BEQ to the LQ s2 after the loop's BNE / LQ ra, j = 0, s2, one NOP (5); the head (entries "
               "18, 30, 51, 54): LHU k, LH position, the record address by shifts, v1 = 93, MULT, the flag where "
               "highlighted (LHU +444, XOR, SLTIU), the other arguments, JAL the row routine / order + 2 (14, 12 + "
               "NOP, 16, 14 + NOP words with the JAL's two); the return point: LHU count into v1, j + 1, SLT, BNE "
               "back / NOP, then LQ ra in 0x3C81D8, / LQ ra in the others, LQ s2-s0, JR ra / ADDIU sp (11 or 10); "
               "0x3C8804 filler"},
    {0x3C8270, "frame 320 (SQ s0-s7, fp, ra at 160-304) (11), s0, s1, s3 = -1, i, r, c = sp + 80, pairs = sp (7); "
               "0x3C82B8 (entry 21) LBU, LBU, LH, SB, SB, SH, SW i, SW value, XOR, MOVZ found, a0, JAL 0x35C488 at "
               "0x3C82E4 / a1 (13); 0x3C82EC i + 1, r + 8, c + 8, SLTI, BNE back / pairs + 8 (6); a0 = sp, a1 = 10, "
               "a2 = 0, two NOPs, JAL 0x35C5D0 at 0x3C8318 / NOP (7); 0x3C8320 j, destination (2); 0x3C8328 (entry "
               "24) pair j's index, c_k by shifts, LBU, LBU, LH, SB, SB, SH, a0, a1, JAL 0x35C488 at 0x3C8360 / j + "
               "1 (16); 0x3C8368 SLTI, destination + 8, BNE back / v0 = found, LQ ra, fp, s7-s0, JR ra / ADDIU sp "
               "(16)"},
    {0x3C83A8, "frame 32 (SD s0, ra) (3), s0, LW a1 +4, JAL 0x3C8270 at 0x3C83BC / a0 (4); 0x3C83C4 v1 = -1, BEQ "
               "to 0x3C83DC / SLL, ADDU, ADDIU 128, SW +4 (6); 0x3C83DC SH 10 +292, j, order pointer, NOP (5); "
               "0x3C83F0 (entry 28) SH, j + 1, SLTI, BNE back / +2 (5); SH 150 +288, LD ra, LD s0, JR ra / ADDIU sp "
               "(6); 0x3C841C-0x3C8424 filler"},
    {0x3C84B8, "frame 448 (SQ s0-s6, ra at 320-432) (9), s0, LUI s5 0x44, a1 = sp, s6 = 34, JAL 0x3AD9A8 at "
               "0x3C84EC / a0 = 0x43B968 (6); 0x3C84F4 a0, a1, JAL 0x3BFF48 / NOP (4); 0x3C8504 v1 = -1, BEQ to "
               "0x3C8530 / s1 = s, a0, JAL 0x35CD48 / NOP (6); 0x3C851C BEQ to 0x3C8530 / ADDU, v0 = 1, SB, NOP (5); "
               "0x3C8530 i, total, two NOPs (4); 0x3C8540 (entry 36, the loop head at its JAL) JAL 0x35CD48 / a0 = "
               "i (2); 0x3C8548 i + 1, ADDU total, SLT, BNE back / NOP, JAL 0x3ADA68 at 0x3C855C / a0 = sp (7); "
               "0x3C8564 s3 = n, SH +292, i, P pointer, a0 = sp (5); 0x3C8578 (entry 39, the loop head at its JAL) "
               "JAL 0x3ADA08 / a1 = i (2); 0x3C8580 BEQ to 0x3C85B4 / NOP, SW i, JAL 0x35CD48 / a0 = i (5); 0x3C8594 "
               "SW c, a0, P + 8, JAL 0x35C558 / a1 = total (5); 0x3C85A8 SLL, ADDU, SH +372 (3); 0x3C85B4 i + 1, "
               "SLT, BNE back / a0 = sp (4); a0 = sp + 48, a1 = n, NOP, JAL 0x35C5D0 at 0x3C85D0 / a2 = 0 (5); "
               "0x3C85D8 BEQ n to 0x3C8608 / j, two pointers (4); 0x3C85E8 (entry 44) LW, j + 1, SH, +8, SLTU, BNE "
               "back / +2, NOP (8); 0x3C8608 SH 130 +288, LW P[0], SLL, ADDU, LHU, SH +440, LQ ra, s6-s0, JR ra / "
               "ADDIU sp (17); 0x3C864C-0x3C8654 filler"},
    {0x3C8658, "frame 80 (SQ s0-s3, ra) (6), s1, LHU count into v1, BEQ to 0x3C86F4 / LQ ra, j = 0, s2 = the "
               "order's address, s3 = the shares' address, NOP (8); 0x3C8690 (entry 46) LHU k, "
               "LH position, SLL/ADDU/LHU share, LW pitch, MULT, LW +368, SLT, LHU fade, MOVN 0, t0, ADDU row, LHU "
               "+440, a0, t1 = 0, t3 = 0, order + 2, JAL 0x3C7F60 at 0x3C86D8 / NOP (19); 0x3C86E0 LHU count, j + "
               "1, SLT, BNE back / LQ ra, LQ s3-s0, JR ra / ADDIU sp (11); 0x3C870C filler"},
    {0x3C8710, "LUI v1 0x44, BEQ 0 to 0x3C873C / v0 = 1, BEQ 1 to 0x3C8744 / v0 = 2, BEQ 2 to 0x3C874C / SLTI, "
               "XORI, ADDIU, JR ra / a0 = 0x440000 (11); 0x3C873C, 0x3C8744, 0x3C874C J to the row loop / a0 = "
               "0x440D50 (2 each); 0x3C8754-0x3C875C filler"},
    {0x3C8760, "J 0x3B7888 / NOP (2)"},
    {0x3C88A0, "frame 240 (SQ s0-s6, ra at 112-224) (9), LUI/ADDIU 0x520388 and 0x5203A0 (4), LDL/LDR, LDL/LDR, "
               "LWL/LWR, SDL/SDR, SDL/SDR, SWL/SWR to sp + 0 (12), the same to sp + 32 (12), LUI/ORI s3 = 0x57030, "
               "LUI/ADDIU s0 = 0x440D58, LUI/ADDIU a0 = 0x51E850, JAL 0x3AD9A8 at 0x3C894C / a1 = sp + 64 (8); "
               "0x3C8954 i, s2 = sp, five NOPs (7); 0x3C8970 (entry 58) LBU, LBU, SW +0, SB +4, SB +5, a0, +12, +2, "
               "two NOPs, JAL 0x3D01C0 at 0x3C8998 / i + 1 (12); 0x3C89A0 SLTI, BNE back / NOP, i, s2 = sp + 32, s4 "
               "= 9 (6); 0x3C89B8 (entry 60) LBU, LBU, SB, SB, SUBU/SRA/ADDIU, SH +2, a0, LBU +0 again, +8, +2, "
               "NOP, JAL 0x3D01C0 at 0x3C89EC / i + 1 (15); 0x3C89F4 SLTI, BNE back / a1 = 0, LUI, JAL 0x3C8270 "
               "at 0x3C8A04 / ADDIU 0x440DD0 (6); 0x3C8A0C LQ ra, s6-s0, JR ra / ADDIU sp (10); 0x3C8A34 filler"},
    {0x3C8A38, "LUI, SB 0 +274, J 0x3C88A0 / SH 0 +272 (4); 0x3C8A48-0x3C8A4C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kListsTwinMarks[] = {
    {0x3C8228, 0x3C822C, kit::TwinKind::muldiv, "the row j (s0) counts up from 0 below the unsigned halfword count, times 93"},
    {0x3C8470, 0x3C8474, kit::TwinKind::muldiv, "the row j (s0) counts up from 0 below the unsigned halfword count, times 93"},
    {0x3C87B8, 0x3C87BC, kit::TwinKind::muldiv, "the row j (s0) counts up from 0 below the unsigned halfword count, times 93"},
    {0x3C8850, 0x3C8854, kit::TwinKind::muldiv, "the row j (s0) counts up from 0 below the unsigned halfword count, times 93"},
    {0x3C824C, 0x3C8250, kit::TwinKind::compare, "the row j (s0) counts up by one from 1 and the count is an unsigned halfword"},
    {0x3C8498, 0x3C849C, kit::TwinKind::compare, "the row j (s0) counts up by one from 1 and the count is an unsigned halfword"},
    {0x3C87E4, 0x3C87E8, kit::TwinKind::compare, "the row j (s0) counts up by one from 1 and the count is an unsigned halfword"},
    {0x3C8880, 0x3C8884, kit::TwinKind::compare, "the row j (s0) counts up by one from 1 and the count is an unsigned halfword"},
    {0x3C8190, 0x3C8194, kit::TwinKind::load, "order[j] was stored just above from the counter v1, 0 to 9"},
    {0x3C81F0, 0x3C81F4, kit::TwinKind::load, "the count is only tested against zero here"},
    {0x3C8440, 0x3C8444, kit::TwinKind::load, "the count is only tested against zero here"},
    {0x3C8674, 0x3C8678, kit::TwinKind::load, "the count is only tested against zero here"},
    {0x3C8780, 0x3C8784, kit::TwinKind::load, "the count is only tested against zero here"},
    {0x3C8820, 0x3C8824, kit::TwinKind::load, "the count is only tested against zero here"},
    {0x3C8550, 0x3C8554, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 34"},
    {0x3C85B8, 0x3C85BC, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 34"},
    {0x3C85F8, 0x3C85FC, kit::TwinKind::compare, "v1 counts up by one from 1 to the item count, at most 34"},
    {0x3C87C4, 0x3C87C8, kit::TwinKind::compare, "an unsigned halfword xor the row j: never negative, only tested for zero"},
    {0x3C885C, 0x3C8860, kit::TwinKind::compare, "an unsigned halfword xor the row j: never negative, only tested for zero"},
};
}  // namespace tu_003c8000_lists_layout
