#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the scene nodes, their pools and accessors: the node pool's
// reset and the node initialiser (0x3D1920-0x3D19E7), the node allocators
// and the field setters (0x3D1A80-0x3D1B67), the child-slot and word-heap
// pools (0x3D1D90-0x3D1E27). Three stretches, around the draw records and
// the subtree copy.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_NODES_POOL(X) \
  X(0x3D1920, 0x3D1980)                 \
  X(0x3D1980, 0x3D19E8)
#define ROUTINES_003D0000_NODES_FIELDS(X) \
  X(0x3D1A80, 0x3D1AB8)                   \
  X(0x3D1AB8, 0x3D1AF0)                   \
  X(0x3D1AF0, 0x3D1AF8)                   \
  X(0x3D1AF8, 0x3D1B30)                   \
  X(0x3D1B30, 0x3D1B48)                   \
  X(0x3D1B48, 0x3D1B60)                   \
  X(0x3D1B60, 0x3D1B68)
#define ROUTINES_003D0000_NODES_HEAPS(X) \
  X(0x3D1D90, 0x3D1D98)                  \
  X(0x3D1D98, 0x3D1DD8)                  \
  X(0x3D1DD8, 0x3D1DE0)                  \
  X(0x3D1DE0, 0x3D1E28)

namespace tu_003d0000_nodes_layout {
// Reconstructed, not read: the entries, the frame, the steps and their
// registers are stated; the words between them are placed, and every charge
// follows from them. Node pool 0x445690 (counter gp-0x6974), child slots
// 0x1FAD710 (gp-0x61FC), word heap 0x1FAD810 (gp-0x61F8).
[[maybe_unused]] inline constexpr kit::PlacedLayout kNodesPlacedLayout[] = {
    {0x3D1920, "reconstructed: the pool reset, the node initialiser, the two allocators, the parent and child "
               "links, the angle, translation and callback setters, the child-slot and word-heap pools"},
    {0x3D1920, "pool reset: frame 64 (s0 at 0, s1 at 0x10, s2 at 0x20 by SQ, ra at 0x30 by SD): ADDIU sp, the "
               "saves between LUI/ORI s2, s1 = 0x70, s0 = 0, SW zero gp-0x6974, MULT v0 = s0 * s1, a NOP (12); "
               "0x3D1950 ADDIU s0, JAL 0x3D1980 at 0x3D1954 with a0 = s2 + v0 in its slot (3); 0x3D195C SLTI "
               "v0 64, BNEL at 0x3D1960 to 0x3D1950 with MULT v0 = s0 * s1 in its slot, run only on a repeat (3); LD ra, LQ s2, s1, "
               "s0, JR ra with ADDIU sp in its slot (6)"},
    {0x3D1980, "initialiser: LUI v0 0x3F80, MTC1 zero f0, MTC1 v0 f1, v0 = 1, v1 = 2, the eighteen stores, JR "
               "ra at 0x3D19DC with SW zero +0x24 in its slot (25); 0x3D19E4 filler"},
    {0x3D1A80, "one node: LW a0, ADDIU v0, SLTI v1 64, BNE at 0x3D1A8C to 0x3D1A9C with SW in its slot (5); "
               "v0 = 64, SW (2); 0x3D1A9C v0 = 0x70, MULT v1 = a0 * v0, LUI/ORI v0 0x445690, JR ra with ADDU "
               "in its slot (6); 0x3D1AB4 filler"},
    {0x3D1AB8, "n nodes: LW a1, ADDU a0, SLTI v0 64, BNE at 0x3D1AC4 to 0x3D1AD4 with SW in its slot (5); a0 = "
               "64, SW (2); 0x3D1AD4 v0 = 0x70, MULT v1 = a1 * v0, LUI/ORI, JR ra with ADDU in its slot (6); "
               "0x3D1AEC filler"},
    {0x3D1AF0, "parent: JR ra, SW a1 +0x14 in its slot (2)"},
    {0x3D1AF8, "append: DADDU a2, LW +0x1C, LW +0x20, SLT, BEQ at 0x3D1B08 to 0x3D1B24 with SLL v1 in its slot "
               "(6); LW +0x18, ADDIU, ADDU, SW a1, SW +0x1C (5); 0x3D1B24 JR ra, NOP (2); 0x3D1B2C filler"},
    {0x3D1B30, "angles: LD, SD +0x40, LW +8, JR ra with SW +0x48 in its slot (5); 0x3D1B44 filler"},
    {0x3D1B48, "translation: LD, SD +0x50, LW +8, JR ra with SW +0x58 in its slot (5); 0x3D1B5C filler"},
    {0x3D1B60, "callback: JR ra, SW a1 +0x60 in its slot (2)"},
    {0x3D1D90, "slot reset: JR ra, SW zero gp-0x61FC in its slot (2)"},
    {0x3D1D98, "child array: LW a2, ADDU v0, SLTI v1 65, BNE at 0x3D1DA4 to 0x3D1DB8 with SW in its slot (5); "
               "v0 = 63, a1 = 0, SW (3); 0x3D1DB8 SLL, LUI/ADDIU 0x1FAD710, SW a1 +0x20, ADDU, JR ra with SW "
               "v1 +0x18 in its slot (7); 0x3D1DD4 filler"},
    {0x3D1DD8, "heap reset: JR ra, SW zero gp-0x61F8 in its slot (2)"},
    {0x3D1DE0, "word block: LW v1, SRL, ADDU, ANDI 3, BEQ at 0x3D1DF0 to 0x3D1E00 with SW in its slot (6); "
               "ADDIU 1, SW (2); 0x3D1E00 SLTI a0 256, BNE at 0x3D1E04 to 0x3D1E14 with SLL v1 in its slot "
               "(3); v0 = 255, SW (2); 0x3D1E14 LUI/ADDIU 0x1FAD810, JR ra with ADDU in its slot (4); "
               "0x3D1E24 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kNodesTwinMarks[] = {
    {0x3D1948, 0x3D194C, kit::TwinKind::muldiv, "0 times the node size 0x70"},
    {0x3D195C, 0x3D1960, kit::TwinKind::compare, "the counter s0 counts up by one from 1 to 64"},
    {0x3D1964, 0x3D1968, kit::TwinKind::muldiv, "the counter s0, 1 to 63 in the likely slot, times the node size 0x70"},
};
}  // namespace tu_003d0000_nodes_layout
