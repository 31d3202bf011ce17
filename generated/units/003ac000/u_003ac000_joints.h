#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the joint slots of a player record, one extra joint
// (0x3AF9D8-0x3AFA9F) and the 18 standard joints with the kind's extra ones
// (0x3AFAA0-0x3AFDA7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_JOINTS(X) \
  X(0x3AF9D8, 0x3AFAA0)             \
  X(0x3AFAA0, 0x3AFDA8)

namespace tu_003ac000_joints_layout {
// Reconstructed, not read: the entries, frames, steps and calls are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kJointsPlacedLayout[] = {
    {0x3AF9D8, "reconstructed: the extra joint and the standard joints"},
    {0x3AF9D8, "frame 0x50 (s0-s3 and ra at 0 .. 0x40): O, the node, S+4k, the parent's node, two NOPs and the "
               "JAL of 0x366B68 (the node in its slot) 30; the three offsets, a0, a1, the restore and J "
               "0x34E640 (17); 0x3AFA94-0x3AFA9C filler"},
    {0x3AFAA0, "frame 0xB0 (s0-s7, fp and ra at 0x10 .. 0xA0; S, b0 and C+0xC at 0 .. 8): 18 and the JAL of "
               "0x3B87B0 (m in its slot) 20; C+0xC and the 107 test BNE at 0x3AFAFC (C+0xC to sp+8 in its slot) "
               "5, O = 0x4396C0 (2); from 0x3AFB0C the table, b0, S, t = 0 and seven NOPs (15); a joint: the "
               "node and S+4t first, then x, e, p and the BLTZ at 0x3AFB90 (j = p in its slot) 20; y and the "
               "BEQ at 0x3AFBA8 (j = 0 in its slot) 6; j = y, u = 1 and six NOPs (8); a search step 4 (BEQ at "
               "0x3AFBD8) and 4 (BNE at 0x3AFBE8); B at 0x3AFBF0 2; from 0x3AFBF8 j = u (1); from 0x3AFBFC the "
               "BLTZ 2; the parent's node, a NOP and the JAL of 0x366B68 (6); B at 0x3AFC1C 2; from 0x3AFC24 "
               "the root, four NOPs and the JAL (7); from 0x3AFC40 the offsets and the loop test BNE at "
               "0x3AFC68 (12); the kind, the count's address and the 17 test BEQ at 0x3AFC80 (6); the 20 test "
               "2; B with 18 in its slot 2. Kind 17: the BEQ at 0x3AFCA0 (R in its slot) 4; a1, a NOP and the "
               "JAL (4); the next two 4 each; 21 and B 3; 0x3AFCE4-0x3AFCE8 filler. Kind 20: 4 and 4; 20, the "
               "test BEQ at 0x3AFD1C 6; a1, a NOP and the JAL (4); the count + 1 (3); from 0x3AFD40 a0, the "
               "restore and J 0x34FBA0 (13). From 0x3AFD74 the restore and JR ra (12); 0x3AFDA4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kJointsTwinMarks[] = {
    {0x3AFBE4, 0x3AFBE8, kit::TwinKind::compare, "the counter a3 counts up by one from 1 to 18"},
    {0x3AFC64, 0x3AFC68, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 18"},
    {0x3AFAF4, 0x3AFAF8, kit::TwinKind::load, "the value is only compared for equality with 107"},
    {0x3AFC70, 0x3AFC74, kit::TwinKind::load, "the value is only compared for equality with 17 or 20"},
};
}  // namespace tu_003ac000_joints_layout
