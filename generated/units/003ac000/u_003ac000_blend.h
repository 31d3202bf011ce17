#pragma once
// Unit 0x3AC000: the full-screen blend draw, its task, the transform task and
// the spark task (0x3AC9D8-0x3ACEDF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_BLEND(X) \
  X(0x3AC9D8, 0x3ACAB0)            \
  X(0x3ACAB0, 0x3ACB08)            \
  X(0x3ACB08, 0x3ACCD0)            \
  X(0x3ACCD0, 0x3ACEE0)

namespace tu_003ac000_blend_layout {
// Reconstructed, not read: the entries, the frames, the steps in their order
// and the calls are stated; the words between them are placed, and every
// charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kBlendPlacedLayout[] = {
    {0x3AC9D8, "reconstructed: the full-screen blend draw, the blend task, the transform task and the spark task"},
    {0x3AC9D8, "frame 0x30 (s0 at 0x10, ra at 0x20, the stack argument at 0): ADDIU sp, SLTIU v0 = a0 < 3, SD s0, "
               "BEQ v0 to 0x3ACAA0 with SD ra in its slot (5); the record by SLL / LUI / ADDIU / ADDU, s0 = the "
               "word gp-0x69C0 and 0x000FFEF0 stored there (8); four LBU, three DSLL, three OR and the SD of "
               "gp-0x69B8 (11); five LBU, DSLL 2, 4, 6 and DSLL32, four OR and the SD of gp-0x69B0 (14); the "
               "stack word 1 (2) and seven argument words, the JAL of 0x3CE5D8 at 0x3ACA94 with t3 = 448 in its "
               "slot (9); 0x3ACA9C the SW of s0 to gp-0x69C0 (1); 0x3ACAA0 LD ra, LD s0, JR ra, ADDIU sp (4)"},
    {0x3ACAB0, "frame 0x20 (s0 at 0, ra at 0x10): the frame and s0 = a0 (4), the JAL of 0x3AC9D8 at 0x3ACAC0 with "
               "the LH of +26 in its slot (2); the JAL of 0x3AA5E8 at 0x3ACAC8 with a NOP in its slot (2); "
               "0x3ACAD0 BNE v0 to 0x3ACAE0 with the LW of +28 in its slot, ADDIU, SW (4); 0x3ACAE0 LD ra, a0 = s0, "
               "BGTZ to 0x3ACAF8 with LD s0 in its slot, J 0x3465C8 with the pop in its slot (6); 0x3ACAF8 JR ra "
               "with the pop in its slot (2); 0x3ACB00-0x3ACB04 filler"},
    {0x3ACB08, "frame 0x70 (s0 at 0x10, s1 0x20, s2 0x30, s3 0x40, ra 0x50, f20 0x60; the vector at 0): the frame, "
               "s1, the LHU of +26, s3, the LH of +24, s2 (12), BNE to 0x3ACC70 with s0 = the build flag in its "
               "slot (2); the LW of +20, P by LUI / ORI twice, ANDI 0x20 and MOVZ, the LHU of gp-0x743A (8); BEQ 3 to 0x3ACBA8 "
               "with v0 = 19 in its slot, BEQ 5 to 0x3ACB98 with at = 7 in its slot, BNE 7 to 0x3ACC50 with s2 - 1 "
               "in its slot (8); BEQ s2 to 0x3ACC0C with SLTIU in its slot, BNE to 0x3ACC14, B 0x3ACC50 (6, two NOP "
               "slots); 0x3ACB98 BNE s2 to 0x3ACC50, B 0x3ACC14 (4, two NOP slots); 0x3ACBA8 BNE 19 to 0x3ACC50 "
               "with a NOP, BEQ flag to 0x3ACC14 with LUI s0 in its slot, ORI s0, f20 = 1.0 (7), the JAL of "
               "0x356710 at 0x3ACBC4 with a0 = s0 in its slot (2); 0x3ACBCC the vector (6), a0, a1, the JAL of "
               "0x34AD60 at 0x3ACBEC with a2 = sp in its slot (4); 0x3ACBF4 the four matrix words with B 0x3ACC60 "
               "before the last (6); 0x3ACC0C and 0x3ACC14 B 0x3ACC60 with T = P + 0x3CF0 / P + 0x2A30 in its slot "
               "(2 each); 0x3ACC1C-0x3ACC4C filler; 0x3ACC50 the JAL of 0x3465C8 with a0 in its slot (2); 0x3ACC58 "
               "B 0x3ACCB0 with a NOP (2); 0x3ACC60 +48 = T and the +24 step (4); 0x3ACC70 f12 = 1.0, a0, the JAL "
               "of 0x3D10D0 at 0x3ACC7C with the LW of +48 in its slot (5); the JAL of 0x3AA5E8 at 0x3ACC84 with a "
               "NOP (2); 0x3ACC8C BNE v0 to 0x3ACC9C with the LW of +28 in its slot, ADDIU, SW (4); 0x3ACC9C LW +28, "
               "BGTZ to 0x3ACCB0 with a NOP (3), the JAL of 0x3465C8 at 0x3ACCA8 with a0 in its slot (2); 0x3ACCB0 "
               "the restore, JR ra with the pop in its slot (8)"},
    {0x3ACCD0, "frame 0x40 (s0 at 0, s1 0x10, ra 0x20, f20 0x30, f21 0x38): the frame and s0 (7), the LH of +24 "
               "and BNE to 0x3ACE20 with a NOP (3); the first-run stores (19), the JAL of 0x40FBD0 at 0x3ACD44 "
               "with a NOP (2); 0x3ACD4C the lifetime (2), the JAL of 0x3A94B0 at 0x3ACD54 with its SH in the slot "
               "(2); 0x3ACD5C +116 (4), the LH of +26 and BNE to 0x3ACD94 with a NOP (3), the JAL of 0x3A94B0 at "
               "0x3ACD78 with a NOP (2); 0x3ACD80 x = 0x6C00 and the angle with B 0x3ACDB8 and the MUL.S in its "
               "slot (5); 0x3ACD94-0x3ACD98 two NOPs, the JAL of 0x3A94B0 at 0x3ACD9C with a NOP (2); 0x3ACDA4 "
               "x = 0x9400 and the negated angle (5); 0x3ACDB8 y = 0x8200 (2), the JAL of 0x3A94B0 at 0x3ACDC0 "
               "with a NOP (2); 0x3ACDC8 the speed (7), the JAL of 0x407728 at 0x3ACDE4 with f12 in its slot (2); "
               "0x3ACDEC +160 (2), the JAL of 0x407640 at 0x3ACDF4 with f12 in its slot (2); 0x3ACDFC +164, "
               "+40, +44 and the +24 step (9); 0x3ACE20 the JAL of 0x3AA5E8 with a NOP (2); 0x3ACE28 BNE v0 to "
               "0x3ACEC0 with a NOP (2); x, y (12), the progress (9), the age and BNE to 0x3ACEC0 with a NOP "
               "(7); 0x3ACEA0 the restore, a0 and J 0x3465C8 with the pop in its slot (8); 0x3ACEC0 the restore, "
               "JR ra with the pop in its slot (7); 0x3ACEDC filler"},
};
}  // namespace tu_003ac000_blend_layout
