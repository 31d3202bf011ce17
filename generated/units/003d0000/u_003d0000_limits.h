#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: each side's move history and its repeat limits
// (0x3D29E8-0x3D31B7): the pair-list lookup, the move record with its two
// counters, the history fill and the limit check with its per-side flag.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_LIMITS(X)                 \
  X(0x3D29E8, 0x3D2A38) /* pair-list lookup */      \
  X(0x3D2A38, 0x3D2B38) /* record the move */       \
  X(0x3D2B38, 0x3D2B88) /* fill the histories */    \
  X(0x3D2B88, 0x3D31B8) /* limit check */

namespace tu_003d0000_limits_layout {
// Reconstructed, not read: the entries, the frame, the tables, the call and
// the guarded divisions are stated; the words between them are placed, and
// every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kLimitsPlacedLayout[] = {
    {0x3D29E8, "reconstructed: the pair-list lookup, the move record, the history fill and the limit check"},
    {0x3D29E8, "lookup: LH k, LUI/SLL/ADDIU 0x447480, ADDU, LW n, LW q (7); BLEZ n to 0x3D2A30 with i = 0 in its "
               "slot, a NOP (3); the loop head 0x3D2A10 (entry 229): LH key, BNE to 0x3D2A24 with i + 1 in its "
               "slot, JR ra / LH value (5); SLT, BNE back to 0x3D2A10 with q + 4 in its slot (3); 0x3D2A30 "
               "JR ra / v0 = 1 (2)"},
    {0x3D2A38, "record: m, 40m + 100 into v0, the word gp-0x71FC, BNE to 0x3D2B1C with H in its slot (8); the "
               "flags with BNE bit 14 (inc 1 in its slot) and BEQ bit 15 (inc 2 in its slot) and a NOP at "
               "0x3D2A80 (11); the counter LHU/ADDU/SH (3); the byte +0x2C with BEQ to 0x3D2B1C (4); i = 19 "
               "and NOPs 0x3D2AA4-0x3D2AAC to the loop head 0x3D2AB0 (entry 231); the shift LHU/ADDIU/SH, "
               "BGTZ (5); H[0] and the count set-up with NOPs 0x3D2ADC-0x3D2AE4 to the loop head 0x3D2AE8 "
               "(entry 232); LH/ADDIU/XOR/SLTIU/ADDU, BGTZ (7); SLTI 2, BNE, NOP, LHU/ADDIU/SH (6); 0x3D2B1C "
               "JR ra / NOP; 0x3D2B24-0x3D2B34 filler"},
    {0x3D2B38, "fill: p, 0x1305, m = 0, a NOP (4); the member loop head 0x3D2B48 (entry 234): j = 20, NOP; the "
               "store loop head 0x3D2B50 (entry 235): SH, ADDIU, BGTZ with p + 2 in its slot (4); m + 1, SLTI 2, "
               "BNE back to 0x3D2B48, NOP (4); JR ra / v0 = 0 (2); 0x3D2B78-0x3D2B84 filler"},
    {0x3D2B88, "limit check: frame 0x50 (SQ s0, s1, s2, s3, ra at 0x00 .. 0x40) (6); V by SLT/MOVN and L "
               "clamped by SLTI/MOVN/SLTI/MOVZ (11); s, m0, m1 and W0, W1 (19); t8 from 0x447590 (5); the "
               "gates BEQ/BNE/BNE/BEQ to 0x3D2F40 (13); c, Fl (7); the four counters (8); the two row "
               "addresses (12); LH Fl, BNE to 0x3D2D70 with L * t8 in its slot (3); the untimed pairs at "
               "0x3D2CD8, 0x3D2CFC, 0x3D2D20, 0x3D2D44 (LW, MULT, SRA/SRL/ADDU/SRA, SLT, BEQ to 0x3D2F2C, "
               "NOP: 9 each); 0x3D2D68 B 0x3D2EF0 / NOP; the switch 0x3D2D70: LUI, SLL, ADDU, LW 0x5216E0 "
               "+ 4c, JR v0 at 0x3D2D80 / NOP (6); 0x3D2D88-0x3D2DCC filler; the cases 0x3D2DD0-0x3D2DF0 "
               "(entries 237-241): B 0x3D2DF8 with t8 in its slot (2 each); 0x3D2DF8 G, 6L, t8 - G, 10 (6); "
               "the timed pairs at 0x3D2E10, 0x3D2E48, 0x3D2E80, 0x3D2EB8 (LW, MULT, guard BNE 10 / DIV / "
               "BREAK, MFLO, MULT, guard BNE t8 / DIV / BREAK, MFLO, SLT, BNE to 0x3D2F2C, NOP: 14 each); "
               "0x3D2EF0 B 0x3D2F40 with SH Fl = 0 in its slot; 0x3D2EF8-0x3D2F28 filler; 0x3D2F2C Fl = 1, "
               "a0 = 0x1046, JAL 0x374CD8 at 0x3D2F38 with a1 = 0 in its slot; 0x3D2F40 (entry 242) the "
               "epilogue LQ ra, s3, s2, s1, s0, JR ra / ADDIU sp (7); 0x3D2F5C-0x3D31B4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kLimitsTwinMarks[] = {
    {0x3D2C64, 0x3D2C68, kit::TwinKind::compare, "never negative: t6 an unsigned byte just before"},
    {0x3D2A94, 0x3D2A98, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3D2B64, 0x3D2B68, kit::TwinKind::compare, "the counter a3 counts up by one from 0 to 2"},
    {0x3D2A24, 0x3D2A28, kit::TwinKind::compare, "t0 counts up by one from 1 and a2 is above 0 (blez before)"},
    {0x3D2AC4, 0x3D2AC8, kit::TwinKind::load, "the value is only stored back at its width"},
    {0x3D2B04, 0x3D2B08, kit::TwinKind::compare, "a1 counts matches from 0, at most 19"},
    {0x3D2BB8, 0x3D2BBC, kit::TwinKind::compare, "the clamp to 0: at t9 = 0 the value kept is the 0 written"},
    {0x3D2BC0, 0x3D2BC4, kit::TwinKind::compare, "never negative: t9 clamped to 0 or more just before"},
    {0x3D2C54, 0x3D2C58, kit::TwinKind::load, "the value is only tested for zero"},
};
}  // namespace tu_003d0000_limits_layout
