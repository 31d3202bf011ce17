#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the track resets (all slots, one slot), the GS quad of one
// screen sprite and the flush of the sprite list. The routines lie in three
// stretches between other families' code, a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_FLUSH_RESET(X) \
  X(0x3A87E8, 0x3A8848)                  \
  X(0x3A8848, 0x3A8890)
#define ROUTINES_003A8000_FLUSH_QUAD(X) X(0x3A88B0, 0x3A8B08)
#define ROUTINES_003A8000_FLUSH_LIST(X) X(0x3A8B10, 0x3A8BC0)

namespace tu_003a8000_flush_layout {
// Reconstructed, not read: the entries, the frames, the fields, the packet and
// the calls in their order are stated; the words between them are placed, and
// every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFlushPlacedLayout[] = {
    {0x3A87E8, "reconstructed: the track resets 0x3A87E8 and 0x3A8848, the sprite quad 0x3A88B0 and the "
               "sprite-list flush 0x3A8B10"},
    {0x3A87E8, "LUI/ADDIU v1 = 0x8D5E20, a0 = 0x100, a1 = 0, a2 = 4, t2 = 2 (6); outer head 0x3A8800 t0 = v1, "
               "a3 = 0 (2); inner head 0x3A8808 SW +8, SH +0, SW +4, a3 + 1, BNE a3 t2 back with t0 + 16 in its "
               "slot (6); a1 + 1, BNE a1 a2 to 0x3A8800 with v1 + 32 in its slot (3); JR ra / NOP (2): 76 in "
               "all; 0x3A8834-0x3A8844 filler"},
    {0x3A8848, "SLTIU v0 = a0 < 4, BEQ to 0x3A8884 with SLL v1 = a0 << 5 in its slot (3); LUI/ADDIU, ADDU, "
               "a1 = 0x100, at = 0 (5); head 0x3A8868 SW +8, SH +0, SW +4, at + 1, SLTI, BNE back with v1 + 16 "
               "in its slot (7); 0x3A8884 JR ra / NOP (2): 5 for a slot above 3, else 24; 0x3A888C filler"},
    {0x3A88B0, "frame 0x40 (s0, s1, s2, ra at 0 .. 0x30) (5); s0 = a3, s2 = a0 (2); the ALPHA doubleword "
               "field by field: LD, A, B, C, D each AND with a mask (and ORI), SD (13); the colour: three "
               "LBU/SB, 0x80, LUI/SW 1.0, LBU/SB of the FIX byte (12); three LDL/LDR/SDL/SDR copies to +0x108, "
               "+0xE8, +0xC8 (12); MTC1 0, LUI/MTC1 1.0, eight SWC1 of S and T (11); t0 = s0, v1 = 0 (2); "
               "0x3A8994-0x3A899C three NOPs to the loop head: 60 to 0x3A89A0; head 0x3A89A0 LHU/SH x, "
               "LHU/SH y, LW/SW z, v1 + 1, a1 + 16, SLTI, BNE back with t0 + 32 in its slot (11, four passes); "
               "LW s1 = +0x90, two NOPs, JAL 0x343F08 at 0x3A89D8 with a0 = s2 in its slot (5); from 0x3A89E0 "
               "the packet's 48 words (61), a0 = s1, the restore, a1 = 12 and J 0x343178 at 0x3A8AEC with the "
               "pop in its slot (69): 178 in all; 0x3A8AF4-0x3A8B04 filler"},
    {0x3A8B10, "frame 0x30 (s0, s1, ra at 0, 0x10, 0x20) (4); LHU the count, BEQ to 0x3A8078 with s1 = 0 in its "
               "slot (3: 7, then the epilogue's 5); a0 = 2, LUI s0 and the JAL of 0x35D480 at 0x3A8B34 with "
               "a1 = 0x120 in its slot (4); 0x3A8B3C ADDIU s0 = 0x8D6AA0 and two NOPs to the head (3); head "
               "0x3A8B48 the JAL of 0x342FB0 with a NOP in its slot (2); 0x3A8B50 LUI/SW 0x70000190, LHU a0, "
               "LHU a1 and the JAL of 0x344030 at 0x3A8B60 with a2 = v0 in its slot (6); 0x3A8B68 the JAL of "
               "0x342FB0 with a NOP in its slot (2); 0x3A8B70 LUI/SW 0x70000190, LHU a0, a1, a2, s1 + 1, a NOP "
               "and the JAL of 0x3A88B0 at 0x3A8B8C with a3 = 0x70000100 in its slot (9); 0x3A8B94 LHU the count "
               "again, SLTU, BNE back with s0 + 0x60 in its slot (4); J 0x3A8078 with the SH of 0 in its slot "
               "(2): 16 + 23 a pass, then the epilogue; 0x3A8BAC-0x3A8BBC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kFlushTwinMarks[] = {
    {0x3A8B20, 0x3A8B24, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3A8B98, 0x3A8B9C, kit::TwinKind::compare, "s1 counts up by one from 0 and the count is an unsigned halfword"},
    {0x3A8878, 0x3A887C, kit::TwinKind::compare, "the counter at counts up by one from 0 to 2"},
    {0x3A89C0, 0x3A89C4, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 4"},
};
}  // namespace tu_003a8000_flush_layout
