/*
 * Gives the board routines' address ranges as two lists and describes their instruction layout and
 * twin sites in constant tables. The lists emit nothing by themselves: the unit's ROUTINES macro
 * passes its own X through them, in address order with the other families' lists, and hands the
 * result to TU_UNIT_BEGIN. Ranges count filler, so the layout words must add up to them: the
 * set-up's 0x3C9778-0x3C9888 is 0x110 bytes, or 68 words, the last being the filler at 0x3C9884.
 * Moving a routine boundary therefore means changing its list entry and its layout text together.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the board's set-up, slot bookkeeping and cursor movement
// (0x3C9518-0x3C9887, 0x3C98E8-0x3C9E6F): one step of a slot's list, the
// 36-node board fill, the cursor refresh, the rolling value and the cursor
// move.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_BOARD_A(X)                         \
  X(0x3C9518, 0x3C9778) /* one step of a slot's list */      \
  X(0x3C9778, 0x3C9888) /* board set-up */

// Kept apart from the first list because LOOKUPS_B fills 0x3C9888-0x3C98E7 between them; one
// merged list would break the address order of ROUTINES. The split does not make the halves
// independent: the rolling value leaves through 0x3C9754, inside the list step's range, so its
// 0x70 frame and saved registers must match what that shared ending restores. The cursor move
// calls the rolling value at 0x3C99C8 on entry and again after following a link. Trailing filler
// belongs to the range before it: 0x3C99C8-0x3C9AC0 is 62 words, 48 of code and 14 of filler from
// 0x3C9A88.
#define ROUTINES_003C8000_BOARD_B(X)                         \
  X(0x3C98E8, 0x3C99C8) /* cursor refresh */                 \
  X(0x3C99C8, 0x3C9AC0) /* rolling value */                 \
  X(0x3C9AC0, 0x3C9E70) /* cursor move */

namespace tu_003c8000_board_layout {
// Reconstructed, not read: the entries, frames, calls and stores are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kBoardPlacedLayout[] = {
    {0x3C9518, "reconstructed: the list step, the board set-up, the cursor refresh and the rolling value"},
    {0x3C9518, "list step: frame 0x70 (SQ s0-s5, ra at 0x00-0x60) (8); s3, s0, s1, s4 = 0 (4); LW +28, BNE to "
               "0x3C9754 / SLL (3); s2 = gp-28232 + 2i, LH c, 96i and 12c by shifts, LUI/ADDIU 0x440C28, two "
               "SW -1 (15), BNE c to 0x3C9654 / LUI (2); LB mode, v1 = 2, BNE to 0x3C95E0 / v0 = 4, SW +0, "
               "a0, JAL 0x3C98A8 at 0x3C95B0 / a1 (8); 0x3C95B8 s4 = 1, SW +16, BNE 55 to 0x3C95E0 / SLL, "
               "ADDU, LW, v0 = 1, two SW (10); 0x3C95E0 LB pending, BEQ to 0x3C9744 / NOP, LB p, SLL/ADDU/SH "
               "gp-29760, a0, a1, LB q, NOP, JAL 0x3C9518 at 0x3C960C / NOP (13); 0x3C9614, 0x3C9620, "
               "0x3C962C, 0x3C9638: LB, JAL, slot (3 each); 0x3C9644 JAL 0x3C94F0 / NOP; 0x3C964C B "
               "0x3C9744 / NOP; 0x3C9654 JAL 0x3B0120 / a0 (2); 0x3C965C state 3 to 1, s4, LH, BNE 1 to "
               "0x3C968C, NOP, JAL 0x3C94C0 at 0x3C9684 / a0 (12); 0x3C968C LH/ADDIU/SH, SLL/SRA s2, BNE, "
               "NOP, JAL 0x3AEDD8 / a0 = i + 2 (9); 0x3C96B0 the node byte, SW +4, a0, JAL 0x3C98A8 / a1 "
               "(10); 0x3C96D8 SW +20, SW +16, BNE 55 to 0x3C9714 / SLL, ADDU, LW, v0 = 1, two SW, BNE s2 "
               "to 0x3C9714, NOP, a0, JAL 0x3AEDD8 at 0x3C970C / NOP (15); 0x3C9714 MULT 12, MULT1 96, "
               "LUI/ADDIU, two ADDU, two SW -1, s4 = 1 (12); 0x3C9744 BEQ s4 to 0x3C9754 / a0 = 3, "
               "JAL 0x374CD8 at 0x3C974C / a1 = 0 (4); 0x3C9754 (entry 159) LQ ra, s5-s0, JR ra / ADDIU sp (9)"},
    {0x3C9518, "list step, words short: from the entry to the return point 0x3C95B8 the frame, the count's "
               "entry address and clears and the mode test take 41 instructions for 40 words; the entry's "
               "block to the BNE at 0x3C9548 (15 instructions) is charged by its 14 words"},
    {0x3C9778, "board set-up: frame 0xA0 (SQ s0-s7, fp, ra at 0x00-0x90) (11); s1 = 0x440A68, s2 = 0, fp = "
               "0x520460, s0 = 0x43B968, s3 = 1, s4 = 55 (9); 0x3C97C8 (entry 161) SB +5, ADDU, LBU k, a0, "
               "JAL 0x3ADA08 at 0x3C97D8 / a1 (6); 0x3C97E0 BNE v0 to 0x3C97F4 / v1 = k, BEQ 55 to 0x3C97F4 "
               "/ NOP, v1 = 54 (5); 0x3C97F4 SH +6, n + 1, SLTI 36, BNE back / s1 + 12 (5); LUI/LB 0x43B800, "
               "BEQ to 0x3C983C / v1 = 36 (4); the four links from s1 past the table, J 0x3C9854 / SB (9); "
               "0x3C983C the six stores (6); 0x3C9854 LQ ra, fp, s7-s0, JR ra / ADDIU sp (12); "
               "0x3C9884 filler"},
    {0x3C98E8, "cursor refresh: frame 0x40 (SQ s0-s2, ra) (5), s2, s0, s1 (3), JAL 0x3BA450 at 0x3C9908 / a0 "
               "(2); 0x3C9910 ADDIU -2, SLTIU 2, BEQ to 0x3C9938 / SLL, LUI/ADDIU 0x4157F8, ADDU, LB, NOP, SW "
               "+4 (10); 0x3C9938 LUI/ADDIU/LBU mode, NOP, v1 = 7, BNE to 0x3C9970 / NOP, LB pending, NOP, "
               "BEQ to 0x3C9970 / NOP, LH gp-25160, NOP, SW +4 (14); 0x3C9970 a0, NOP, JAL 0x3C98A8 at "
               "0x3C997C / a1 (4); 0x3C9984 SW +16, v1 = 55, BNE to 0x3C99A0 / SLL, ADDU, LW, SW +16 (7); "
               "0x3C99A0 ADDU/ADDIU gp-25128 + i, SB 0 (3), LQ ra, s2-s0, JR ra / ADDIU sp (6); 0x3C99C4 filler"},
    {0x3C99C8, "rolling value: frame 0x70 as the list step's (8); LUI/LW 0x440D04, BNE to 0x3C9754 / s0 (4); "
               "the counter SLL/ADDU/LW/ADDIU/SW, SLTI 3, BNE to 0x3C9754 / v0 = 1 (8); SW 0, w, 96i by "
               "shifts, LW first, LUI s4, SLTI 180, ADDIU 0x43B968, BNE to 0x3C9A50 / NOP, ADDIU 0x28 (14); "
               "0x3C9A50 (entry 170) LW, ADDIU, XORI 34, MOVZ, SW, ADDU, LBU, BEQ back / NOP, XOR, BEQ back / "
               "NOP (12); 0x3C9A80 (entry 171, the return with the value) J 0x3C9754 / v0 = first (2); "
               "0x3C9A88-0x3C9ABC filler"},
    {0x3C9AC0, "cursor move: frame 0xB0 (SQ s0-s7, fp, ra at 0x10-0xA0) (11); s0, s5, s1, SW a3, s6, s2, "
               "s7, LW s4, a0 (9), JAL 0x3C99C8 at 0x3C9B10 / a1 (2); 0x3C9B18 SW sp+4 0, BNE t to 0x3C9B58 "
               "/ s3 = s4 (3); the node record by SLL/ADDU/SLL/LUI/ADDU (5, as in every node lookup below), "
               "LH kind, v1 = 55, BEQ to 0x3C9D08 / ORI 0xFFFF, BNE pad to 0x3C9D08 / NOP, B 0x3C9D08 / s3 "
               "= 0 (12); 0x3C9B58 ANDI/MOVN 0xA000, ANDI/SLTU/SW sp+4, the four BEQ by pad value with the "
               "next ORI in each slot, B 0x3C9C50 / a0 (16); the cases 0x2000 (two NOPs first), 0x4000, "
               "0x8000, 0x1000: the node record, LBU the link, a0, JAL 0x3C94C0 / NOP, B 0x3C9CCC / NOP; "
               "0x3C9C50 JAL 0x3C98A8 / a1 (2); 0x3C9C58 SW +16, SLL/ADDU, v1 = 55, BNE to 0x3C9C8C / ADDU "
               "(6), the kind-55 stores, LBU, B 0x3C9C94 / SLTIU (7); 0x3C9C8C SW 0, v0 = 0 (2); 0x3C9C94 SW "
               "out, SB 1, B 0x3C9DCC / NOP (5); 0x3C9CA8-0x3C9CC8 filler; 0x3C9CCC, 0x3C9CD0, 0x3C9CD4 "
               "(entries 179-181) a0 = s3, SLL, ADDU, then SLL/LUI/ADDU, LH, v1 = 55, BNE to 0x3C9D08 / LW "
               "sp+0, BEQ pad to 0x3C9D08 / NOP, s3 = 36, two NOPs (15); 0x3C9D08 a0, JAL 0x3C99C8 / a1 "
               "(3); 0x3C9D14 SW out 0, the node record, LH, a0 = 54, BNE to 0x3C9D9C / ORI 0x2000 (10); "
               "the four links: BNE pad / ORI next, LBU, B 0x3C9CD0 / a0 for 0x2000 and 0x8000, a0 and B "
               "0x3C9CD4 / SLL for 0x4000 and 0x1000; 0x3C9D94 B 0x3C9CCC / NOP; 0x3C9D9C v0 = 36, BEQ / "
               "NOP, BEQ current / a0 = 3, a1 = 0, JAL 0x374CD8 at 0x3C9DB4 / NOP (8); 0x3C9DBC SW +4, SW "
               "+20, SW out 1 (4); 0x3C9DCC a0, JAL 0x3C98A8 / a1 (3); 0x3C9DD8 SW +16, SLL/ADDU, SW 0, LW, "
               "v0 = 55, BNE to 0x3C9E0C / v0 = 1 (8), the kind-55 stores, NOP (5); 0x3C9E0C LW out, BEQ to "
               "0x3C9E38 / SLL, ADDU, LH, SLL, two NOPs, ADDU a0 (9), JAL 0x3AEEF0 at 0x3C9E30 / NOP; 0x3C9E38 "
               "LW sp+4, LQ ra, fp, s7-s0, JR ra / ADDIU sp (13); 0x3C9E6C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kBoardTwinMarks[] = {
    {0x3C9DFC, 0x3C9E00, kit::TwinKind::load, "only stored back as a word; the slot at 0x3C9E14 overwrites v1"},
    {0x3C9B64, 0x3C9B68, kit::TwinKind::compare, "never negative: v0 masked with 0xF000 just before"},
    {0x3C97FC, 0x3C9800, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 36"},
    {0x3C9940, 0x3C9944, kit::TwinKind::load, "the value is only compared for equality with 7"},
    {0x3C9CE4, 0x3C9CE8, kit::TwinKind::load, "the value is only compared for equality with 55"},
    {0x3C9674, 0x3C9678, kit::TwinKind::load, "the count is only compared for equality with 1"},
    {0x3C968C, 0x3C9690, kit::TwinKind::load, "the count less one is stored back as a halfword and re-extended from its low 16 bits by sll/sra"},
    {0x3C9B24, 0x3C9B3C, kit::TwinKind::load, "the kind halfword is only compared for equality with 55"},
    {0x3C9C88, 0x3C9C8C, kit::TwinKind::compare, "v0 is the byte loaded by lbu just before: never negative"},
};
}  // namespace tu_003c8000_board_layout
