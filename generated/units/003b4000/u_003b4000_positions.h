#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the first part of the eight-position menu step (0x3B7B98-
// 0x3B7FFF), which goes on into unit 0x3B8000 in the same frame.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_POSITIONS(X) \
  X(0x3B7B98, 0x3B8000)

namespace tu_003b4000_positions_layout {
// Reconstructed, not read: the entries (return points, loop heads and the
// eight action entry points), the frame, the calls with their arguments and
// the jumps into unit 0x3B8000 are stated; the words between them are
// placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPositionsPlacedLayout[] = {
    {0x3B7B98, "reconstructed: the eight-position menu step up to its continuation in unit 0x3B8000"},
    {0x3B7B98, "frame 0x140 (s0-s7 at 0xA0 .. 0x110, fp 0x120, ra 0x130): ADDIU, SW sp+0x94, ten SDs, a0, a1 "
               "(14), the JAL of 0x40FA60 with a2 = 8 in its slot (2); 0x3B7BD8 the JAL of 0x39C738 / NOP (2); "
               "0x3B7BE0 BNE to 0x3B8730 with LD ra in its slot (2), the JAL of 0x3BB938 / NOP (2); 0x3B7BF0 BNE "
               "to 0x3B8730 with LD ra in its slot (2), the owner's LW, BEQ to 0x3B86FC with ANDI 1 in its slot "
               "(3); 0x3B7C04 the side, 0x880000, 0xB8A0, MULT, the record, a0, a1, s1 = 0x410000 (9), the JAL "
               "of 0x3AFFB8 / NOP (2); 0x3B7C30 the input word (3), a0, a1 (2), 0x3B7C44 NOP, the JAL of 0x3AFFB8 / NOP (2); "
               "0x3B7C50 the slot's word at sp+0x90, the flags' LHU, d by SRL, ANDI, SUBU and MOVN (11), BNE on "
               "the flags with the cursor's LW in its slot, BEQ on d with word A's LW in its slot (4), ORI, SW "
               "(2); 0x3B7C94 c, its SW, the mode byte and 8 (5), 0x3B7CA8-0x3B7CAC two NOPs, BNE to 0x3B7CF0 / "
               "NOP (2); loop head 0x3B7CB8: c - 2, SLTIU, BEQ to 0x3B7DBC / NOP, c + d, B back with its SW in "
               "the slot (7), 0x3B7CD4-0x3B7CEC seven NOPs; loop head 0x3B7CF0 the same over 4 and 5 (7), exit "
               "0x3B7D0C; 3, BNE to 0x3B7DBC / NOP, BNE d to 0x3B7D4C / NOP (5), 0x3B7D20 NOP, the JAL of "
               "0x3B7B18 / NOP (2); 0x3B7D2C BNE with the flags' LHU in its slot, ANDI 8, BNE with word A's LW "
               "in its slot, ORI, SW, d = 1 (8); 0x3B7D4C the cursor, 3, BNE to 0x3B7DBC / NOP (4), "
               "0x3B7D5C-0x3B7D60 two NOPs, the JAL of 0x3BFEF8 / NOP (2); 0x3B7D6C BEQ to 0x3B7D84 / NOP, the "
               "JAL of 0x3B7B18 / NOP (4); 0x3B7D7C BNE to 0x3B7DBC / NOP (2); 0x3B7D84 3 + d and its SW (3), "
               "0x3B7D90-0x3B7D9C four NOPs; loop head 0x3B7DA0 over 4 and 5 (7); 0x3B7DBC the wrap: BGEZ / "
               "NOP, 7 and its SW (4), 0x3B7DCC SLTI 8, BNE / NOP, the SW of 0 and c = 0 (5); 0x3B7DE0 the four "
               "dispatch tests, each with the next one's operand in its slot (8), the table word (3), JR with "
               "the mask in a0 in its slot (2); 0x3B7E14 B 0x3B7F38 with the flags' LHU in its slot (2), "
               "0x3B7E1C-0x3B7E30 six NOPs"},
    {0x3B7E34, "the actions: 0x3B7E34 word A and the JAL of 0x3B7B40 with its SW in the slot (4), 0x3B7E44 B with "
               "the flags' LHU in its slot (2); 0x3B7E4C ORI 8, SH, AND, SH gp-0x630C, word A, B with its SW in "
               "the slot (8); 0x3B7E6C word B, ORI 2 and the JAL of 0x3DC908 with the SH in its slot (6), "
               "0x3B7E84 B with the LHU in its slot (2); 0x3B7E8C as 0x3B7E4C with word B (8), 0x3B7EAC-0x3B7EB0 "
               "two NOPs; 0x3B7EB4 ORI 0x20, B 0x3B7EC8 with the SH in its slot (3); 0x3B7EC0 ORI 0x40, SH, then "
               "0x3B7EC8 AND, word B, B with its SW in the slot (7), 0x3B7EDC-0x3B7EE0 two NOPs; 0x3B7EE4 word "
               "B, ORI 4, SH, AND, the JAL of 0x3B4930 / NOP (8), 0x3B7F04 B with the LHU in its slot (2); "
               "0x3B7F0C sp+0x94 = 1, AND, the JAL of 0x3B2D78 / NOP (5); 0x3B7F20 the flags OR 0x10, word B "
               "(6)"},
    {0x3B7F38, "the continuation: ANDI 1, BEQ to 0x3B7F68 / NOP (3), 0x3B7F44 NOP, the JAL of 0x3B7998 with a0 = "
               "0 in its slot (2); 0x3B7F50 gp-0x747C = 1, the flags AND 0xFFF7, J 0x3B838C with the SH in its "
               "slot (6); 0x3B7F68 ANDI 2, BEQ to 0x3B7FB0 with ANDI 4 in its slot (3), the JAL of 0x3DD098 / "
               "NOP (2); 0x3B7F7C the flags, word B, BNE and BEQ to 0x3B838C (6), the cursor's SW, AND 0xFFFD, "
               "SH, word A, J 0x3B838C with its SW in the slot (7); 0x3B7FB0 BEQ to 0x3B7FD4, BEQ to 0x3B838C "
               "(4), AND 0xFFFB, ORI, SH, J 0x3B838C with word A's SW in its slot (5); 0x3B7FD4 ANDI 0xFFF9, BNE "
               "to 0x3B8390 / NOP (3), 0x3B7FE0-0x3B7FE4 two NOPs, the JAL of 0x3BFEF8 / NOP (2); 0x3B7FF0 a3 = "
               "150, BNE to 0x3B800C with a0 = 0x440000 in its slot, v1 = 130 (4), on into 0x3B8000"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPositionsTwinMarks[] = {
    {0x3B7DCC, 0x3B7DD0, kit::TwinKind::compare, "never negative: a negative s5 was wrapped to 7 just before"},
    {0x3B7C10, 0x3B7C14, kit::TwinKind::muldiv, "the side s2 is 0 or 1 (ANDI 1 and XORI 1 just before), times 0xB8A0"},
    {0x3B7D30, 0x3B7D34, kit::TwinKind::load, "the flags halfword is only masked with 8 and tested for zero"},
    {0x3B7DF4, 0x3B7DF8, kit::TwinKind::compare, "s5 is 0 to 7 after the two wraps before"},
    {0x3B7DF8, 0x3B7DFC, kit::TwinKind::branch, "never taken: s5 is 0 to 7 after the two wraps before"},
    {0x3B7F08, 0x3B7F0C, kit::TwinKind::load,
     "reads back the 4 stored just before (a2 is 0 at the table jump, the only way in); 0x3B4930 only clears "
     "gp-0x6348"},
};
}  // namespace tu_003b4000_positions_layout
