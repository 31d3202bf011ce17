#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the packet routine with the pushed record list
// (0x3DAA80-0x3DB2A7): the same work area, matrices and packets as
// 0x3DA138, with the records linked in descending index order and each
// pose looked up directly.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_PUSHED(X) X(0x3DAA80, 0x3DB2A8)
// Included by u_003d8000.cpp inside the unit.

// Only the entries, the calls and the instruction order of each phase are
// given; the words between them, the delay slots and so the block charges
// are laid out here.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPushedPlacedLayout[] = {
    {0x3DAA80, "prologue 0x3DAA80-0x3DAAB0, JAL 0x400460 at 0x3DAAB4 (f20 saved in its slot); JAL 0x35D480 at "
               "0x3DAAC8; the frame words 0x3DAAD0-0x3DAB00, JAL 0x343128 at 0x3DAB04; JAL 0x3D8748 at 0x3DAB14, "
               "JAL 0x353C88 at 0x3DAB2C; S and the copy of P 0x3DAB34-0x3DABB0 (0x3DABB4-0x3DABE0 nop), JAL "
               "0x34A7D8 at 0x3DABE4, JAL 0x353E18 at 0x3DABEC; the floats 0x3DABF4-0x3DAC04, the waits at "
               "0x3DAC08, 0x3DAC38, 0x3DAC54, the template copies at 0x3DAC2C and 0x3DAC48"},
    {0x3DAC5C, "list: BLEZ at 0x3DAC6C to 0x3DACCC (i = 0 in its slot), 0x3DAC74 nop; loop 0x3DAC78 (BEQ at "
               "0x3DAC7C, BNE at 0x3DAC88 to 0x3DACB0, the push 0x3DAC90-0x3DACAC, BNE back at 0x3DACC4); the head "
               "0x3DACCC, BEQ at 0x3DACDC to the return, the frame words 0x3DACE4-0x3DACF8, 0x3DACFC nop"},
    {0x3DAD00, "pass: BNE at 0x3DAD08, 0x3DAD38 nop, JAL at 0x3DAD3C, 0x3DAD50, 0x3DAD5C; root 0x3DAD64, sine calls "
               "at 0x3DADF4, 0x3DAE28, 0x3DAE5C (f12 in their slots); the rows and M[0] 0x3DAE90-0x3DAEEC"},
    {0x3DAEF0, "joint loop: angles and identity 0x3DAEF0-0x3DAF60, BEQ at 0x3DAF64, BNE at 0x3DAF6C, 0x3DAF7C nop, "
               "JAL 0x34AB68 at 0x3DAF80; JAL at 0x3DAF98, 0x3DAFCC, 0x3DB000, 0x3DB088; BNEL back at 0x3DB094"},
    {0x3DB09C, "packet: BEQL at 0x3DB0A4, BNE at 0x3DB0B0 to 0x3DB230; calls at 0x3DB0CC, 0x3DB0E4, 0x3DB0F4, "
               "0x3DB118, 0x3DB144, 0x3DB158, 0x3DB1E4, 0x3DB200, 0x3DB208, 0x3DB214; 0x3DB134 nop; BNE back at "
               "0x3DB164 and 0x3DB1F8; BLEZ at 0x3DB1C0; advance 0x3DB230 (BNE at 0x3DB234 and 0x3DB240, J at "
               "0x3DB250), BNE back to 0x3DAD00 at 0x3DB268; return 0x3DB270, JR at 0x3DB29C; 0x3DB2A4 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPushedTwinMarks[] = {
    {0x3DAC78, 0x3DAC7C, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3DAC84, 0x3DAC88, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3DB0AC, 0x3DB0B0, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3DB23C, 0x3DB240, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3DAC1C, 0x3DAC20, kit::TwinKind::shift, "0x4FB800 less the template 0x4FAF80: the constant 0x880"},
    {0x3DAC20, 0x3DAC24, kit::TwinKind::shift, "0x880 / 4: the constant 0x220"},
    {0x3DB114, 0x3DB118, kit::TwinKind::shift, "0x4FB800 less the template 0x4FAF80: the constant 0x880"},
    {0x3DACAC, 0x3DACB0, kit::TwinKind::load, "the count is sign-extended from its low 16 bits by SLL/SRA 16 before its only use"},
    {0x3DB1F4, 0x3DB1F8, kit::TwinKind::compare, "the chunk s5 counts up by one from 0 to the chunk count s6, which the BLEZ at 0x3DB1C0 left positive"},
    {0x3DACBC, 0x3DACC0, kit::TwinKind::shift, "the count read again is the one the BLEZ at 0x3DAC6C found 1..0x7FFF: the loop calls nothing and stores only the list words at W (0x70000100 from 0x35D480) and sp; a set in main RAM cannot meet them, and in the scratchpad every word stored there (a W or record address) has a low half below 0x4000; the counter counts up by one from 1"},
    {0x3DACC0, 0x3DACC4, kit::TwinKind::compare, "the count read again is the one the BLEZ at 0x3DAC6C found 1..0x7FFF: the loop calls nothing and stores only the list words at W (0x70000100 from 0x35D480) and sp; a set in main RAM cannot meet them, and in the scratchpad every word stored there (a W or record address) has a low half below 0x4000; the counter counts up by one from 1"},
};
