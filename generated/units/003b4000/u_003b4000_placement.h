#pragma once
// Unit 0x3B4000: the routines on the two player records before the
// pairing search (0x3B4D50-0x3B4F87): the key copy, the derived vectors
// of one and of both records, the +0x401 test, the opponent test, the
// placement from a pairing entry and the variant test.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PLACEMENT(X) \
  X(0x3B4D50, 0x3B4D88)                \
  X(0x3B4D88, 0x3B4DC0)                \
  X(0x3B4DC0, 0x3B4E00)                \
  X(0x3B4E00, 0x3B4E10)                \
  X(0x3B4E10, 0x3B4E80)                \
  X(0x3B4E80, 0x3B4F40)                \
  X(0x3B4F40, 0x3B4F88)

namespace tu_003b4000_placement_layout {
// Reconstructed, not read: the entries, frames, stores, tests and calls are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlacementPlacedLayout[] = {
    {0x3B4D50, "reconstructed: the key copy, the derived vectors, the +0x401 test, the opponent test, the "
               "placement from a pairing entry and the variant test"},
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
};
}  // namespace tu_003b4000_placement_layout
