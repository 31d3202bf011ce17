#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the packet routine with the sorted record list
// (0x3DA138-0x3DAA7F): the work area in the scratchpad, the list sorted by
// clip and frame, per record the pose (decoded once per clip and frame), the
// 18 hierarchy matrices with the inline VU0 rotation step, and one or two
// DMA packets sent through the fromSPR channel from two alternating buffers.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_SORTED(X) X(0x3DA138, 0x3DAA80)
// Included by u_003d8000.cpp inside the unit.

// Only the entries, the calls and the instruction order of each phase are
// given; the words between them, the delay slots and so the block charges
// are laid out here.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSortedPlacedLayout[] = {
    {0x3DA138, "prologue 0x3DA138-0x3DA168, JAL 0x400460 at 0x3DA16C (f20 saved in its slot); JAL 0x35D480 at "
               "0x3DA180 (a1 in its slot); the frame words 0x3DA188-0x3DA1C0, JAL 0x343128 at 0x3DA1C4 (s6 = s0 in "
               "its slot); JAL 0x3D8748 at 0x3DA1D4, JAL 0x353C88 at 0x3DA1E8; S and the copy of P 0x3DA1F0-0x3DA27C (0x3DA280-0x3DA2A8 nop), "
               "JAL 0x34A7D8 at 0x3DA2AC, JAL 0x353E18 at 0x3DA2B4; the floats 0x3DA2BC-0x3DA2CC, the waits at "
               "0x3DA2D0, 0x3DA300, 0x3DA31C, the template copies at 0x3DA2F4 and 0x3DA310"},
    {0x3DA324, "list start: BLEZL to 0x3DA458 at 0x3DA340 (sp+0x84 cleared in its slot)"},
    {0x3DA348, "list: BEQ at 0x3DA34C, BNEL at 0x3DA35C to 0x3DA43C; new node 0x3DA364-0x3DA378, BNE at 0x3DA37C, "
               "J at 0x3DA388 to the link 0x3DA428; head compare 0x3DA390-0x3DA3A0 (BNE to 0x3DA420), BNEL at 0x3DA3AC "
               "into the walk, J at 0x3DA3B4 to the equal-clip test 0x3DA410; walk 0x3DA3BC (BEQ at 0x3DA3C0, BNE at "
               "0x3DA3E0 and 0x3DA3E8, BEQ at 0x3DA3FC, J back at 0x3DA408); equal clip: BNEL back at 0x3DA418, J at "
               "0x3DA420; link 0x3DA428-0x3DA438; loop end 0x3DA43C, BNE back at 0x3DA44C; 0x3DA454 the head stored; "
               "0x3DA458-0x3DA49C the end test (BEQ at 0x3DA460) and the frame words, 0x3DA49C nop"},
    {0x3DA4A0, "pass: BNE at 0x3DA4A8 (v0 = 0 in its slot), JAL at 0x3DA4E0 (0x3DA4DC nop), 0x3DA4F0; pose test "
               "BNE at 0x3DA500, 0x3DA50C nop, BEQ at 0x3DA510 to 0x3DA53C, the decode call at 0x3DA520; the keys "
               "0x3DA528-0x3DA538; root 0x3DA53C, sine calls at 0x3DA5CC, 0x3DA600, 0x3DA634 (f12 in their slots); "
               "the rows and M[0] 0x3DA668-0x3DA6C4"},
    {0x3DA6C8, "joint loop: angles and identity 0x3DA6C8-0x3DA73C, BEQ at 0x3DA740, BNE at 0x3DA748 (0x3DA74C nop), "
               "JAL 0x34AB68 at 0x3DA758; JAL at 0x3DA770, 0x3DA7A4, 0x3DA7D8, 0x3DA860; BNEL back at 0x3DA86C"},
    {0x3DA874, "packet: BEQL at 0x3DA87C, BNE at 0x3DA888 to 0x3DAA08; calls at 0x3DA8A4, 0x3DA8BC, 0x3DA8CC, "
               "0x3DA8F0, 0x3DA91C, 0x3DA930, 0x3DA9BC, 0x3DA9D8, 0x3DA9E0, 0x3DA9EC; 0x3DA90C nop; BNE back at "
               "0x3DA93C and 0x3DA9D0; BLEZ at 0x3DA998; advance 0x3DAA08-0x3DAA3C (BNE at 0x3DAA0C and 0x3DAA18, J at "
               "0x3DAA28), BNE back to 0x3DA4A0 at 0x3DAA40; return 0x3DAA48, JR at 0x3DAA74; 0x3DAA7C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSortedTwinMarks[] = {
    {0x3DA39C, 0x3DA3A0, kit::TwinKind::compare, "never negative: a0 an unsigned halfword and v1 an unsigned halfword just before"},
    {0x3DA3A8, 0x3DA3AC, kit::TwinKind::compare, "never negative: v1 an unsigned halfword and a0 an unsigned halfword just before"},
    {0x3DA3DC, 0x3DA3E0, kit::TwinKind::compare, "never negative: v1 an unsigned halfword and a0 an unsigned halfword just before"},
    {0x3DA3F8, 0x3DA3FC, kit::TwinKind::compare, "never negative: v0 an unsigned halfword and v1 an unsigned halfword just before"},
    {0x3DA884, 0x3DA888, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3DAA14, 0x3DAA18, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3DA2E4, 0x3DA2E8, kit::TwinKind::shift, "0x4FB800 less the template 0x4FAF80: the constant 0x880"},
    {0x3DA2E8, 0x3DA2EC, kit::TwinKind::shift, "0x880 / 4: the constant 0x220"},
    {0x3DA8EC, 0x3DA8F0, kit::TwinKind::shift, "0x4FB800 less the template 0x4FAF80: the constant 0x880"},
    {0x3DA414, 0x3DA418, kit::TwinKind::compare, "never negative: v0 an unsigned halfword (the LHU in the J's slot at 0x3DA3B4) and v1 an unsigned halfword just before"},
    {0x3DA434, 0x3DA438, kit::TwinKind::load, "the count is sign-extended from its low 16 bits by SLL/SRA 16 before its only use"},
    {0x3DA514, 0x3DA518, kit::TwinKind::load, "the angle is negated and sign-extended from its low 16 bits by SLL/SRA 16 before its only use"},
    {0x3DA538, 0x3DA53C, kit::TwinKind::load, "the angle is negated and sign-extended from its low 16 bits by SLL/SRA 16 before its only use"},
    {0x3DA9CC, 0x3DA9D0, kit::TwinKind::compare, "the chunk s5 counts up by one from 0 to the chunk count s7, which the BLEZ at 0x3DA998 left positive"},
    {0x3DA444, 0x3DA448, kit::TwinKind::shift, "the count read again is the one the BLEZ at 0x3DA340 found 1..0x7FFF: the loop calls nothing and stores only the list words at W (0x70000100 from 0x35D480) and sp; a set in main RAM cannot meet them, and in the scratchpad every word stored there (a W or record address) has a low half below 0x4000; the counter counts up by one from 1"},
    {0x3DA448, 0x3DA44C, kit::TwinKind::compare, "the count read again is the one the BLEZ at 0x3DA340 found 1..0x7FFF: the loop calls nothing and stores only the list words at W (0x70000100 from 0x35D480) and sp; a set in main RAM cannot meet them, and in the scratchpad every word stored there (a W or record address) has a low half below 0x4000; the counter counts up by one from 1"},
};
