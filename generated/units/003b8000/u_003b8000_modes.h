#pragma once
// Unit 0x3B8000: the two restart sequences and the mode switch
// (0x3B9058-0x3B9177).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_MODES(X) \
  X(0x3B9058, 0x3B9078)            \
  X(0x3B9078, 0x3B90C0)            \
  X(0x3B90C0, 0x3B9178)

namespace tu_003b8000_modes_layout {
// The entries and every block's charge are stated. The mode switch's
// closing stores are told with a store of s0 shared by the modes 9 and 16
// that goes on to the end; that block is placed ahead of the store of 1, so
// that every transfer is forward and every stated charge holds.
[[maybe_unused]] inline constexpr kit::PlacedLayout kModesPlacedLayout[] = {
    {0x3B9058, "JAL 0x3B8910 at 0x3B9060 (4); LD ra, SW, J 0x3637B0 at 0x3B9070 (4)"},
    {0x3B9078, "JALs at 0x3B9084 (5), 0x3B908C (2), 0x3B9094 (2); BEQ s0 at 0x3B909C with LD ra in its slot "
               "(2); JAL 0x3C4828 at 0x3B90A4 (2); LD ra 0x3B90AC (1); the J 0x3992C8 at 0x3B90B8 (4)"},
    {0x3B90C0, "BEQ a0, 3 at 0x3B90D0 (6); LH and BEQ 3 at 0x3B90DC (3); BEQ 6 at 0x3B90E4 (2); BEQ 7 at "
               "0x3B90EC (2); JAL 0x3992C8 at 0x3B90F4 (2); JALs at 0x3B90FC (2), 0x3B9104 (2); the two bytes "
               "to the JAL 0x3BDEE0 at 0x3B9118 (5); BNE at 0x3B9120 (2); JAL 0x3BDEB8 at 0x3B9128 (2); BEQ at "
               "0x3B9130 (2); BEQL s0, 3 at 0x3B9138 with SH 3 in its slot (2); LH, 9, BEQ at 0x3B9148 with "
               "v0 = 16 in its slot (4); BNE 16 at 0x3B9150 with v0 = 1 in its slot (2); the shared store of s0 "
               "0x3B9158, a branch to the end with the SH in its slot (2); SH 1 at 0x3B9160 (1); the end "
               "0x3B9164-0x3B9177 (5)"},
};
}  // namespace tu_003b8000_modes_layout
