#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the orbiting camera's set-up and frame and the small
// routines around the menu flags gp-0x630A and the cursor gp-0x6310
// (0x3B77B8-0x3B7B97).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_ORBIT(X) \
  X(0x3B77B8, 0x3B7888)            \
  X(0x3B7888, 0x3B7998)            \
  X(0x3B7998, 0x3B79E0)            \
  X(0x3B79E0, 0x3B7A38)            \
  X(0x3B7A38, 0x3B7A48)            \
  X(0x3B7A48, 0x3B7A58)            \
  X(0x3B7A58, 0x3B7A68)            \
  X(0x3B7A68, 0x3B7AB8)            \
  X(0x3B7AB8, 0x3B7AC8)            \
  X(0x3B7AC8, 0x3B7B18)            \
  X(0x3B7B18, 0x3B7B38)            \
  X(0x3B7B38, 0x3B7B40)            \
  X(0x3B7B40, 0x3B7B98)

namespace tu_003b4000_orbit_layout {
// Reconstructed, not read: the entries (every one a return point), frames,
// calls with their arguments, the stores and the jumps out are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kOrbitPlacedLayout[] = {
    {0x3B77B8, "reconstructed: the orbit camera's set-up and frame and the menu flag routines"},
    {0x3B77B8, "frame 0x10: ADDIU, SD (2); the JALs of 0x3DB578 / NOP, 0x38DBC0 / NOP and 0x3A9510 with a0 = 0 in "
               "its slot from 0x3B77C0 (6); from 0x3B77D8 the two table halfwords, 5000 and the two MULTs (6), "
               "the two +0x127 bytes (3), the angle (2), the camera's address (2), each product / 4096 by SRA 31, "
               "SRL 20, ADDU, SRA 12 and its SW (10), -1400 and the three camera words (4), the six player words, "
               "camera +0x04 and gp-0x7210 (8), LD, JR ra / pop (3); 0x3B7870-0x3B7884 filler"},
    {0x3B7888, "frame 0x10: ADDIU, SD, the JAL of 0x3ADFB0 / NOP (4); 0x3B7898 LW gp-0x7210, BNE to 0x3B78D8 with "
               "the angle's LHU in its slot (3); LW gp-0x720C, BNE to 0x3B78D8 / NOP (3); the JAL of 0x3A9698 / NOP "
               "(2); 0x3B78B8 BNE to 0x3B78D8 with the angle's LHU in its slot (2); the turn: ADDIU -3, LUI, LW, "
               "SH, ADDIU -3, SW (6); 0x3B78D8 ANDI, SH, the table index and both halfwords (7), 5000 and the two "
               "MULTs (3), the camera's address (2), each product / 4096 and its SW (10), a0 (1), LUI 0x43 (1); "
               "0x3B7938-0x3B795C ten NOPs; 0x3B7960 the JAL of 0x35B4B0 with a1's ADDIU in its slot; the JALs "
               "of 0x366ED0, 0x341218, 0x3D1040, 0x3D37E0 from 0x3B7968, each with a NOP in its slot (8); "
               "0x3B7988 LD, J 0x3DB690 with the pop in its slot (3); 0x3B7994 filler"},
    {0x3B7998, "frame 0x10: ADDIU, SD, BEQ a0 to 0x3B79C8 with the flags' LHU in its slot (4); ORI 1, the JAL of "
               "0x35EA48 with the flags' SH in its slot (3); 0x3B79B4 a1, a0, LD, J 0x39C6E8 with the pop in its "
               "slot (5, the J checking the budget: backward); 0x3B79C8 ANDI 0xFFFE, SH, LD, JR ra / pop (5); "
               "0x3B79DC filler"},
    {0x3B79E0, "frame 0x20 (s0, ra at 0, 0x10): ADDIU, SD, SD, LW gp-0x7210, BNE to 0x3B7A14 with s0 = 0 in its "
               "slot (6); LW gp-0x720C, BNE to 0x3B7A14 / NOP (3); the JAL of 0x3A9698 / NOP (2); 0x3B7A0C BEQ to "
               "0x3B7A20 / NOP (2); 0x3B7A14 LHU, SRL 4, ANDI 1 into s0 (3); 0x3B7A20 v0 = s0, LD, LD, JR ra / "
               "pop (5); 0x3B7A34 filler"},
    {0x3B7A38, "LHU, JR ra / ANDI (3) at 0x3B7A38 and 0x3B7A48; a filler word after each"},
    {0x3B7A58, "SH gp-0x7428, JR ra / SH gp-0x7426 (3); 0x3B7A64 filler"},
    {0x3B7A68, "frame 0x10: ADDIU, SD (2); from 0x3B7A70 the JALs of 0x39A140, 0x35D090, 0x397C70 with a NOP in "
               "the slot, of 0x3B90C0 with a0 = 3 in it and of 0x3B7A58 with a NOP (10); 0x3B7A98 the three SWs, "
               "LD, J 0x3BAA90 with the pop in its slot (6); 0x3B7AB0-0x3B7AB4 filler"},
    {0x3B7AB8, "SW gp-0x6310, JR ra / SH gp-0x630A (3); 0x3B7AC4 filler"},
    {0x3B7AC8, "frame 0x10: ADDIU, SD, SH gp-0x630A (3); the JAL of 0x3B7998 with a0 = 0 in its slot (2); 0x3B7ADC "
               "a0 = 4 and the JAL of 0x374CD8 with a1 = 0 in its slot (3); 0x3B7AE8 the JAL of 0x3BAA38 / NOP (2); "
               "0x3B7AF0 LUI, SB 0x43B7FA, LW the cursor, 1, BNE to 0x3B7B0C with the LD in its slot (6); SW (1); "
               "0x3B7B0C JR ra / pop (2); 0x3B7B14 filler"},
    {0x3B7B18, "frame 0x10: ADDIU, SD, the JAL of 0x361B28 / NOP (4); 0x3B7B28 LD, JR ra / pop (3); 0x3B7B34 "
               "filler"},
    {0x3B7B38, "JR ra with the flags' LHU in its slot (2)"},
    {0x3B7B40, "frame 0x20 (s0, ra at 0, 0x10): ADDIU, SD, LUI s0, SD, a0 = 0x43B7F8 (5); the JAL of 0x3B52F0 / NOP "
               "at 0x3B7B54 (2); 0x3B7B5C SB, SH and the three SWs, LUI (6), the JAL of 0x36C490 with a0's ADDIU "
               "in its slot (2); 0x3B7B7C LUI, the JAL of 0x36C490 with a0's ADDIU in its slot (3); 0x3B7B88 LD, "
               "LD, J 0x3B1488 with the pop in its slot (4, the J checking the budget: backward)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kOrbitTwinMarks[] = {
    {0x3B7A18, 0x3B7A1C, kit::TwinKind::shift, "never negative: v0 an unsigned halfword just before"},
};
}  // namespace tu_003b4000_orbit_layout
