#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the scene traversal. Root node number a0 of the root array
// (0x3D10D0) or a root by address (0x3D1160), each resetting the matrix
// stack and starting from the base matrix or the identity times M; and the
// recursive per-node step (0x3D1468): push, callback, local matrix, the
// combined matrix and its w test, the draw record, the children, pop.
#include "generated/helpers/fpu.h"
#include "generated/helpers/kit.h"

// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_WALK(X) \
  X(0x3D10D0, 0x3D1160)           \
  X(0x3D1160, 0x3D11D8)

// After the draw pass.
#define ROUTINES_003D0000_WALK_NODE(X) X(0x3D1468, 0x3D17A0)

namespace tu_003d0000_walk_layout {
// Reconstructed, not read: the entries, frames, calls, tests and stores are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kWalkPlacedLayout[] = {
    {0x3D10D0, "reconstructed: the traversal of a root by index and by address, and the recursive node step"},
    {0x3D10D0, "frame 0x80 (s0 +0x40, s1 +0x50, ra +0x60 by SD, f20 +0x70 by SWC1): the frame, the count, the "
               "saves, s1, f20 and SLT (9); 0x3D10F4 BEQ to the epilogue 0x3D1144 with the LW of gp-0x61E8 in its "
               "slot (v0 stays 0 on that path), 0x70, MULT (4); the JAL of 0x3D1E28 at 0x3D1104 with s0 = v1 + v0 "
               "in its slot; 0x3D110C the JAL of 0x3D1EF0 / NOP; 0x3D1114 LW root+0x04 and BNE to 0x3D1130 / NOP "
               "(3); 0x3D1120 the JAL of 0x366EB8 and 0x3D1128 the JAL of 0x3D1EB8, each with a0 = sp in its slot; "
               "0x3D1130 the JAL of 0x3D1EC8 with a0 = s1 in its slot; 0x3D1138 SWC1 f20 at root+0x3C and the JAL "
               "of 0x3D1468 with a0 = s0 in its slot (3); 0x3D1144 the restore (4) and JR ra with the pop in its "
               "slot (2); 0x3D115C filler"},
    {0x3D1160, "the same frame: the frame, the saves, s1 and s0 (7), the JAL of 0x3D1E28 at 0x3D117C with f20 = "
               "f12 in its slot; from 0x3D1184 the body of 0x3D10D0 word for word, 0x78 higher (BNE 0x3D1190 to "
               "0x3D11A8, the epilogue at 0x3D11BC); 0x3D11D4 filler"},
    {0x3D1468, "frame 0x210 (s0 +0x1B0, s1 +0x1C0, s2 +0x1D0, s3 +0x1E0, s4 +0x1F0, ra +0x200, by SD): the frame, "
               "the saves, s3 = sp+0x50, s1 = a0, a1 = 0, a2 = 16 (11), the JAL of 0x40FA60 at 0x3D1494 with a0 = "
               "s3 in its slot; 0x3D149C 1.0 and the JAL of 0x3D1E30 at 0x3D14A4 with the SWC1 at sp+0x5C in its "
               "slot (4); 0x3D14AC LW +0x60 and BEQ to 0x3D14F8 / NOP, the JAL of 0x3D2110 at 0x3D14B8 / NOP (5); "
               "0x3D14C0 BEQ v0 = 0 to the JALR with the LW of +0x60 into a2 in its slot, 0x440000, BEQ a2 = 0 to "
               "0x3D14F8 with the LW of +0x34 in its slot, the table word, 3 and BNE to 0x3D14F8 / NOP (12); the "
               "JALR a2 at 0x3D14F0 with a0 = s1 in its slot"},
    {0x3D14F8, "the JAL of 0x356710 with a0 = sp in its slot; 0x3D1500 LW +0x08 and BEQ to 0x3D1540 with a0 = "
               "sp in its slot (3); the three rotations from 0x3D150C, 0x3D1518 and 0x3D1528 (angle, a0, JAL with "
               "a1 = sp in its slot; a0 in the first BEQ's slot), 0x3D1538 B 0x3D154C / NOP; 0x3D1540 a1 = sp and "
               "the JAL of 0x34AD60 with a2 = s1+0x40 in its slot (3); 0x3D154C a0, a1 and the JAL of 0x34AA20 "
               "with a2 = s1+0x50 in its slot (4); 0x3D155C the JAL of 0x3D1EC8 with a0 = sp in its slot; 0x3D1564 "
               "LW +0x0C and BEQ to 0x3D172C / NOP (3); 0x3D1570 the JAL of 0x3D1EE0 with a0 = sp in its slot"},
    {0x3D1578, "+0x00, 0x1FB0000, the shift by 6, 0x6080, s2 = sp+0x60, a1 and a2 (7), the JAL of 0x34A7D8 at "
               "0x3D1594 with a0 = s2 in its slot; 0x3D159C LWC1 sp+0x9C, 0.0, C.LT.S, a0 = sp+0xE0 and BC1F to "
               "0x3D172C / NOP (6), the JAL of 0x34AA60 at 0x3D15B4 with a1 = sp in its slot; 0x3D15BC s4 = "
               "0x440000, +0x34, a0 = 0x444C60, the table word, 3 and BNE to 0x3D1608 with a1 = 0x430000 in its "
               "slot (9); draw mode 3: a0 = sp+0x160, s0 = 0x4455A0 (3), the JALs of 0x34AA60 at 0x3D15EC (a1 = s0 "
               "in its slot) and 0x3D15F8 (a1 = s0+0x40 before, a0 = sp+0xA0 in its slot), 0x3D1600 B 0x3D16A4 / "
               "NOP; 0x3D1608 a0 = sp+0xA0, a1 = 0x433400 and the JAL of 0x34A7D8 with a2 = sp in its slot (4)"},
    {0x3D1618, "the facing: the JAL of 0x356710 with a0 = sp in its slot; 0x3D1620 the JAL of 0x407A28 with the "
               "LWC1 of sp+0x100 into f12 in its slot; 0x3D1628 f12 = f0, a0 and the JAL of 0x34ACB8 with a1 = sp "
               "in its slot (4); 0x3D1638 1.0 into f4, 0x415808, the three LWC1 of L' and of the vector, the three "
               "CVT.S.W, the SWC1 of 1.0 at sp+0xDC, three NEG.S, ADD.S, two SUB.S, the three SWC1 at sp+0xD0, a0 "
               "and a1 (25), the JAL of 0x34A7A8 at 0x3D169C with a2 = sp+0xD0 in its slot"},
    {0x3D16A4, "the origin: LW +0x10, SLTIU 2, BEQ to 0x3D16C4 with v0 = 1 in its slot, BEQ 1 to 0x3D16D0 / NOP, "
               "B 0x3D16F4 / NOP (8); 0x3D16C4 v0 = 3 and BNE to 0x3D16F4 / NOP (3); 0x3D16D0 s0 = sp+0x40, a1 = "
               "s2, a2 = s3 (3) and the JAL of 0x34A7A8 at 0x3D16DC with a0 = s0 in its slot; 0x3D16E4 LWC1 "
               "sp+0x4C into f12, a0 and the JAL of 0x34A978 with a1 = s0 in its slot (4); 0x3D16F4 the record's "
               "twelve loads and stores and the JAL of 0x3D17A0 at 0x3D1724 with the last (SW 0 at sp+0x1A8) in "
               "its slot"},
    {0x3D172C, "the children: LW +0x1C, s0 = 0, BLEZ to 0x3D1778 / NOP, LW +0x18 (5); the loop head 0x3D1740: "
               "the index, +0x3C, s0 + 1, the child, its +0x3C, the array again (8) and the JAL of 0x3D1468 at "
               "0x3D1760 with the child's load in its slot; 0x3D1768 LW +0x1C, SLT and BNE back to 0x3D1740 with "
               "the LW of +0x18 in its slot (4); 0x3D1778 the JAL of 0x3D1E80 / NOP; 0x3D1780 the restore (6) and "
               "JR ra with the pop in its slot (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kWalkTwinMarks[] = {
    {0x3D176C, 0x3D1770, kit::TwinKind::compare, "s0 counts up by one from 0; the child count was above 0 (blez before) and the walk of a child does not write it"},
};
}  // namespace tu_003d0000_walk_layout
