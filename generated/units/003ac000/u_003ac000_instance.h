#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the model instance of a player record, its scale and set-up
// calls (0x3AF7D0-0x3AF9D7), and its node hierarchy (0x3AFE00-0x3AFF07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_INSTANCE_SETUP(X) X(0x3AF7D0, 0x3AF9D8)
#define ROUTINES_003AC000_INSTANCE_NODES(X) X(0x3AFE00, 0x3AFF08)

namespace tu_003ac000_instance_layout {
// Reconstructed, not read: the entries, frames, steps and calls are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kInstancePlacedLayout[] = {
    {0x3AF7D0, "reconstructed: the instance set-up and the node hierarchy"},
    {0x3AF7D0, "frame 0xB0 (s0-s7, fp and ra at 0x10 .. 0xA0; q, P, R+0x560 and R+0xDB0 at 0 .. 0xC): 20 and "
               "the JAL of 0x3B87B0 (m in its slot) 22; C and the JAL of 0x3B87C8 3; P, the scale (13: LWC1, "
               "two LUI/MTC1, MUL.S, DIV.S, CVT.W.S, MFC1, SLL/SRA 16, two SW), the loop's a, offset and "
               "0x430000 + 4q and three NOPs (23); the a head and b head 4 each (one word and three NOPs); a c "
               "step 5 (BEQ at 0x3AF8BC), two NOPs and the JAL of 0x3568E0 (the word 0x437E60 + 4q in its "
               "slot) 4, from 0x3AF8D4 the c test 4 (the offset + 4 in its slot), the b and a tests 4 each; "
               "the two links, the arguments, a NOP and the JAL of 0x3AFE00 (11); the JAL of 0x347760 2; a0 "
               "and the JAL of 0x3564C8 3; P+8, the 14 test by XORI/SLTIU and the JAL of 0x3D8490 (8); the "
               "JALs of 0x351E10 2, 0x3519E0 3 (a0 before it), 0x3504C0, 0x353668 and 0x353678 2 each; the "
               "gp-0x74D0 test, the word gp-0x6930 and the epilogue 16; 0x3AF9D0-0x3AF9D4 filler"},
    {0x3AFE00, "frame 0x60 (s0-s4 and ra at 0 .. 0x50): 12 and the JAL of 0x3B87F8 (q in its slot) 14; n + 98 "
               "and the BLEZ at 0x3AFE3C (k = 0 in its slot) 3; T and R+0x8800 (3); a node: 4 and the BGEZ at "
               "0x3AFE60 (the root in its slot) 6, then B to 0x3AFE80 2 or the parent N + 192p 4; the link, "
               "the six words and the loop test BNE at 0x3AFED4 (23); from 0x3AFEDC a0, a1, the restore and J "
               "0x3AFAA0 (10); 0x3AFF04 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kInstanceTwinMarks[] = {
    {0x3AF8D8, 0x3AF8DC, kit::TwinKind::compare, "the counter s5 counts up by one from 0 to 5"},
    {0x3AF8E8, 0x3AF8EC, kit::TwinKind::compare, "the counter s4 counts up by one from 0 to 2"},
    {0x3AF8F8, 0x3AF8FC, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 2"},
};
}  // namespace tu_003ac000_instance_layout
