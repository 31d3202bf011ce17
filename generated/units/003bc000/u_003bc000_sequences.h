#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the overlay level code, the overlay drawing sequence entered
// at any of its steps, and the eleven-step timed sequence on the scene phase
// halfword with its colour fades (0x3BCBA0-0x3BCFB7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_SEQUENCES(X) \
  X(0x3BCBA0, 0x3BCBC8)                \
  X(0x3BCBC8, 0x3BCC88)                \
  X(0x3BCC88, 0x3BCFB8)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSequencesPlacedLayout[] = {
    {0x3BCBA0, "LH and the BEQ at 0x3BCBA4 with a0 = 0 in its slot (3); LW, the two constants and MOVN (4) "
               "into the JR at 0x3BCBBC with v0 = a0 in its slot (2), the BEQ's target; 0x3BCBC4 unused"},
    {0x3BCBC8, "the frame, SLTIU and the BEQ at 0x3BCBD0 with the SD of ra in its slot (4); the table address "
               "in five words to the JR at 0x3BCBEC (7); each step a JAL with its arguments before it and "
               "the last in its slot (2, 6, 6, 2); LH, the constant 3 and the BNE at 0x3BCC4C to the JR at "
               "0x3BCC7C with the LD of ra in its slot (4); LH and BLEZ at 0x3BCC58 (3); JAL at 0x3BCC60 (2); "
               "the LD of ra again, a0 and the J at 0x3BCC70 with the frame's release in its slot (4): ra is "
               "reloaded after the call, so that 0x3C4A28 returns to this routine's caller; LD of ra at "
               "0x3BCC78 into the JR at 0x3BCC7C (3); 0x3BCC84 unused"},
    {0x3BCC88, "entry: the frame, three saves, s0 and the JAL at 0x3BCC9C with s1's LH in its slot (7); the BNE "
               "at 0x3BCCA4 with the flag's LW in its slot (2); BEQ at 0x3BCCAC with the step's ANDI in its "
               "slot (2); BEQ at 0x3BCCB4 (2); JALs at 0x3BCCBC with a0 = 3 and 0x3BCCC4 with the flag's "
               "clear in their slots (2 each); the test of the step at entry and the restores to the BNE at "
               "0x3BCCDC (6), then the JR at 0x3BCCE4 (2) or, past the common exit, a0 = 5 and the J at "
               "0x3BCFAC (3); 0x3BCCEC unused; SLTIU and the BEQ at 0x3BCCF4 with the index's SLL in its "
               "slot (3), the table address to the JR at 0x3BCD0C (6)"},
    {0x3BCD14, "case 0: JAL (2); LBU, ADDIU, SB, SLTI and the BNE at 0x3BCD2C (6), the wrap's SB (1); LBU, one "
               "word with no work of its own and the BEQ at 0x3BCD40 (4); the step's JAL at 0x3BCD48 (2) or "
               "the JAL at 0x3BCD8C (2); LBU, constant, BNE at 0x3BCD58 (4), one word with no work and the "
               "JAL at 0x3BCD64 (3); LBU, constant, BNE at 0x3BCD74 (4) with v0 = 6 in its slot, JAL at "
               "0x3BCD7C (2); the branch at 0x3BCD84 to 0x3BCDA0 (2); JAL at 0x3BCD94 (2); the finish "
               "0x3BCD9C (1) and 0x3BCDA0 (3)"},
    {0x3BCDAC, "case 1: ADDIU, LBU, constant, BNE at 0x3BCDB8 (5), JALs at 0x3BCDC0 and 0x3BCDD0 (2); the "
               "branch at 0x3BCDC8 (2) to the J at 0x3BCDDC (2); the constant at 0x3BCDD8 (1)"},
    {0x3BCDE4, "case 2: JALs at 0x3BCDE8 (3) and 0x3BCDF0 (2); BEQ at 0x3BCDF8 (2), the J at 0x3BCE00 with "
               "the flag's SW in its slot (2); two constants and the JAL at 0x3BCE10 (4); the branch at "
               "0x3BCE18 with v0 = 6 in its slot to the J at 0x3BCE8C (2)"},
    {0x3BCE20, "case 3: three constants and the JAL at 0x3BCE2C (5); four words into case 4 (4)"},
    {0x3BCE44, "case 4: LW, ADDIU, SLTI and the BNE at 0x3BCE50 (5); three words into case 5 (3)"},
    {0x3BCE64, "case 5: two constants and the JAL at 0x3BCE6C (4); LW, ADDIU, SLTI and the BNE at 0x3BCE80 "
               "(5); the constant (1) and the J at 0x3BCE8C (2)"},
    {0x3BCE94, "case 6: JALs at 0x3BCE94 and 0x3BCE9C (2 each); LBU and the BEQ at 0x3BCEA8 to 0x3BCEBC "
               "with a0 = 0x2B in its slot (3); JAL at 0x3BCEB0 (2); the three arguments and the JAL at "
               "0x3BCEC4 (5 from 0x3BCEB8, 4 from 0x3BCEBC); six words into case 7 (6)"},
    {0x3BCEE4, "case 7: LW and BLEZ at 0x3BCEE8 (3), the branch at 0x3BCEF0 (2) or the JAL at 0x3BCEF8 (2); "
               "the two constants, SW and the J at 0x3BCF0C (5)"},
    {0x3BCF14, "case 8: to the BNE at 0x3BCF24 (6); to the JAL at 0x3BCF40 (7); constant and the J at "
               "0x3BCF4C (3)"},
    {0x3BCF54, "case 9: LW and BLEZ at 0x3BCF58 (3), the branch at 0x3BCF60 (2); three words and the J at "
               "0x3BCF74 (5)"},
    {0x3BCF7C, "case 10: to the JAL at 0x3BCF88 (5); the common exit's LW, three restores and the J at "
               "0x3BCFA0 (6); the abort's a0 = 5 and J at 0x3BCFAC (3); 0x3BCFB4 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSequencesTwinMarks[] = {
    {0x3BCEA4, 0x3BCEA8, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3BCDB0, 0x3BCDB4, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3BCCF0, 0x3BCCF4, kit::TwinKind::compare, "never negative: v0 masked with 0xFFFF just before"},
    {0x3BCD28, 0x3BCD2C, kit::TwinKind::compare, "v1 is a byte loaded zero-extended plus 1: 1 to 0x100"},
};
