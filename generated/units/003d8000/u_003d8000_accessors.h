#pragma once
// Unit 0x3D8000: accessors of the second record set and the string routines
// (0x3DB808-0x3DB9E7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_ACCESSORS(X) \
  X(0x3DB808, 0x3DB860)                \
  X(0x3DB860, 0x3DB8A8)                \
  X(0x3DB8A8, 0x3DB8E8)                \
  X(0x3DB8E8, 0x3DB910)                \
  X(0x3DB910, 0x3DB9A0)                \
  X(0x3DB9A0, 0x3DB9E8)
// Records of 0x90 bytes at 0x1FC0D00, their count the halfword at 0x1FC2378;
// an index i is valid when 0 <= i < count (signed). Strings end in a zero
// byte. Included by u_003d8000.cpp inside the unit.

namespace second_set {
inline constexpr u32 kRecords = 0x01FC0D00;
inline constexpr u32 kCount = 0x01FC2378;  // signed halfword
}  // namespace second_set

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kAccessorsPlacedLayout[] = {
    {0x3DB808, "position: BLTZ at 0x3DB80C (a2 in its slot), BEQ at 0x3DB81C (v1 = 0x90 in its slot), the "
               "vector 0x3DB824-0x3DB84C, JR at 0x3DB850; invalid index: JR at 0x3DB858 (v0 = 0 in its slot)"},
    {0x3DB860, "set bit 1: BLTZ at 0x3DB868, BEQ at 0x3DB878 (a0 = 0x90 in its slot), JR at 0x3DB894 with the "
               "byte store in its slot; invalid index: JR at 0x3DB89C; 0x3DB8A4 unused"},
    {0x3DB8A8, "test bit 1: BLTZ at 0x3DB8AC, BEQ at 0x3DB8BC, JR at 0x3DB8D4 (SLTIU in its slot); invalid "
               "index: JR at 0x3DB8DC; 0x3DB8E4 unused"},
    {0x3DB8E8, "step past a string: BNE back to 0x3DB8E8 at 0x3DB8EC (a0 + 1 in its slot), JR at 0x3DB8F4; "
               "0x3DB8FC-0x3DB90C unused"},
    {0x3DB910, "step past n strings: BLEZ at 0x3DB924 (0x3DB928 nop), the call at the loop head 0x3DB930 "
               "(0x3DB934 nop), BGTZ back at 0x3DB940, JR at 0x3DB954; 0x3DB95C-0x3DB99C unused"},
    {0x3DB9A0, "weighted length: BEQ at 0x3DB9AC (0x3DB9B0 nop), loop head 0x3DB9B8 with BEQ 0xFE (b - 1 in "
               "its slot), BEQL at 0x3DB9C4 (v1 + 2 in its slot), BNE back at 0x3DB9D4, JR at 0x3DB9DC; "
               "0x3DB9E4 unused"},
};
