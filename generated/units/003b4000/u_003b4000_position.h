#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the screen-position page and its frame boxes
// (0x3B4718-0x3B492F, 0x3B4938-0x3B4B17).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_POSITION_BOXES(X) X(0x3B4718, 0x3B4930)
#define ROUTINES_003B4000_POSITION_PAGE(X) X(0x3B4938, 0x3B4B18)

namespace tu_003b4000_position_layout {
// Reconstructed, not read: the entries, frames, loop heads, calls with their
// arguments, the limits and the store order are stated; the words between
// them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPositionPlacedLayout[] = {
    {0x3B4718, "reconstructed: the six frame boxes with the four marker texts, and one frame of the "
               "screen-position page"},
    {0x3B4718, "frame 0xD0 (s0-s3, ra at 0x80 .. 0xC0): the frame (6); the box table's address (2) and its "
               "copy to sp+0x50 by LDL/LDR/SDL/SDR (24); s0 = sp+0x50, s1 = 0, s3 = 0x4401D8, s2 = 0xFFFF0 (6)"},
    {0x3B47B0, "box loop head: source, destination and the bound 0x440218 (4); 0x3B47C0 copy loop of four LD "
               "and four SD with the source step, BNE back with the destination step in its slot (11); the last "
               "LD / SD (2); the box's four LH, the two sums and four SLL 4 (10); eight LHU / ADDU / SH (24); a0, "
               "a1, a2 (3); 0x3B4888-0x3B4898 five NOPs; the JAL of 0x3BB680 at 0x3B489C / NOP (2)"},
    {0x3B48A4, "the count, SLTI 6, BNE back to 0x3B47B0 with the box step in its slot (4); the texts at "
               "0x3B48B4 (LUI s0 and four argument words, JAL 0x3B48C4 with a3 in its slot, 6), 0x3B48CC, "
               "0x3B48E4 and 0x3B48FC (four argument words, the JAL and a NOP, 6 each); 0x3B4914 the epilogue "
               "(7)"},
    {0x3B4938, "frame 0x40 (s0-s2, ra at 0 .. 0x30): the frame and s2 = b (6); dx in s0 and dy in s1 (12); "
               "from 0x3B4980 the offset byte, the sum, ADDIU 47 / SLTIU 95, BEQ to 0x3B49CC / NOP, BEQ dx to "
               "0x3B49CC with the SB in its slot, a0 and a1 (11); 0x3B49AC-0x3B49C0 six NOPs; the JAL of "
               "0x374CD8 at 0x3B49C4 / NOP (2)"},
    {0x3B49CC, "the same with ADDIU 23 / SLTIU 47, BEQ to 0x3B4A04 at 0x3B49E0 and 0x3B49E8, a NOP at 0x3B49F8, "
               "the JAL at 0x3B49FC / NOP (14); 0x3B4A04 ANDI 0x10, BEQ to 0x3B4A2C with the flag's LH in its "
               "slot, BEQ with a0 = 0x1040 in its slot, the JAL at 0x3B4A18 with a1 = 0 in its slot (6); "
               "0x3B4A20 LUI and the two SB (3); 0x3B4A2C the flag's store, the four loads, a0 and the JAL "
               "of 0x399328 with a1 in its slot (10)"},
    {0x3B4A54, "the JAL of 0x3B4718 / NOP (2); 0x3B4A5C s0 = 0x5F0000, a0-a2 and a NOP before the JAL of "
               "0x3B15F8 at 0x3B4A70 / NOP (7); 0x3B4A78 s1 = 0x51E548 (2) and six argument words, the JAL at "
               "0x3B4A98 with t2 in its slot (8); 0x3B4AA0 four argument words, the JAL / NOP (6); 0x3B4AB8 a0, "
               "a1, the JAL / a2 (4); 0x3B4AC8 six argument words, the JAL / t2 (8); 0x3B4AE8 four argument "
               "words, the restore and J 0x3C6C60 with the pop in its slot (10); 0x3B4B10-0x3B4B14 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPositionTwinMarks[] = {
    {0x3B481C, 0x3B4820, kit::TwinKind::load, "plus an offset, only stored back as a halfword"},
    {0x3B4858, 0x3B485C, kit::TwinKind::load, "plus an offset, only stored back as a halfword"},
    {0x3B4864, 0x3B4868, kit::TwinKind::load, "plus an offset, only stored back as a halfword"},
    {0x3B48A8, 0x3B48AC, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 6"},
};
}  // namespace tu_003b4000_position_layout
