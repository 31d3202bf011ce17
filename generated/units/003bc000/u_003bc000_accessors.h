#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the getters and small setters of the timeline state record
// at 0x439C60, the accumulator step that ticks at 50, the flag-bit OR into
// 0x361968, and an empty routine (0x3BFDC8-0x3BFF3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_ACCESSORS(X) \
  X(0x3BFDC8, 0x3BFDD8)                \
  X(0x3BFDD8, 0x3BFDF8)                \
  X(0x3BFDF8, 0x3BFE58)                \
  X(0x3BFE58, 0x3BFE78)                \
  X(0x3BFE78, 0x3BFEA0)                \
  X(0x3BFEA0, 0x3BFEB0)                \
  X(0x3BFEB0, 0x3BFEC0)                \
  X(0x3BFEC0, 0x3BFED8)                \
  X(0x3BFED8, 0x3BFEE8)                \
  X(0x3BFEE8, 0x3BFEF8)                \
  X(0x3BFEF8, 0x3BFF38)                \
  X(0x3BFF38, 0x3BFF40)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kAccessorsPlacedLayout[] = {
    {0x3BFDC8, "reconstructed: the instruction words of the accessors, laid out from their steps and charges"},
    {0x3BFDC8, "flag +0x37: LUI, the JR at 0x3BFDCC with the LBU in its slot (3); 0x3BFDD4 unused"},
    {0x3BFDD8, "mask bit: LUI, LD, DSRLV, ANDI and one word with no work of its own, the JR at 0x3BFDEC with "
               "nothing in its slot (7); 0x3BFDF4 unused"},
    {0x3BFDF8, "accumulator step: the frame, the mode byte, ADDIU -8 and SLTIU 2, the BNE at 0x3BFE10 to "
               "0x3BFE48 with s0's save in its slot (8); s0, LHU, ADDU to the JAL at 0x3BFE28 with the SH in "
               "its slot (6); LHU, SLTIU 0x32, the BNE at 0x3BFE38 to 0x3BFE4C with ra's reload in its slot "
               "(4); the JAL at 0x3BFE40 with nothing in its slot (2); ra's reload at 0x3BFE48 (1); s0's "
               "reload from 0x3BFE4C to the JR at 0x3BFE50 with the frame's release in its slot (3)"},
    {0x3BFE58, "mask bit 18: LUI, LD, DSLL32 and DSRL32 (the low word), LUI a0, the JR at 0x3BFE6C with the AND "
               "in its slot (7); 0x3BFE74 unused"},
    {0x3BFE78, "flag bits: a1, LBU, AND, the BEQ at 0x3BFE88 to 0x3BFE98 with the OR in its slot (6); the JR at "
               "0x3BFE90 with nothing in its slot (2); the J at 0x3BFE98 with the SB in its slot (2)"},
    {0x3BFEA0, "flag bits masked: LUI, LBU, the JR at 0x3BFEA8 with the AND in its slot (4)"},
    {0x3BFEB0, "stage: LUI, the JR at 0x3BFEB4 with the LBU in its slot (3); 0x3BFEBC unused"},
    {0x3BFEC0, "stage 2: LUI, LBU, XORI, the JR at 0x3BFECC with SLTIU in its slot (5); 0x3BFED4 unused"},
    {0x3BFED8, "mask non-zero: LUI, LD, the JR at 0x3BFEE0 with SLTU in its slot (4)"},
    {0x3BFEE8, "flag +0x23: LUI, the JR at 0x3BFEEC with the LBU in its slot (3); 0x3BFEF4 unused"},
    {0x3BFEF8, "both flags: the frame to the JAL at 0x3BFF04 with s0 = 0 in its slot (5); the BEQ at 0x3BFF0C "
               "to 0x3BFF24 with nothing in its slot (2); the JAL at 0x3BFF14 with a0 = 1 in its slot (2); "
               "SLTU and v0 = s0 (2); the reloads to the JR at 0x3BFF2C with the frame's release in its slot "
               "(4); 0x3BFF34 unused"},
    {0x3BFF38, "empty: the JR at 0x3BFF38 with nothing in its slot (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kAccessorsTwinMarks[] = {
    {0x3BFE34, 0x3BFE38, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3BFED0, 0x3BFED4, kit::TwinKind::compare, "a byte loaded zero-extended, XORed with 2: 0 to 255"},
};
