#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the drawing routines of the two-sided list screen: the two
// icon rows, the quad from a template, the two icon variants, the button
// test and the screen's reset (0x3B6620-0x3B6C67).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_LISTDRAW(X) \
  X(0x3B6620, 0x3B6808)               \
  X(0x3B6808, 0x3B6968)               \
  X(0x3B6968, 0x3B6AC0)               \
  X(0x3B6AC0, 0x3B6BD8)               \
  X(0x3B6BD8, 0x3B6C00)               \
  X(0x3B6C00, 0x3B6C68)

namespace tu_003b4000_listdraw_layout {
// Reconstructed, not read: the entries (return points and loop heads), the
// frames, the calls with their arguments and the stores are stated; the words
// between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kListDrawPlacedLayout[] = {
    {0x3B6620, "reconstructed: the icon rows, the template quad, the two icon variants, the button test and the "
               "list-screen reset"},
    {0x3B6620, "frame 0xB0 (s0-s7, fp, ra at 0x10 .. 0xA0): ADDIU and ten SDs (11), SW a0 / SW a2 at sp+0, +4 "
               "(2), s0, s1, row 0, x = 250, a0 = 1 (5), the JAL of 0x3CD918 with a1 = 1 in its slot (2); "
               "0x3B6670 a0 = 1, the JAL of 0x3CD868 with a1 = 1 in its slot (3); 0x3B667C the depth's LUI, ORI, "
               "SW and step -34 (4), 0x3B668C NOP; row head 0x3B6690: 30 r by SLL, SUBU, SLL, the base, the count's LBU (6), "
               "BEQ to 0x3B67AC with i = 0 in its slot (2), 0x3B66B0-0x3B66BC four NOPs; item head 0x3B66C0: "
               "the two bytes, the code, b = 0x80, j and the list pointer (8), 0x3B66E0-0x3B6708 eleven NOPs; "
               "scan head 0x3B670C: LW, BEQ to 0x3B672C with j + 1 in its slot, SLT, BNE back with the pointer's "
               "step in its slot (6), B 0x3B6730 / NOP (2), 0x3B672C b = 0x30 (1); 0x3B6730 the pointer word's "
               "LUI, SLL, ADDU, LW (4), 0x3B6740-0x3B6748 three NOPs, the JAL of 0x3CBFA0 with the byte's LBU in "
               "its slot (2); 0x3B6754 the colour (9), the seven arguments (7), the JAL of 0x3CE318 / NOP (2); "
               "0x3B679C i + 1, SLT, BNE to 0x3B66C0 with x + step in its slot (4); 0x3B67AC r + 1, row 1's list, "
               "x and step, SLTI, BNE to 0x3B6690 / NOP (7); 0x3B67C8 ten LDs, JR ra / pop (12); 0x3B67F8-"
               "0x3B6804 filler"},
    {0x3B6808, "frame 0x60 (ra at 0x50): ADDIU, SD, the table's LUI, ADDIU, 72, MULT, ADDU, the copy's pointers "
               "(9), x 16 and y 16 by SLL (2), 0x3B6834 NOP; copy head 0x3B6838: four LDs, four SDs, ADDIU, BNE "
               "back with the target's ADDIU in its slot (11); 0x3B6864 the last doubleword (2); the eight "
               "halfwords by LHU, ADDU, SH (24); 0x3B68CC BEQ a3 to 0x3B6940 / NOP (2), A1's LBU and 0x20 (2), "
               "twelve SBs (12), BNE A1 to 0x3B6924 with 0x80 in its slot (2), four SBs (4); 0x3B6924 LBU +0x23, "
               "BNE to 0x3B6940 with 0x80 in its slot (3), four SBs (4); 0x3B6940 a0 = sp, a1's LUI and ORI (3), "
               "0x3B694C-0x3B6950 two NOPs, the JAL of 0x3BB680 with a2 = 0 in its slot (2); 0x3B695C LD, JR ra "
               "/ pop (3)"},
    {0x3B6968, "frame 0x70 (s0-s5, ra at 0 .. 0x60): ADDIU, seven SDs, four moves (12), BLTZ t0 to 0x3B6A98 / "
               "NOP (2); the dim rule by two ANDIs, MOVZ, 0x80, 0x30, MOVN (6); the sprite byte by LUI, SLL, "
               "ADDU, LW, LBU (5); a0 = 1, the JAL of 0x3CD918 with a1 = 1 in its slot (3); 0x3B69D8 a0 = 1, "
               "the JAL of 0x3CD868 with a1 = 1 in its slot (3); 0x3B69E4 the depth (3), the neutral colour by "
               "LUI, ORI, DSLL32, DSRL32, SD (5), the placement pair's address (8), its two LWs, x and y (4), "
               "s4 and the JAL of 0x3CC078 with s5 in its slot (3); 0x3B6A40 the colour (8), the four arguments "
               "(4), seven LDs, the colour's SD, J 0x3CBFB8 with the pop in its slot (10); 0x3B6A98 seven LDs, "
               "JR ra / pop (9); 0x3B6ABC filler"},
    {0x3B6AC0, "frame 0x50 (s0-s3, ra at 0 .. 0x40): ADDIU, five SDs (6), BLTZ t0 to 0x3B6BBC / NOP (2); the dim "
               "rule (6); the placement pair's address (8), its two LWs, x and y (4); the sprite byte (5); a0 = 1 "
               "(1); the colour's low bytes by SLL, OR, SLL, OR (4); the JAL of 0x3CD918 with a1 = 0 in its slot "
               "(2); 0x3B6B58 a0 = 1, the JAL of 0x3CD868 with a1 = 1 in its slot (3); 0x3B6B64 the colour's "
               "high bit, OR, SD (5), the depth (3), a0, a1, a2 (3), 0x3B6B90-0x3B6B9C four NOPs, the JAL of "
               "0x3CF1C0 with a3 = s1 in its slot (2); 0x3B6BA8 the neutral colour (5); 0x3B6BBC five LDs, JR "
               "ra / pop (7)"},
    {0x3B6BD8, "frame 0x10: ADDIU, SD, the JAL of 0x3712C0 / NOP (4); 0x3B6BE8 ANDI 0x8F4, SLTU, LD, JR ra / "
               "pop (5); 0x3B6BFC filler"},
    {0x3B6C00, "the two tables' LUI and ADDIU, -120, 224, i = 0, 15 and the second table's ADDIU (7) among the "
               "eight stores (8), 0x3B6C3C NOP; loop head 0x3B6C40: two SWs, i + 1, SLT, the second pointer's "
               "step, BNE back with the first's in its slot (7); 0x3B6C5C JR ra / NOP (2); 0x3B6C64 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kListDrawTwinMarks[] = {
    {0x3B6718, 0x3B671C, kit::TwinKind::compare, "t5 counts up by one from 1 and s5, an unsigned byte, is not 0 (beq before)"},
    {0x3B67A0, 0x3B67A4, kit::TwinKind::compare, "s6 counts up by one from 0 and s5, an unsigned byte, is not 0 (beq before)"},
    {0x3B67BC, 0x3B67C0, kit::TwinKind::compare, "the counter s7 counts up by one from 0 to 2"},
    {0x3B6BEC, 0x3B6BF0, kit::TwinKind::compare, "never negative: v0 masked with 0x8F4 just before"},
    {0x3B6C4C, 0x3B6C50, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 15"},
    {0x3B68D4, 0x3B68D8, kit::TwinKind::load, "the byte is only tested for zero"},
};
}  // namespace tu_003b4000_listdraw_layout
