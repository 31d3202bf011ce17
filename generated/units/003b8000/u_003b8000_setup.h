#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the set-up dispatcher with its table resets, the two flag
// halfwords of each side, the repeat counter, the countdown start
// (0x3BA168-0x3BA55F) and the countdown step (0x3BA560-0x3BA74F). Start and
// end (first address past) of each routine, in address order. The words
// 0x3BA480-0x3BA4B7 behind 0x3BA450's return hold no code.
#define ROUTINES_003B8000_SETUP(X) \
  X(0x3BA168, 0x3BA450)            \
  X(0x3BA450, 0x3BA480)            \
  X(0x3BA4B8, 0x3BA4D8)            \
  X(0x3BA4D8, 0x3BA520)            \
  X(0x3BA520, 0x3BA528)            \
  X(0x3BA528, 0x3BA548)            \
  X(0x3BA548, 0x3BA560)            \
  X(0x3BA560, 0x3BA750)

namespace tu_003b8000_setup_layout {
// The entries and the block charges are stated; the words inside the blocks
// and the spare words are placed. Two places where the stated blocks and the
// stated entries cannot both hold literally: 0x3BA168's last loop pass and
// its call of 0x3B6218 are 0x3BA3FC-0x3BA413 (the loop's 4 and the JAL's 2,
// so 6 in all where the steps read 4 and then 6: the return point 0x3BA414
// leaves no room for more), and 0x3BA560's stated blocks leave eight words
// over before 0x3BA6EC, placed unused behind the flag-A ending.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSetupPlacedLayout[] = {
    {0x3BA168, "saves, the registers and the flag word at sp+0, JAL 0x39A140 at 0x3BA1B8 (22); JALs at "
               "0x3BA1C0 and 0x3BA1C8 (2 each); the control record's bytes 0x3BA1D0, one unused word (10) into the side loop: "
               "JAL 0x3D0528 at 0x3BA1F8 (2), the stores and BNE at 0x3BA254 (23); JALs at 0x3BA25C, 0x3BA264 "
               "(2 each); four SWs and JAL 0x3BFBB0 at 0x3BA27C with the fifth in its slot (6); JAL 0x3BF810 at "
               "0x3BA284 (2); the byte loop's start 0x3BA28C (3); its SB, two ADDIUs, SLTI, one unused word and BNE "
               "at 0x3BA2AC / NOP (7); 0x3BA2B4 the copies and clears, one unused word (9); the mask loop: ANDI and "
               "BEQL at 0x3BA2DC with s0 += 1 in its slot (3), JAL 0x3BA4B8 at 0x3BA2E4 with a0 = s0 in its slot "
               "(2), SLL, ADDU, SH, ADDIU (4), SLTI v0 and BNE at 0x3BA300 with the SRAV in its slot (3)"},
    {0x3BA308, "LW sp+0 and BEQ at 0x3BA30C with LUI v0 in its slot (3); ADDIU, SLL, ADDU, LW, JR a0 at "
               "0x3BA324 / NOP (6); each case a0 = s2, JAL, a1 = s3 (3), the first nine's B to 0x3BA3F0 with "
               "s0 = 0 in its slot (2); 0x3BA3EC s0 = 0 (1); 0x3BA3F0 a1 = 0 (1); JAL 0x3AE738 at 0x3BA3F4 with "
               "a0 = 0 (2); ADDIU, SLTI, BNE at 0x3BA404 with a1 = s0 in its slot (4); JAL 0x3B6218 at 0x3BA40C / "
               "NOP (2); the end to the JR ra at 0x3BA448 (15)"},
    {0x3BA450, "the two flag reads to the JR ra at 0x3BA478 with the ADDU in its slot (12); 0x3BA480-0x3BA4B7 "
               "hold no code"},
    {0x3BA4B8, "ADDIU, ANDI, three stores, JR ra at 0x3BA4CC with the SB in its slot (7); 0x3BA4D4 unused"},
    {0x3BA4D8, "LBU and BNE at 0x3BA4DC with v0 = a0 + 1 in its slot (3); LW, ADDIU, SLTI, BNE at 0x3BA4F0 with "
               "the SW in its slot (5); 9999 and JR ra at 0x3BA4FC with the SW in its slot (3); 0x3BA504 the "
               "new value's five words (5); the shared JR ra at 0x3BA518 / NOP (2)"},
    {0x3BA520, "JR ra with the SB in its slot (2)"},
    {0x3BA528, "SLL, the two addresses, SH, J 0x3B02C8 at 0x3BA540 with the second SH in its slot (8)"},
    {0x3BA548, "v0 = 898, v1 = 9, two SHs, JR ra with the third in its slot (6)"},
    {0x3BA560, "saves and the registers (12); the loop: a0 = i, JAL 0x3AFFB8 at 0x3BA594 with a1 = s0 (3), "
               "ADDIU, SLTI a0, SLL, ADDU, LW, BNE at 0x3BA5B0 with the OR in its slot (7); ANDI and BEQ at "
               "0x3BA5BC with LUI s0 in its slot (3); bit 0x800: the flag B, the counter and JAL 0x374CD8 at "
               "0x3BA5EC (12), JAL 0x3AE738 at 0x3BA5F8 (3), LBU v1 and BEQ at 0x3BA604 with v0 = 2 (3), the "
               "flag A = 0 ending with B at 0x3BA614 (4), the flag A = 1 ending with B at 0x3BA628 (5); "
               "0x3BA630-0x3BA64F unused"},
    {0x3BA650, "the four status halfwords and BEQ at 0x3BA674 with the LHU of the count in its slot (11); "
               "ADDIU, SLTIU a0 and BEQL at 0x3BA684 with the SH of count - 100 in its slot (4); SH 0 at "
               "0x3BA68C (1); 0x3BA690 LHU and BNE at 0x3BA694 with v0 = c - 1 in its slot (3); B to the end "
               "at 0x3BA69C with v0 = -1 (2); 0x3BA6A4 a0 = 100, SH, a1 = 100, ANDI, one unused word (5); "
               "0x3BA6B8 LHU, ADDIU, DIV at 0x3BA6C0, the guard's BNE at 0x3BA6C4 / NOP / BREAK, MFLO, SH, ANDI, "
               "SLTIU, MFHI, BEQ at 0x3BA6E4 with the SH of the remainder in its slot (13); 0x3BA6EC v0 = 99, "
               "one unused word, BNE at 0x3BA6F4 with LUI a0 in its slot (4); LHU, ADDIU and JAL 0x374CD8 at "
               "0x3BA704 with a1 = 0 (4); 0x3BA70C LUI a0 (1); JAL 0x3C6C60 at 0x3BA720 (6); 0x3BA728 v0 = 0 "
               "(1); the end 0x3BA72C to the JR ra at 0x3BA744 (8); 0x3BA74C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSetupTwinMarks[] = {
    {0x3BA710, 0x3BA714, kit::TwinKind::load, "(count + 100) / 100 of a halfword count, stored just before: at most 656, bit 15 clear"},
    {0x3BA250, 0x3BA254, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3BA2A4, 0x3BA2A8, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 304"},
    {0x3BA46C, 0x3BA470, kit::TwinKind::compare, "never negative: a1 an unsigned halfword just before"},
    {0x3BA470, 0x3BA474, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3BA680, 0x3BA684, kit::TwinKind::compare, "never negative: v1 an unsigned halfword just before"},
    {0x3BA6DC, 0x3BA6E0, kit::TwinKind::compare, "never negative: a0 masked with 0xFFFF just before"},
    {0x3BA200, 0x3BA204, kit::TwinKind::muldiv, "the side s0 counts up by one from 0 to 1, times s7 = 0x60"},
    {0x3BA2D0, 0x3BA2D4, kit::TwinKind::shift, "the shift count s0 is 0, set at 0x3BA2B4"},
    {0x3BA2FC, 0x3BA300, kit::TwinKind::compare, "the side s0 counts up by one from 0 to 2 on either path"},
    {0x3BA400, 0x3BA404, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3BA5A0, 0x3BA5A4, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3BA6BC, 0x3BA6C0, kit::TwinKind::muldiv, "an unsigned halfword count plus 100 over a0 = 100"},
    {0x3BA6FC, 0x3BA700, kit::TwinKind::load, "(count + 100) / 100 of a halfword count, stored just before: at most 656, bit 15 clear"},
};
}  // namespace tu_003b8000_setup_layout
