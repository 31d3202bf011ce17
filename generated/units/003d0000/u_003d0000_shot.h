#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the camera shot sequence (0x3D0660-0x3D0C67): the start,
// the next shot, the anchor easing and the six accessors.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_SHOT(X) \
  X(0x3D0660, 0x3D0748)           \
  X(0x3D0748, 0x3D0A38)           \
  X(0x3D0A38, 0x3D0BD0)           \
  X(0x3D0BD0, 0x3D0C00)           \
  X(0x3D0C00, 0x3D0C08)           \
  X(0x3D0C08, 0x3D0C10)           \
  X(0x3D0C10, 0x3D0C28)           \
  X(0x3D0C28, 0x3D0C48)           \
  X(0x3D0C48, 0x3D0C68)

namespace tu_003d0000_shot_layout {
// Reconstructed, not read: the entries, the frames, the steps in their order
// and the calls are stated; the words between them are placed, and every
// charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kShotPlacedLayout[] = {
    {0x3D0660, "reconstructed: the shot sequence's start, next shot, anchor easing and accessors"},
    {0x3D0660, "frame 0x40 (s0, s1, s2, ra at 0 .. 0x30): the frame (5), s0 = a0, s1 = a1 (2), S = -1 (2), LH "
               "+0xB4, s2 = a1, BLTZL with s2 = a0 in its slot (4), the JAL of 0x3800D8 at 0x3D0694 with a0 = 14 in "
               "its slot; 0x3D069C G, the focus address (3), the copy by LDL/LDR and SDL/SDR (8), v0 = 1 and the "
               "six tests (BNE, BNE, BEQ, BEQ on 8, ADDIU/SLTIU/BNE on 1..3, the last SLTIU into v0) with the next "
               "load in each slot (17), the flag's store, the restore and JR ra at 0x3D0720 with the pop in its "
               "slot (7); 0x3D0728-0x3D0744 filler"},
    {0x3D0748, "frame 0xE0 (s0-s5, ra at 0x70 .. 0xD0): the frame (8), S (3), P/Q by LH +0xB4 and BGEZ with a2 = 16 "
               "in its slot (7), n by LB at 0xF88 over LUI 0x52 (6), Z by MULT and LUI/ADDIU/ADDU (5), a0 = sp+48 "
               "and the JAL of 0x40FA60 at 0x3D07C0 with a1 = 0 in its slot; 0x3D07C8 the anchor and H (flag, kind, "
               "BNEL/BEQL/BEQL each with its anchor in the slot, the focus by LUI/ADDIU) (13), the gp-29904 = 8 and "
               "S = 3 rule (BNE, BNE with a NOP in its slot, A and H) (8), a + sa stored at sp+64, b + sb into s1 "
               "(7), the JAL of 0x3800D8 at 0x3D0838 with 2 sa in its slot; 0x3D0840 alpha at sp+64 (3), H's "
               "heading / 16 by SRA/SRL/ADDU/SRA added to s1 (6), sb, c + sc at sp+68 with sc kept in s5 (5), the "
               "JAL at 0x3D0878 with 2 sb in its slot; 0x3D0880 beta at sp+66, 600 into s1 (3), the JAL at 0x3D088C "
               "with 2 sc in its slot; 0x3D0894 gamma at sp+68 (3), d0 + sd into s5 (3), 0x3D08AC-0x3D08C4 seven "
               "words with no work, the JAL at 0x3D08C8 with 2 sd in its slot; 0x3D08D0 the scale word, the sum, "
               "MULT, DIV1 by s1 (5), the guard BNE at 0x3D08E4 with a NOP in its slot and the BREAK at 0x3D08EC; "
               "0x3D08F0 (entry 43, the guard's target) MFLO1 and the distance's store (2), BEQ S = 0 with LH "
               "P+0x3C in its slot and the heading's store (3), a0 = sp+64, 0x3D0908-0x3D0938 thirteen words with "
               "no work, the JAL of 0x39BA60 at 0x3D093C with a1 = sp+80 in its slot; 0x3D0944 a0, a1 and the JAL "
               "of 0x39B310 at 0x3D094C with a2 = a1 in its slot; 0x3D0954 the block's address (2), the position's "
               "three sums with the -1500 rule (BEQL) (15), the look-at with the -1800 rule (BNEL) (9), the two "
               "clears, a0 (3), 0x3D09C8-0x3D09CC two NOPs, the JAL of 0x35B690 at 0x3D09D0 with a1 = sp in its "
               "slot; 0x3D09D8 the pitch, DIV by 4096 with the guard BNE at 0x3D09E4 (NOP in its slot, BREAK at "
               "0x3D09EC), MFHI, the 568 limit by SLTI/BEQL, its store, a0 = sp (13 words from 0x3D09D8, 0x3D0A08 a "
               "NOP), the JAL of 0x35B858 at 0x3D0A0C with a NOP in its slot; 0x3D0A14 the restore and JR ra at "
               "0x3D0A30 with the pop in its slot"},
    {0x3D0A38, "frame 0x40 (ra at 0x30; the angle record at sp+0): the frame (2), P/Q into t0/t1 by BGEZ with a NOP "
               "in its slot (7), S into a2, n and Z into t2 (12), the anchor into t3 (0 = none) (10), the rule (7), "
               "the block's address (2), BEQ no anchor to 0x3D0B5C with a NOP in its slot (2), a3 = 6 and the three "
               "eased coordinates, each LW/LW/SUBU, MULT by 6, the truncating / 128 by SRA/SRL/ADDU/SRA, ADDU and "
               "SW (31), the -1800 rule by SLTI/BEQ with -1800 in its slot and the store (5), a0 and three NOPs "
               "(4), the JAL of 0x35B690 at 0x3D0B80 with a1 = sp in its slot; 0x3D0B88 as 0x3D09D8 (the guard BNE "
               "at 0x3D0B94, its BREAK at 0x3D0B9C), the JAL of 0x35B858 at 0x3D0BBC; 0x3D0BC4 LD ra and JR ra at "
               "0x3D0BC8 with the pop in its slot"},
    {0x3D0BD0, "LUI v0 0x1FB, ADDIU a3, two LD, SDL/SDR twice, JR ra at 0x3D0BEC with the last SDR in its slot; "
               "0x3D0BF4-0x3D0BFC filler"},
    {0x3D0C00, "JR ra with the LW / SW of gp-25112 in its slot, at 0x3D0C00 and 0x3D0C08"},
    {0x3D0C10, "LH +0xB4, BGEZL to 0x3D0C1C with a0 = a1 in its slot, JR ra with LH +0x3C in its slot; 0x3D0C24 "
               "filler"},
    {0x3D0C28, "LH +0xB4 into v0, BGEZ to 0x3D0C38 with v1 = a1 in its slot, v1 = a0, JR ra with SH a2 at +0x3C in "
               "its slot; 0x3D0C40-0x3D0C44 filler"},
    {0x3D0C48, "frame 0x10 (ra at 0): the frame (2), LUI a2 and the JAL of 0x356D78 at 0x3D0C54 with the ADDIU of "
               "0x1FAD400 in its slot; 0x3D0C5C LD ra and JR ra at 0x3D0C60 with the pop in its slot"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kShotTwinMarks[] = {
    {0x3D07FC, 0x3D0800, kit::TwinKind::load, "the value is only compared for equality with 8"},
    {0x3D0A90, 0x3D0A94, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3D0AB4, 0x3D0AB8, kit::TwinKind::load, "the value is only compared for equality with 8"},
};
}  // namespace tu_003d0000_shot_layout
