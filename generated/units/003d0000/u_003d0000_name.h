#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the three-letter name entry (0x3D01C0-0x3D0527): the
// default name, the name-table test, the finish, the start and the step.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_NAME(X)                       \
  X(0x3D01C0, 0x3D0220) /* load the default name */    \
  X(0x3D0220, 0x3D0290) /* test against the name table */ \
  X(0x3D0290, 0x3D0308) /* finish the name */          \
  X(0x3D0308, 0x3D0350) /* start a name entry */       \
  X(0x3D0350, 0x3D0528) /* name entry step */

namespace tu_003d0000_name_layout {
// Reconstructed, not read: the entries, frames, calls and stores are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kNamePlacedLayout[] = {
    {0x3D01C0, "reconstructed: the name entry's five routines"},
    {0x3D01C0, "frame 32 (SD s0, ra) (3), SLTIU 39, BEQ to 0x3D0204 / s0 = a0, JAL 0x35C6F0 at 0x3D01D8 / a0 = "
               "a1 (6); 0x3D01E0 v1 = the name, v0 = 0 (2); 0x3D01E8 (entry 11) ADDU, LBU, ADDU, +1, SLTI 3, BNE "
               "back / SB (7); 0x3D0204 ADDU s0 + v0, SB 0 (v0 is 3 after the copy, 0 when the index is out of "
               "range), v0 = 0, LD ra, LD s0, JR ra / ADDIU sp (7)"},
    {0x3D0220, "frame 64 (SQ s0-s2, ra) (5), s2, LUI/ADDIU s1 = 0x4443D8, i = 0, NOP (5); 0x3D0248 (entry 13) LW, "
               "a1, JAL 0x35C4C0 at 0x3D0250 / i + 1 (4); 0x3D0258 BEQ to 0x3D0274 / +4, SLTI 6, BNE back / NOP "
               "(5); B 0x3D0278 / v0 = 0; 0x3D0274 v0 = 1; 0x3D0278 LQ ra, s2-s0, JR ra / ADDIU sp (6)"},
    {0x3D0290, "frame 32 (SD s0, ra) (3), s0, LHU c, SLTIU 3, BEQ to 0x3D02C8 / a1 = 0x20 (6); 0x3D02B0 (entry "
               "16) ADDU, +1, SLTI 3, BNE back / SB (5), NOP; 0x3D02C8 v0 = 3, SB 0 +3, SH +4, NOP, JAL 0x3D0220 "
               "at 0x3D02D8 / a0 (6); 0x3D02E0 BEQ to 0x3D02F0 / a0, JAL 0x3D01C0 / LHU +10 (4); 0x3D02F0 v0 = 1, "
               "LD ra, LD s0, JR ra / ADDIU sp (5); 0x3D0304 filler"},
    {0x3D0308, "frame 32 (SD s0, ra) (3), s0, SH +14, SH +10, SH +12, LUI, JAL 0x35C488 at 0x3D0328 / ADDIU "
               "0x5F6778 (8); 0x3D0330 SB 0 +7, SH 0 +4, SH 0 +8, SB 0 +6, LD ra, LD s0, JR ra / ADDIU sp (8)"},
    {0x3D0350, "frame 48 (SQ s0, s1, ra) (4), s0, SB 0 +6, v0 = 1, BEQ mode 1 to 0x3D04E0 / SB 0 +7, v0 = 2, BEQ "
               "mode 2 to 0x3D04F4 / NOP, BNE to 0x3D0508 / v0 = 0 (12); the pads: LB p, SLL, LUI, ADDU, LHU, LB "
               "q, SLL, LUI, ADDU, LHU, OR D, LHU, LHU, OR s1 = B (14); delta by ANDI/SLTU/ADDU/SUBU (11); BEQ to "
               "0x3D03F8 / v0 = 1, SB +7 (3); 0x3D03F8 LHU +8, ADDU, a0 = 0, eleven NOPs, JAL 0x35C508 at "
               "0x3D0430 / a2 = 42 (16); 0x3D0438 LHU c, SH +8, SLTIU 3, LUI, ADDU, LBU 0x520BE8, MOVZ, ADDU, SB, "
               "ANDI 0xF0, BEQ to 0x3D0508 / v0 = 0 (12); SB 1 +6, BNE '<' to 0x3D0498 / '=', BEQ c to 0x3D0508 / "
               "0x20, SB, c - 1, J 0x3D0508 / SH (11); 0x3D0494 filler; 0x3D0498 BEQ '=' to 0x3D04E0 / NOP, SB, "
               "c + 1, SH, SLTI 3, BNE to 0x3D0508 / NOP, J 0x3D04E0 / NOP (10); 0x3D04C0-0x3D04DC filler; "
               "0x3D04E0 JAL 0x3D0290 / a0, J 0x3D0508 / NOP (4); 0x3D04F0 filler; 0x3D04F4 JAL 0x3D01C0 / LHU "
               "+10, v0 = 3, SH +4, v0 = 1 (5); 0x3D0508 LQ ra, s1, s0, JR ra / ADDIU sp (5); 0x3D051C-0x3D0524 "
               "filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kNameTwinMarks[] = {
    {0x3D02A4, 0x3D02A8, kit::TwinKind::compare, "never negative: v1 an unsigned halfword just before"},
    {0x3D03C4, 0x3D03C8, kit::TwinKind::compare, "never negative: a0 masked with 0x2000 just before"},
    {0x3D03CC, 0x3D03D0, kit::TwinKind::compare, "never negative: a1 masked with 0x4000 just before"},
    {0x3D03D8, 0x3D03DC, kit::TwinKind::compare, "never negative: a1 masked with 0x8000 just before"},
    {0x3D03E4, 0x3D03E8, kit::TwinKind::compare, "never negative: a1 masked with 0x1000 just before"},
    {0x3D0440, 0x3D0444, kit::TwinKind::compare, "never negative: v1 an unsigned halfword just before"},
    {0x3D01F8, 0x3D01FC, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 3"},
    {0x3D0260, 0x3D0264, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 6"},
    {0x3D02B8, 0x3D02BC, kit::TwinKind::compare, "v1 an unsigned halfword below 3, counting up by one to 3"},
    {0x3D04AC, 0x3D04B0, kit::TwinKind::compare, "never negative: v1 an unsigned halfword plus one"},
    {0x3D02EC, 0x3D02F0, kit::TwinKind::load, "0x3D01C0 only takes the index below 39 (sltiu), both forms of a top-bit half are above"},
    {0x3D04F8, 0x3D04FC, kit::TwinKind::load, "0x3D01C0 only takes the index below 39 (sltiu), both forms of a top-bit half are above"},
};
}  // namespace tu_003d0000_name_layout
