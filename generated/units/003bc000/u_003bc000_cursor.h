#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the wrapping list cursor of 21 entries, its visibility
// flag, the entry's value copy and the caption with its blinking markers
// (0x3BF7D0-0x3BFA3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_CURSOR(X) \
  X(0x3BF7D0, 0x3BF7D8)             \
  X(0x3BF7D8, 0x3BF7F0)             \
  X(0x3BF7F0, 0x3BF7F8)             \
  X(0x3BF7F8, 0x3BF808)             \
  X(0x3BF808, 0x3BF810)             \
  X(0x3BF810, 0x3BF820)             \
  X(0x3BF820, 0x3BF8C8)             \
  X(0x3BF8C8, 0x3BF8F8)             \
  X(0x3BF8F8, 0x3BFA40)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kCursorPlacedLayout[] = {
    {0x3BF7D0, "JR at 0x3BF7D0 with v0 = 21 in its slot (2)"},
    {0x3BF7D8, "SLL, LUI, ADDIU 0x770, ADDU, the JR at 0x3BF7E8 with the LW in its slot (6)"},
    {0x3BF7F0, "JR at 0x3BF7F0 with the SH of zero in its slot (2)"},
    {0x3BF7F8, "v0 = 1, the JR at 0x3BF7FC with the SH in its slot (3); 0x3BF804 unused"},
    {0x3BF808, "JR at 0x3BF808 with the LH in its slot (2); 0x3BF80C unused"},
    {0x3BF810, "v0 = 0x14, the JR at 0x3BF814 with the SH in its slot (3); 0x3BF81C unused"},
    {0x3BF820, "frame and the saves, s1 = a0, the JAL 0x3CBEC8 at 0x3BF834 with s0 = a1 in its slot (7); "
               "0x3BF83C BNE to the exit 0x3BF8A4 with LD ra in its slot (2); 0x3BF844 BEQ of the confirm to "
               "0x3BF864 with a1 = 0 in its slot (2), the JAL 0x374CD8 at 0x3BF84C with a0 = 5 in its slot (2, "
               "the entries' words), 0x3BF854 JAL 0x3CBEB8 with a NOP in its slot (2), 0x3BF85C B to the exit "
               "with LD ra in its slot (2); 0x3BF864 BEQ of the step to 0x3BF874 with a0 = 3 in its slot (2), "
               "the JAL 0x374CD8 at 0x3BF86C with a1 = 0 in its slot (2, the entries' words); 0x3BF874 LHU, "
               "ADDU, SH, SLL 16 and the JAL 0x3BF7D0 at 0x3BF884 with SRA 16 in its slot (6); 0x3BF88C SLT "
               "against 21 and the BEQ to the store 0x3BF8A0 with LD ra in its slot (3); the sign test of the "
               "new cursor (s0, the halfword as stored, read signed) by BGEZ at 0x3BF898 to the exit with "
               "v0 = 0x14 in its slot (2); 0x3BF8A0 SH v0 (0 from the SLT, or 0x14) (1); the exit 0x3BF8A4 "
               "LD s1, LD s0, JR with the frame's release in its slot (4); 0x3BF8B4-0x3BF8C4 unused"},
    {0x3BF8C8, "LH, v0 = 20, the BEQ at 0x3BF8D0 with SLL 3 in its slot (4); LUI, ADDIU 0x774, ADDU, LHU, SH "
               "(5); the JR at 0x3BF8EC with a NOP in its slot (2); 0x3BF8F4 unused"},
    {0x3BF8F8, "frame and the saves, s1 = 0x13, the JAL 0x3BF7D8 at 0x3BF910 with the cursor's LH in its "
               "slot (8); 0x3BF918 JAL 0x3CBEC8 with s2 = v0 in its slot (2); 0x3BF920 BNE to 0x3BF994 with "
               "a NOP in its slot (2); 0x3BF928 JAL 0x3BDF60 (2); 0x3BF930 ANDI 4, v1 = 2, the JAL 0x3BDF60 "
               "at 0x3BF938 with MOVZ s1 in its slot (4); 0x3BF940 v1 = 24, the divide guard BNE at 0x3BF944 "
               "with the DIV in its slot over the BREAK at 0x3BF94C (4), MFLO, ANDI 1 and the BEQ to 0x3BF994 "
               "at 0x3BF958 with a NOP in its slot (4): the stated 8; the JAL "
               "0x3BF808 at 0x3BF960 (2); 0x3BF968 BEQ to 0x3BF994 with a0 = 0 in its slot (2); the JALs "
               "0x3BB890 at 0x3BF978 (4) and 0x3BF98C (5); 0x3BF994 JAL 0x3BF808 (2), the target of the three "
               "branches; 0x3BF99C BEQ to the exit 0x3BFA28 with LD ra in its slot (2); the JAL 0x3C6C60 at "
               "0x3BF9B4 (6) and at 0x3BF9D8 with s0 = the width first (9); 0x3BF9E0 the arguments, the "
               "halving toward zero by SRL 31, ADDU, SRA, the restores and the J 0x3C6C60 at 0x3BFA20 with "
               "the frame's release in its slot (18); the exit 0x3BFA28 LD s2, s1, s0, JR (5); 0x3BFA3C "
               "unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kCursorTwinMarks[] = {
    {0x3BF944, 0x3BF948, kit::TwinKind::any, "the divisor v1 is the constant 24"},
};
