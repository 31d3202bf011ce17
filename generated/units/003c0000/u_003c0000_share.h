#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the share readout of two records with its tie break, and
// the overlay draw state on packet path 1 (0x3C2D48-0x3C2F3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_SHARE(X) \
  X(0x3C2D48, 0x3C2EF8)            \
  X(0x3C2EF8, 0x3C2F40)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSharePlacedLayout[] = {
    {0x3C2D48, "readout: frame and the six SD, the two LHU, 25 h of each share by two shifts and two sums, the "
               "first BLTZL at 0x3C2D90 with the 0x3FF adjustment in its slot (20); SRA 10 and the second BLTZL at "
               "0x3C2D9C (3); SRA 10, step = 0 and the BNE at 0x3C2DAC with cut = 0 in its slot (4: 27 when the "
               "percentages differ); step = 10 and cut = 10 only at 100 by XORI and MOVN (4: 31 when they are "
               "equal). (25 h + 0x3FF if negative) >> 10 is (100 h + 0xFFF if negative) >> 12 for every product, "
               "and the readouts' 25 h >> 10 is 100 h >> 12 for every halfword. s0, s1 = the records and the "
               "SLTU hB < hA before the BEQ at 0x3C2DD0, empty slot (5); A's sum, A's SH, B re-read less cut, "
               "B's SH, the colours with the J at 0x3C2DF4 (9); SLTU hA < hB and the BEQ at 0x3C2E00, empty "
               "slot (3); the same for B first with the J at 0x3C2E24 (9); both colours 0 (2). The first "
               "readout, s4 = 0x520000 and the format 0x51F6A0 in 9 of the 10 words before the JAL at 0x3C2E5C, "
               "a2 = 5 in its slot (12); the second's arguments in 12 of the 14 words before the JAL at "
               "0x3C2E9C, t0 = 5 in its slot (16); the third's arguments and the seven LD before the J at "
               "0x3C2EF0, the frame's release in its slot (21)"},
    {0x3C2EF8, "frame, SD ra and a0 before the JAL 0x3CD918 at 0x3C2F04, a1 in its slot (5); a0 and the JAL "
               "0x3CD868 at 0x3C2F10, a1 in its slot (3); the colour by ORI, DSLL, ORI and its SD, the depth by "
               "LUI, ORI and its SW, LD ra and the JR at 0x3C2F38 with the frame's release in its slot (10)"},
};

// Sites whose twins cannot differ on any value the routine accepts: the
// shares are unsigned halfwords, so 25 times one is at most 1638375.
[[maybe_unused]] inline constexpr kit::TwinMark kShareTwinMarks[] = {
    {0x3C2D90, 0x3C2D94, kit::TwinKind::branch, "25 times an unsigned halfword is never negative"},
    {0x3C2D9C, 0x3C2DA0, kit::TwinKind::branch, "25 times an unsigned halfword is never negative"},
    {0x3C2D9C, 0x3C2DA0, kit::TwinKind::zero_branch, "at zero the rounding 0x3FF still shifts to 0"},
    {0x3C2D98, 0x3C2D9C, kit::TwinKind::shift, "25 times an unsigned halfword is never negative"},
    {0x3C2DA4, 0x3C2DA8, kit::TwinKind::shift, "25 times an unsigned halfword is never negative"},
    {0x3C2E48, 0x3C2E4C, kit::TwinKind::shift, "25 times an unsigned halfword is never negative"},
    {0x3C2E90, 0x3C2E94, kit::TwinKind::shift, "25 times an unsigned halfword is never negative"},
    {0x3C2EB8, 0x3C2EBC, kit::TwinKind::shift, "25 times an unsigned halfword is never negative"},
    {0x3C2DCC, 0x3C2DD0, kit::TwinKind::compare, "both shares are unsigned halfwords"},
    {0x3C2DFC, 0x3C2E00, kit::TwinKind::compare, "both shares are unsigned halfwords"},
    {0x3C2DE4, 0x3C2DE8, kit::TwinKind::load, "only a difference stored back as a halfword"},
};
