#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the camera presets: the blend length with the camera
// routine 0x38EC08, the four points of a preset around two records, and the
// quarter-sine blend between the two pairs (0x3D22E0-0x3D29E7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_PRESETS(X) \
  X(0x3D22E0, 0x3D2330)              \
  X(0x3D2330, 0x3D2818)              \
  X(0x3D2818, 0x3D29E8)

namespace tu_003d0000_presets_layout {
// Reconstructed, not read: the entries, the frames, the calls and the steps
// in their order are stated; the words between them are placed, and every
// charge follows from them. The entries after each start are the return
// points of its calls (call site + 8). Each division by 600 or by N is a
// BNE over a BREAK with the DIV in its slot (3 words), MFLO after it.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPresetsPlacedLayout[] = {
    {0x3D22E0, "reconstructed: the blend set-up 0x3D22E0, the preset points 0x3D2330 and the blend 0x3D2818"},
    {0x3D22E0, "frame 0x30 (s0 at 0, s1 0x10, ra 0x20 by SQ) (4), s0 = a0, s1 = a1, SW N gp-0x61D8, -1, SW "
               "gp-0x61DC (5), the JAL of 0x38EC08 at 0x3D2304 with a2 = 0 in its slot (2); 0x3D230C a0, a1, "
               "a2 = 0, LQ ra, s1, s0 (6), J 0x38EC08 at 0x3D2324 with the pop in its slot (2); 0x3D232C a word "
               "with no work"},
    {0x3D2330, "frame 0x140 (s0-s7, fp, ra by SQ at 0xA0 .. 0x130) (11), s0 = A, s1 = B, s3 = a3 (3), r by "
               "MULT (5), the three offsets as words and sp+0x4C = 0 (7), two LDL/LDR/SDL/SDR moves to sp+0x30 "
               "(8), LUI s4 = 0x430000, s5 = 0x1FB6EB8 (3), a0, a1 (2), the JAL of 0x40FA60 at 0x3D23CC with "
               "a2 = 16 in its slot (2); 0x3D23D4 the three halved sums (LW, LW, ADDU, SRL 31, ADDU, SRA 1, "
               "SW: 7 each), two moves sp+0x80 to sp+0x70 (8), 0x3D2448 BNE a3 to 0x3D2468 with a0 = sp+0x40 in "
               "its slot (2), B's position to sp+0x70 (6); 0x3D2468 R1 by three LHU/SH (6), the JAL of "
               "0x39BA60 at 0x3D2480 with a1 = sp+0x50 in its slot (2)"},
    {0x3D2488, "P0: LW Z, fp = 600 (2), the three components (LH, MULT, BNE/DIV/BREAK, MFLO, SW: 7 each), "
               "0x3D24E4 BEQ a3 = 0 to 0x3D250C with a0 = sp+0x50 in its slot (2), y times 0x1333: LW, ORI, "
               "MULT, BGEZ over ADDIU 4095 with a NOP in its slot, SRA 12, SW (8); 0x3D250C a1 (1), the JAL of "
               "0x39B310 at 0x3D2510 with a2 in its slot (2)"},
    {0x3D2518, "P0 stored (LW, LW, ADDU, SH: 4 each); P2: LW Z (1), the three components (21), 0x3D25A0 BEQ a3 "
               "= 0 to 0x3D25C8 with a0 in its slot (2), z times 0x1333 as for P0 (8); 0x3D25C8 a1 (1), the "
               "JAL of 0x39B310 at 0x3D25CC (2)"},
    {0x3D25D4, "P2 stored (12); R2 by LWL/LWR, SW for +6, +8 and LHU/SH for +0x0A (5), a1 = sp+0x50 (1), "
               "0x3D261C BNE a3 to 0x3D263C with a0 = sp+0x40 in its slot (2), A's position to sp+0x70 (6); "
               "0x3D263C the JAL of 0x39BA60 with Z for P1 loaded into s6 in its slot (2)"},
    {0x3D2644, "P1: the three components (21), a0, a1 (2), the JAL of 0x39B310 at 0x3D26A0 (2); 0x3D26A8 P1 "
               "stored (12); P3: LW Z (1), the three components (21), 0x3D2730 BEQ a3 = 0 to 0x3D2754 with a0 "
               "in its slot (2), z times 0x1333: LW, ORI, MULT, BLTZL with ADDIU 4095 in its slot, SRA 12, SW "
               "(7); 0x3D2754 a1 (1), the JAL of 0x39B310 at 0x3D2758 (2)"},
    {0x3D2760, "P3 stored (12), LUI/ADDIU 0x1FB6E98 (2), P2 then P0 as words (12), the two zeros (2), a0 (1), "
               "the JAL of 0x35B690 at 0x3D27D4 with a1 = sp in its slot (2), the JAL of 0x35B858 at 0x3D27DC "
               "with a0 = sp in its slot (2); 0x3D27E4 LQ ra, fp, s7-s0 (10), JR ra with the pop in its slot "
               "(2); 0x3D2814 a word with no work"},
    {0x3D2818, "frame 0xE0 (s0-s7, fp, ra by SQ at 0x40 .. 0xD0) (11), s7 = 0x1FB6E98, s6 = 0x1FB6EB8 (4), "
               "the zeros at +0x18, +0x1C (2), LW N, LW T, SUBU, SLL 10 (4), BNE/DIV/BREAK at 0x3D286C (3), "
               "MFLO u, SLL 1, ANDI 0x1FFE, LUI/ADDIU 0x4FCE88, ADDU, LH W (7), the twelve halfwords (12); "
               "the six blends from 0x3D28C4 (SUBU, MULT, MFLO, BGEZ over ADDIU 4095 with a NOP in its slot, "
               "SRA 12, ADDU, SW: 9 each); a0 (1), 0x3D29A0 and 0x3D29A4 words with no work, the JAL of "
               "0x35B690 at 0x3D29A8 with a1 = sp in its slot (2), the JAL of 0x35B858 at 0x3D29B0 with a0 = "
               "sp in its slot (2); 0x3D29B8 LQ ra, fp, s7-s0 (10), JR ra with the pop in its slot (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPresetsTwinMarks[] = {
    {0x3D2470, 0x3D2474, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3D2478, 0x3D247C, kit::TwinKind::load, "the value is only stored as a halfword"},
};
}  // namespace tu_003d0000_presets_layout
