#pragma once
// Unit 0x3B8000: the ten per-mode fillers of the control record at 0x43B7F8
// (0x3B9AE0-0x3BA167). Start and end (first address past), in address order.
#define ROUTINES_003B8000_FILLERS(X) \
  X(0x3B9AE0, 0x3B9B90)              \
  X(0x3B9B90, 0x3B9C80)              \
  X(0x3B9C80, 0x3B9D70)              \
  X(0x3B9D70, 0x3B9E08)              \
  X(0x3B9E08, 0x3B9EA8)              \
  X(0x3B9EA8, 0x3B9F50)              \
  X(0x3B9F50, 0x3B9FE8)              \
  X(0x3B9FE8, 0x3BA080)              \
  X(0x3BA080, 0x3BA118)              \
  X(0x3BA118, 0x3BA168)

namespace tu_003b8000_fillers_layout {
// The entries and every block's charge are stated; where the words inside a
// block are not, their order is placed, and the spare words named.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFillersPlacedLayout[] = {
    {0x3B9AE0, "the nine framed fillers share their head: ADDIU sp, SD s1, SD s0, s1 = a0, SD ra, s0 = a1, the JAL "
               "of 0x35CCE0 with a0 = 0 in its slot (8); the compare register = 3 (v1 where the value register is "
               "v0, else v0), BNE s0 to the fill with the value register in its slot (3); the JAL of 0x35CCE0 with "
               "a0 = 2 in its slot (2); the value register again (1)"},
    {0x3B9AE0, "each fill stores +0x01 to +0x0E in ascending order, a constant other than the value register set "
               "first (5 in v1 for 0x3B9D70, 1 in v1 for 0x3B9E08, 2 in a0 for 0x3B9F50, 2 in v0 for 0x3B9FE8), "
               "each copied byte's LBU into one temporary (v1; v0 in 0x3B9D70, 0x3B9F50 and 0x3BA080; a0 in "
               "0x3B9E08 and 0x3B9FE8) just before its SB, the SB of +0x0E in the slot of the JAL of 0x3CCFF8"},
    {0x3B9AE0, "the epilogues: three LDs, J 0x3CD288 with ADDIU sp in its slot (5); a spare word after those of "
               "0x3B9D70, 0x3B9E08, 0x3B9EA8, 0x3B9F50, 0x3B9FE8 and 0x3BA080"},
    {0x3B9B90, "the halfword set-up of 0x3B9B90 and 0x3B9C80: the seven moves and a spare word (8); the loop with "
               "the three-operand MULT, ADDIU, SLTI, then per halfword ADDU v1 and SH, BNE with the last SH in its "
               "slot (10); the JAL of 0x3BFA48 with the SH of +0x4C in its slot (2); v0 = 0xF0, SB, SW, three LDs, "
               "J 0x3CD288 with ADDIU sp in its slot (8)"},
    {0x3BA118, "v0 = 1, v1 = 2, SB, a1 = 1, SB, the nine SBs of 0 in the order +1 to +6, +8, +0xC, +9, LBU, SB, "
               "SB, SB, JR ra with the SH in its slot (20)"},
};
}  // namespace tu_003b8000_fillers_layout
