#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the board's lookups and small setters (0x3C9358-0x3C9517,
// 0x3C9888-0x3C98E7, 0x3C9E70-0x3C9ED7, 0x3CA418-0x3CA46F): the node
// number store, the three table wrappers, the two drawing set-ups, the slot
// marker and the pending-pair reset, the timer preset, the node kind and
// initial-kind tests, the byte-pair copy, the slot state record, the end
// counter clear and the pad filter.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_LOOKUPS_A(X)                       \
  X(0x3C9358, 0x3C9368) /* node number store */              \
  X(0x3C9368, 0x3C9378) /* wrapper of 0x3C80E8 */            \
  X(0x3C9378, 0x3C9388) /* wrapper of 0x3C83A8 */            \
  X(0x3C9388, 0x3C93A0) /* wrapper of 0x3C84B8 */            \
  X(0x3C93A0, 0x3C9458) /* set-up with a table choice */     \
  X(0x3C9458, 0x3C94C0) /* set-up passing a value on */      \
  X(0x3C94C0, 0x3C94F0) /* slot marker */                    \
  X(0x3C94F0, 0x3C9518) /* pending-pair reset */

#define ROUTINES_003C8000_LOOKUPS_B(X)                       \
  X(0x3C9888, 0x3C98A8) /* timer preset */                   \
  X(0x3C98A8, 0x3C98C8) /* kind of the cursor's node */      \
  X(0x3C98C8, 0x3C98E8) /* initial kind 55 */

#define ROUTINES_003C8000_LOOKUPS_C(X)                       \
  X(0x3C9E70, 0x3C9E98) /* byte-pair copy */                 \
  X(0x3C9E98, 0x3C9ED8) /* slot state record */

#define ROUTINES_003C8000_LOOKUPS_D(X)                       \
  X(0x3CA418, 0x3CA428) /* end counter clear */              \
  X(0x3CA428, 0x3CA470) /* pad filter */

namespace tu_003c8000_lookups_layout {
// Reconstructed, not read: the entries, frames, registers left and stores
// are stated; the words between them are placed, and every charge follows
// from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kLookupsPlacedLayout[] = {
    {0x3C9358, "reconstructed: the lookups and small setters of the board"},
    {0x3C9358, "LUI v0 0x44, JR ra / SH a0 0xE60(v0) (3); 0x3C9364 filler"},
    {0x3C9368, "each wrapper: LUI a0 0x44, J callee / ADDIU a0 0xD50 (3); the wrapper of 0x3C84B8 has "
               "three filler words, the others one"},
    {0x3C93A0, "frame 0x40 (s0 at 0x20, ra at 0x30), s0, a1 = 1, LUI/ADDIU t0 0x520448, three LDL/LDR pairs "
               "and three SDL/SDR pairs to sp+0 (19); JAL 0x3CD918 at 0x3C93EC / a0 = 1 (2); 0x3C93F4 a0 = 1, "
               "JAL 0x3CD868 / a1 = 0 (3); 0x3C9400 SLL s0 3, ADDU, two LW, LUI/ORI v1, LUI/ORI/DSLL32/DSRL32 "
               "v0, SD, SW, a0, a3, t0 = 20 (15), JAL 0x3CE258 at 0x3C943C / NOP (2); 0x3C9444 LD ra, LD s0, "
               "JR ra / ADDIU sp (4); 0x3C9454 filler"},
    {0x3C9458, "frame 0x20 (s0 at 0, ra at 0x10), s0, a1 = 1 (5), JAL 0x3CD918 at 0x3C946C / a0 = 1 (2); "
               "0x3C9474 a0 = 1, JAL 0x3CD868 / a1 = 0 (3); 0x3C9480 t0, ORI/DSLL/ORI v1, LUI/ORI v0, LD ra, "
               "LD s0, a0 = 1, a1 = 251, a2 = 252, a3 = 0, SD, ADDIU sp (14), J 0x3CE2B8 at 0x3C94B8 / SW (2); "
               "0x3C94BC filler"},
    {0x3C94C0, "LUI v1 0x44, LUI v0 0x41, LB 0x43B802, BEQ to 0x3C94E8 / NOP (5); SLL, v1 = -1, ADDIU, ADDU, "
               "SB (5); 0x3C94E8 JR ra / NOP (2)"},
    {0x3C94F0, "v0 = -1, four SB, JR ra / SW gp-25152 (7); 0x3C950C-0x3C9514 filler"},
    {0x3C9888, "ADDIU/SW 60, ADDIU/SW 2400, v0 = 90, JR ra / SH gp-25164 (7); 0x3C98A4 filler"},
    {0x3C98A8, "LW k, a0 = 12, MULT v0 k a0, LUI/ADDIU 0x440A68, ADDU, JR ra / LH +6 (8)"},
    {0x3C98C8, "LW, LUI/ADDIU 0x520460, ADDU, LBU, XORI 0x37, JR ra / SLTIU 1 (8)"},
    {0x3C9E70, "LW k, LUI, SLL 1, ADDIU 0x488, ADDU, LBU/SW +8, LBU, JR ra / SW +12 (10)"},
    {0x3C9E98, "v0 = 30, MULT v1 a1 v0, LUI/ADDIU 0x43B7F8, ADDU, SLL/ADDU/ADDIU gp-27120, a2 = 4, a3 = 8, "
               "SB +0x5E, SB +0x5C, JR ra / SW (14); 0x3C9ED0-0x3C9ED4 filler"},
    {0x3CA418, "LUI v0 0x44, SH gp-27126, JR ra / SW 0x440D04 (4)"},
    {0x3CA428, "LUI v0 1, ORI v1 0x1040F, AND, BEQ to 0x3CA440 / ORI a1 0xA000 (5); ORI a0 4 (1); 0x3CA440 "
               "ANDI/XORI v1, ANDI a2 0xF9F4, ANDI a0 0xA9F4, MOVZ a2, ANDI v1 0xA000, BNE to 0x3CA464 / NOP "
               "(8); ANDI a2 0x59F4 (1); 0x3CA464 JR ra / v0 = a2 (2); 0x3CA46C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kLookupsTwinMarks[] = {
    {0x3C98E4, 0x3C98E8, kit::TwinKind::compare, "an unsigned byte xor 0x37: never negative, only tested for zero"},
};
}  // namespace tu_003c8000_lookups_layout
