#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the routines on the two player records (0x3B4D50-0x3B52EF
// and 0x3B5C10-0x3B5DAF): the key copy, the derived vectors of one and of
// both records, the +0x401 test, the opponent test, the placement from a
// pairing entry, the variant test, the pairing search, the standard
// placement, the pair update calls and the character reload of one and of
// both players.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PLACEMENT(X) \
  X(0x3B4D50, 0x3B4D88)                \
  X(0x3B4D88, 0x3B4DC0)                \
  X(0x3B4DC0, 0x3B4E00)                \
  X(0x3B4E00, 0x3B4E10)                \
  X(0x3B4E10, 0x3B4E80)                \
  X(0x3B4E80, 0x3B4F40)                \
  X(0x3B4F40, 0x3B4F88)                \
  X(0x3B4F88, 0x3B5150)                \
  X(0x3B5150, 0x3B5270)                \
  X(0x3B5270, 0x3B52F0)

// After the bout state machine.
#define ROUTINES_003B4000_RELOAD(X) \
  X(0x3B5C10, 0x3B5CA8)             \
  X(0x3B5CA8, 0x3B5DB0)

namespace tu_003b4000_placement_layout {
// Reconstructed, not read: the entries, frames, stores, tests and calls are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlacementPlacedLayout[] = {
    {0x3B4D50, "reconstructed: the key copy, the derived vectors, the +0x401 test, the opponent test, the "
               "placement from a pairing entry, the variant test, the pairing search, the standard placement, the pair "
               "update calls and the character reload of one and of both players"},
    {0x3B4D50, "LH +0x2A, 15, BNE with the LH +0x1E in its slot (4); the key's address, LHU, SH (4) and JR ra "
               "with a0 = gp-0x6330 in its slot (2); 0x3B4D78 JR ra / NOP (2); 0x3B4D80-0x3B4D84 filler"},
    {0x3B4D88, "the two words and -1051 (3), the eight stores with -1425 before the last and JR ra with the last "
               "in its slot (10); 0x3B4DBC filler"},
    {0x3B4DC0, "frame 0x30 (s0, s1, ra at 0 .. 0x20): the frame, s1 = a1, s0 = 0 (6); the loop head 0x3B4DD8 is "
               "the JAL of 0x3B4D88 with s0 + 1 in its slot (2); from 0x3B4DE0 SLTI 2 and BNE with a0 = s1 in "
               "its slot (3); the epilogue (5)"},
    {0x3B4E00, "LBU, JR ra / SLTIU 1 (3); 0x3B4E0C filler"},
    {0x3B4E10, "i, 0xB8A0, the base, 19, 0x6A, 0x6C and a NOP (8); the head: the record by MULT, LH +0x2A, BNE "
               "19 with i xor 1 in its slot (5); the opponent by MULT, LH +0x2E, BEQ 0x6A / NOP (5), BNE 0x6C / "
               "NOP (2); 0x3B4E60 JR ra / v0 = 1 (2); 0x3B4E68 i + 1, SLTI 2, BNE / NOP (4); JR ra / v0 = 0 (2)"},
    {0x3B4E80, "frame 0x40 (s0-s2, ra at 0 .. 0x30): the frame, s0 and s1 (7); the eight word clears and the "
               "two halves' five halfwords from e+0x0A and e+0x16 (20); the JAL of 0x368398 at 0x3B4EEC with s2 "
               "in its slot (2); from 0x3B4EF4 a0 and the JAL with a1 in its slot (3); from 0x3B4F00 the four "
               "positions (8); a0, a1, the restore and J 0x3B4DC0 with the pop in its slot (8)"},
    {0x3B4F40, "v0 = 0, the first variant, -1, BEQ with A's LHU in its slot (5); ANDI, XOR, SLTU (3); the second "
               "variant and BEQ with B's LHU in its slot (3); ANDI, XOR, SLTU, OR (4); 0x3B4F7C JR ra / NOP (2); 0x3B4F84 filler"},
    {0x3B4F88, "frame 0xA0 (s0-s7, fp, ra at 0 .. 0x90): the frame (11); A, B, the entry and its second half, "
               "0x10000 and the two +0xB12C clears (9); s7 = T xor 0x43A180 (3); the two +0x127 tests and the mode "
               "byte's, each a BEQ to 0x3B5118, with fp = -1 and the mode byte's LUI in the first two slots (9); "
               "0x3B500C-0x3B5034 eleven NOPs to the loop head; from 0x3B5038 the -1 tests of both halves and the "
               "direct kind tests, each a branch with the next load in its slot (8); X, Y and the arguments with "
               "the JAL of 0x3B4F40 at 0x3B5068 (6); from 0x3B5070 BEQ 0 to 0x3B50D8 and J to the step, a2 in "
               "each slot (4); from 0x3B5080 the exchanged kind tests on the loaded halves (4), X, Y, a0, a1 (4), "
               "0x3B509C-0x3B50C4 eleven NOPs, the JAL of 0x3B4F40 at 0x3B50C8 (2); from 0x3B50D0 BNE to the step "
               "with a2 in its slot (2); from 0x3B50D8 the two +0xB12C stores, the second in the slot of the "
               "table test (BNE s7 to 0x3B50F8) (6), the JAL of 0x3B4E80 at 0x3B50F0 with a1 in its slot (2); "
               "0x3B50F8 J 0x3B511C with v0 = 1 in its slot (2); 0x3B5100 the step and J back to 0x3B5038 with "
               "the second half's step in its slot (3); 0x3B510C-0x3B5114 filler; 0x3B5118 v0 = 0 (1); "
               "0x3B511C the epilogue (12); 0x3B514C filler"},
    {0x3B5150, "frame 0x40 (s0-s2, ra at 0 .. 0x30): the frame and the three arguments (8); -500, A's two words "
               "and two clears, its five halfwords, B's two clears and five halfwords, 500 and B's +0x04 (19), "
               "the JAL of 0x368398 at 0x3B51BC with B's +0x51C in its slot (2); from 0x3B51C4 a0, the JAL at "
               "0x3B51C8 with a1 in its slot (3); from 0x3B51D0 a0, the JAL of 0x3B4DC0 at 0x3B51D4 with a1 in "
               "its slot (3); from 0x3B51DC the two words, BNE f with +1500 in its slot, -1500 (5); from 0x3B51F0 "
               "the two sums and stores and a0, a1 (6), 0x3B5208-0x3B520C two NOPs, the JAL of 0x3D22E0 at "
               "0x3B5210 with 90 in its slot (2); from 0x3B5218 LH gp-0x6338 and BEQ to 0x3B5234 with a3 = 0 in "
               "its slot (3); a0, a1 and J 0x3B5240 with a2 = 0 in its slot (4); 0x3B5234 the exchanged a0, a1 "
               "and a2 = 1 (3); 0x3B5240 the restore and J 0x3D2330 with the pop in its slot (6); 0x3B5258-"
               "0x3B526C filler"},
    {0x3B5270, "frame 0x30 (s0, s1, ra at 0 .. 0x20): the frame and s0 (5), the JAL of 0x341AE8 at 0x3B5284 with "
               "s1 in its slot (2); from 0x3B528C the mode byte, 8 and BNE to 0x3B52B4 with a0 in its slot (5); "
               "a1 and the JAL of 0x3E9628 at 0x3B52A4 with a2 = 0 in its slot (3); 0x3B52AC J 0x3B52BC (2); "
               "0x3B52B4 the JAL of 0x371B18 with a1 in its slot (2); 0x3B52BC a0 and the JAL of 0x372BA8 with "
               "a1 in its slot (3); the JALs of 0x35C238 at 0x3B52C8 and 0x366ED0 at 0x3B52D0 with NOPs in their "
               "slots (4); from 0x3B52D8 the restore and J 0x3DB690 with the pop in its slot (5); 0x3B52EC filler"},
    {0x3B5C10, "frame 0x30 (s0, s1, ra at 0 .. 0x20): the frame, s0 and s1 (6), the JAL of 0x3ADF30 at 0x3B5C28 "
               "with a0 = p in its slot (2); from 0x3B5C30 n as s16, its two stores, 0x60 by MULT and 0x30 by "
               "MULT1, the table row, the two words and a0 (16), the JAL of 0x35C8D0 at 0x3B5C70 with a NOP in "
               "its slot (2); 0x3B5C78 the JAL of 0x3ADB98 with a0 in its slot (2); 0x3B5C80 a0 and the JAL of "
               "0x35C850 at 0x3B5C84 with a1 = 0 in its slot (3); from 0x3B5C8C a0, the restore and J 0x368168 "
               "with the pop in its slot (6); 0x3B5CA4 filler"},
    {0x3B5CA8, "frame 0x70 (s0-s5, ra at 0 .. 0x60): the frame (8), player 0's record and 0xB8A0 (3), the JAL of "
               "0x3B6218 at 0x3B5CD4 with player 1's record in its slot (2); each player's pass in five calls, "
               "written out twice (from 0x3B5CDC and 0x3B5D30): p and a0 with the JAL of 0x3B5C10 (a1 = p in its "
               "slot) (4); n and a0 with the JAL of 0x3D31F8 (a1 = 2 in its slot) (4); k = 2n + p with the JAL of "
               "0x367310 (a0 = k in its slot) (4); r, a0, a1 with the JAL of 0x3AF540 (a2 = r in its slot) (5); "
               "a0, a1 with the JAL of 0x3AFDA8 (a2 = r in its slot) (4); from 0x3B5D84 the restore, v0 = 1 and "
               "JR ra with the pop in its slot (10); 0x3B5DAC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPlacementTwinMarks[] = {
    {0x3B4E30, 0x3B4E34, kit::TwinKind::muldiv, "the player a0 counts up by one from 0 to 2, times 0xB8A0"},
    {0x3B4E44, 0x3B4E48, kit::TwinKind::muldiv, "the other player, a0 xor 1 with a0 0 or 1, times 0xB8A0"},
    {0x3B4DE0, 0x3B4DE4, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3B4E6C, 0x3B4E70, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 2"},
    {0x3B4E08, 0x3B4E0C, kit::TwinKind::compare, "never negative: v0 an unsigned byte just before"},
    {0x3B4EDC, 0x3B4EE0, kit::TwinKind::load, "the value is only stored as a halfword"},
};
}  // namespace tu_003b4000_placement_layout
