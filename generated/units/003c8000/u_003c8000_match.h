#pragma once
// Unit 0x3C8000: the slot set-up at the board match's start
// (0x3CB508-0x3CB60F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_MATCH(X)                           \
  X(0x3CB508, 0x3CB610) /* slot set-up */

namespace tu_003c8000_match_layout {
// Reconstructed, not read: the entries, the frame, the calls and the stores
// are stated; the words between them are placed, and every charge follows
// from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMatchPlacedLayout[] = {
    {0x3CB508, "reconstructed: the slot set-up"},
    {0x3CB508, "frame 144 (SQ s0-s7 at 0-112, ra at 128) (10), s3, s7 = gp - 27120, s6 = 2, JAL 0x3BF7F0 at "
               "0x3CB540 / s5 = -1 (5); 0x3CB548 s0, LUI/LBU mode, ADDIU -5, SLTIU 2, a1 = 1, MOVN s6 (7), "
               "JAL 0x3C9888 at 0x3CB564 / a0 (2); 0x3CB56C s = 0, s2 = 0x440D40, two NOPs (5); 0x3CB580 "
               "(entry 283) v1, eight, two NOPs (4); 0x3CB590 (entry 284) SB 0xFF, ADDIU, BGTZ back / v1 + 1 "
               "(4); SW +20, SW +0, the target word (5), a0, a1, NOP, JAL 0x3CA470 at 0x3CB5C0 / s0 + 28 "
               "(5); 0x3CB5C8 s + 1, s2 + 8, SLTI 2, BNE back / NOP (5), two SH 0 (2), LQ ra, s7-s0, JR ra "
               "/ ADDIU sp (11)"},
};
}  // namespace tu_003c8000_match_layout
