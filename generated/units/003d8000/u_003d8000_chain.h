#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the record set-up chain (0x3D8798-0x3D8C97): the scale from
// the record's scale index, the byte pick from the item's list, the set-up
// from the descriptor and one movement step.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_CHAIN(X) \
  X(0x3D8798, 0x3D8848)            \
  X(0x3D8848, 0x3D8908)            \
  X(0x3D8908, 0x3D8B20)            \
  X(0x3D8B20, 0x3D8C98)
// 0x3D8908 (set-up) and 0x3D8B20 (step) end in a jump to 0x3D8848, which ends
// in a jump to 0x3D8798: each link frees its frame first, so the last one
// returns to the caller of the first at the caller's depth. R = a0, D = a1
// throughout (the record and the record its results are copied to).
// Included by u_003d8000.cpp inside the unit.

namespace chain {
inline constexpr u32 kScaleTable = 0x01FC2380;  // words: scale record addresses, the game's data
}  // namespace chain

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kChainPlacedLayout[] = {
    {0x3D8798, "scale: BEQ past the item's index (Q = 0) at 0x3D87C0, the call at 0x3D87D4 (the signed index "
               "load in its slot); BNE at 0x3D87E0 over the raise, JR at 0x3D8834; 0x3D883C-0x3D8844 unused"},
    {0x3D8848, "byte pick: BNE to the item path at 0x3D886C, B 0x3D88C8 at 0x3D8878 (P+0x1A in its slot), BNE "
               "at 0x3D8890 (the first byte loaded in its slot), the dividend 0x7FFFFFFF built in a2 around the "
               "call at 0x3D889C (LUI before it, ORI in its slot); the divide guard BNE at 0x3D88A4 (DIV in its "
               "slot, BREAK at 0x3D88AC); J 0x3D8798 at 0x3D88F4; 0x3D88FC-0x3D8904 unused"},
    {0x3D8908, "set-up: 36 words to the call at 0x3D8998 (MUL.S in its slot); BEQ at 0x3D89A4 over the first "
               "draw (its halfword store in the slot), the call at 0x3D89AC; the first draw's divisor 0x3D89B4-"
               "0x3D89D4 (BEQ at 0x3D89BC, B at 0x3D89C4), guard at 0x3D89D8 (BREAK 0x3D89E0), the sum to "
               "0x3D89F8; 0x3D89FC the second value stored, BEQ over the draw at 0x3D8A00, 0x3D8A04-0x3D8A0C "
               "nop, the call at 0x3D8A10; the second divisor 0x3D8A18-0x3D8A38 as the first, guard at 0x3D8A3C "
               "(BREAK 0x3D8A44), the sum to 0x3D8A5C; the item overrides 0x3D8A60-0x3D8AA4 (BEQ at 0x3D8A70, "
               "BLTZ 0x3D8A7C, BLTZ 0x3D8A8C, BLEZ 0x3D8A9C, each unsigned reload in the slot); the copies "
               "0x3D8AA8-0x3D8B14 with J 0x3D8848 at 0x3D8B14; 0x3D8B1C unused"},
    {0x3D8B20, "step: the sine call at 0x3D8B54 (f12 loaded in its slot), the cosine call at 0x3D8B60 (f20 = "
               "sine in its slot); the offset, heading and angle 0x3D8B68-0x3D8BCC, 0x3D8BD0-0x3D8BD4 nop, the "
               "call at 0x3D8BD8 (MUL.S in its slot); the stores and overrides to 0x3D8C30 (BEQ at 0x3D8BFC); "
               "the copies 0x3D8C34-0x3D8C94 with J 0x3D8848 at 0x3D8C90"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kChainTwinMarks[] = {
    {0x3D88A8, 0x3D88AC, kit::TwinKind::muldiv, "0x7FFFFFFF divided by a count the test at 0x3D8890 left at 2 or more"},
    {0x3D88A4, 0x3D88A8, kit::TwinKind::any, "the divisor s0 is the count the test at 0x3D8890 left at 2 or more: never zero"},
    {0x3D88B8, 0x3D88BC, kit::TwinKind::muldiv, "the draw (0..0x7FFFFFFF) divided by a quotient of 0x7FFFFFFF by 2 or more, plus 1: both non-negative"},
    {0x3D89DC, 0x3D89E0, kit::TwinKind::muldiv, "0x7FFFFFFF divided by the distance of two bytes times 60, made positive by the SLT at 0x3D89B8 and non-zero by the BEQ at 0x3D89A4"},
    {0x3D89EC, 0x3D89F0, kit::TwinKind::muldiv, "the draw (0..0x7FFFFFFF) divided by a positive quotient plus 1 (at most 0x7FFFFFFF / 60 + 1)"},
    {0x3D8A18, 0x3D8A1C, kit::TwinKind::load, "only added to and stored back as a halfword: its upper bits never reach the store"},
    {0x3D8A1C, 0x3D8A20, kit::TwinKind::compare, "both unsigned halfwords (LHU at 0x3D8960 and 0x3D8964)"},
    {0x3D8A40, 0x3D8A44, kit::TwinKind::muldiv, "0x7FFFFFFF divided by the distance of two unsigned halfwords, 1 to 0xFFFF by the SLTU and the BEQ before"},
    {0x3D8AA8, 0x3D8B14, kit::TwinKind::load, "the copies: each halfword and byte is only stored back at its own width"},
    {0x3D8C34, 0x3D8C90, kit::TwinKind::load, "the copies: each halfword and byte is only stored back at its own width"},
};
