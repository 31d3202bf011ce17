#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the slot set-up at the board match's start and the slot
// hand-over at its end (0x3CB508-0x3CB8DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_MATCH(X)                           \
  X(0x3CB508, 0x3CB610) /* slot set-up */                    \
  X(0x3CB610, 0x3CB8E0) /* slot hand-over */

namespace tu_003c8000_match_layout {
// Reconstructed, not read: the entries, the frame, the calls and the stores
// are stated; the words between them are placed, and every charge follows
// from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMatchPlacedLayout[] = {
    {0x3CB508, "reconstructed: the slot set-up and the slot hand-over"},
    {0x3CB508, "frame 144 (SQ s0-s7 at 0-112, ra at 128) (10), s3, s7 = gp - 27120, s6 = 2, NOP, JAL 0x3BF7F0 at "
               "0x3CB540 / s5 = -1 (6); 0x3CB548 s0, LUI/LBU mode, ADDIU -5, SLTIU 2, a1 = 1, MOVN s6 (7), "
               "JAL 0x3C9888 at 0x3CB564 / a0 (2); 0x3CB56C s = 0, s2 = 0x440D40, two NOPs (5); 0x3CB580 "
               "(entry 283) v1, eight, two NOPs (4); 0x3CB590 (entry 284) SB 0xFF, ADDIU, BGTZ back / v1 + 1 "
               "(4); SW +20, SW +0, the target word (5), a0, a1, NOP, JAL 0x3CA470 at 0x3CB5C0 / s0 + 28 "
               "(5); 0x3CB5C8 s + 1, s2 + 8, SLTI 2, BNE back / NOP (5), two SH 0 (2), LQ ra, s7-s0, JR ra "
               "/ ADDIU sp (11)"},
    {0x3CB610, "frame 208 (SQ s0-s7, fp, ra at 48-192) (11), SW block, block + 66, block + 74, s3 = 0, s1 = 0 "
               "(7); 0x3CB658 (entry 287) the mode-7 give-up (LW, LBU, v1 = 7, BNE / s2 = gp + 2s, LB, BNE / "
               "NOP, two SH) (10); 0x3CB680 LH gp-29760, BNE to 0x3CB6A0 / LBU mode, v0 = 7, BNE to 0x3CB87C "
               "/ NOP, B 0x3CB6E0 / NOP (8); 0x3CB6A0 the pair from 0x4157F8 + 8s with the mode 5 or 6 test "
               "(16); 0x3CB6E0 96s, SQ t0, SQ t9, the slot's block, list and shown-item addresses, a0, a1, "
               "six NOPs, JAL 0x3ADB70 at 0x3CB738 / a2 = 1 (24); 0x3CB740 a0, a1 = 1, two NOPs, JAL 0x3ADB70 "
               "at 0x3CB750 / a2 = 1 (6); 0x3CB758 LQ t0, LQ t9, the two items' words (both after the second "
               "call), the four first bytes (18); LW, LBU mode, v1 = 2, BNE to 0x3CB870 / k = 0, a2, B "
               "0x3CB848 / NOP (8); 0x3CB7C0-0x3CB844 filler; 0x3CB848 (entry 290) the two bytes, k + 1, "
               "SLTI 8, BNE back / a2 + 12 (10); 0x3CB870 SH 0, SH 1 (3); 0x3CB87C s + 1, s1 + 2, SLTI 2, BNE "
               "back / NOP (5); LQ ra, fp, s7-s0, JR ra / ADDIU sp (12); 0x3CB8C0-0x3CB8DC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kMatchTwinMarks[] = {
    {0x3CB6A0, 0x3CB6A4, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3CB6B4, 0x3CB6B8, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3CB6D8, 0x3CB6DC, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3CB5D0, 0x3CB5D4, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3CB884, 0x3CB888, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 2"},
    {0x3CB65C, 0x3CB660, kit::TwinKind::load, "the value is only compared for equality with 7"},
    {0x3CB7A4, 0x3CB7A8, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3CB688, 0x3CB68C, kit::TwinKind::load, "the value is only compared for equality with 7, then set again"},
    {0x3CB6C4, 0x3CB6C8, kit::TwinKind::load, "v - 5 < 2 unsigned holds only for 5 and 6 under either extension"},
    {0x3CB864, 0x3CB868, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 8"},
    {0x3CB6E4, 0x3CB6E8, kit::TwinKind::muldiv, "the slot s3 counts up by one from 0 to 2"},
    {0x3CB700, 0x3CB704, kit::TwinKind::muldiv, "the slot s3 counts up by one from 0 to 2"},
};
}  // namespace tu_003c8000_match_layout
