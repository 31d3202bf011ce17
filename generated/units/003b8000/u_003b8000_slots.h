#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the four slot records at 0x43BC10 and the slot code table
// at 0x1FAB1D0, with their resets (0x3BA750-0x3BAB37).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_SLOTS(X) \
  X(0x3BA750, 0x3BA770)            \
  X(0x3BA770, 0x3BA818)            \
  X(0x3BA818, 0x3BA830)            \
  X(0x3BA830, 0x3BA870)            \
  X(0x3BA870, 0x3BA888)            \
  X(0x3BA888, 0x3BA938)            \
  X(0x3BA938, 0x3BA990)            \
  X(0x3BA990, 0x3BAA20)            \
  X(0x3BAA20, 0x3BAA38)            \
  X(0x3BAA38, 0x3BAA90)            \
  X(0x3BAA90, 0x3BAB38)

namespace tu_003b8000_slots_layout {
// The entries and the block charges are stated; the words inside the blocks
// and the spare words are placed. 0x3BA770's switch is told as blocks that no
// layout with forward branches only (its list has no entry a backward branch
// could resume at) can all hold: the placement keeps every stated path total
// but the one of slot 3, which costs 28 instead of 27 (its branch to the
// shared store of the pair takes one word more than falling into it).
[[maybe_unused]] inline constexpr kit::PlacedLayout kSlotsPlacedLayout[] = {
    {0x3BA750, "LUI, ADDIU, SLL, SRA, ADDU, JR ra with the LBU in its slot (7); 0x3BA76C unused"},
    {0x3BA770, "saves, the two zero stores and BEQ a0, 1 at 0x3BA798 (12); a0 != 1: SLTI 2 and BEQ at "
               "0x3BA7A4 (3); BLTZ at 0x3BA7AC (2); the slot-0 store in the slot of a branch to the restore "
               "at 0x3BA7B4 (2); BEQ 2 at 0x3BA7BC with v0 = 3 in its slot (2); BNE 3 at 0x3BA7C4 (2); slot 3's "
               "branch to the store of A at 0x3BA7CC with the store of B in its slot (2); 0x3BA7D4 and "
               "0x3BA7D8 unused; JAL 0x3977B8 at 0x3BA7DC (2); BNEL at 0x3BA7E4 with the store of 0 in B in "
               "its slot (2); the zero answer's stores and branch 0x3BA7EC (3); the store of B 0x3BA7F8 (1); "
               "the store of A, from s0, 0x3BA7FC (1); restore of ra and s2 0x3BA800 (2); the rest and the JR "
               "ra at 0x3BA810 (4); v1 is the switch's scratch register"},
    {0x3BA818, "LUI, ADDIU, SLL, ADDU, JR ra with the SB in its slot (6)"},
    {0x3BA830, "JAL 0x3BA750 at 0x3BA844 (7); the SB and the restore to the JR ra at 0x3BA868 (9)"},
    {0x3BA870, "SLL, LUI, ADDIU, ADDU, JR ra with the LBU in its slot (6)"},
    {0x3BA888, "the frame and the record to the BEQ at 0x3BA8C4 (17); JAL 0x3B6220 at 0x3BA8CC (2); BEQL at "
               "0x3BA8D4 with the SB of a1 in its slot (2); the zeros 0x3BA8DC (3); JAL 0x3BA870 at 0x3BA8EC "
               "(3); BEQ at 0x3BA8F4 (2); JALs at 0x3BA900 (3) and 0x3BA910 (4); the end 0x3BA918 (8)"},
    {0x3BA938, "JAL 0x40FA60 at 0x3BA958 (10); NOR, AND, BEQ at 0x3BA968 with a0 = 1 in its slot (4); JAL "
               "0x405B30 at 0x3BA974 (3); the end 0x3BA97C (5)"},
    {0x3BA990, "saves, SLTI and BNE at 0x3BA9AC (9); row 2 or more: 0x3BA9B4 (3), the loop's JAL at 0x3BA9C8 "
               "(4), its BNE at 0x3BA9D4 (3), the leaving pass's branch to the end with LD ra in its slot "
               "0x3BA9DC (2); rows below 2: SLTI 4 and BEQ at 0x3BA9E8 (3), the store 0x3BA9F0 (6), LD ra "
               "0x3BAA08 (1); the end 0x3BAA0C (5)"},
    {0x3BAA20, "LUI, ADDIU, ADDU, LBU, J 0x3BA990 at 0x3BAA30 (6)"},
    {0x3BAA38, "0x3BAA38 (4); the outer pass 0x3BAA48 (4, one spare word); the inner pass to the BNE at "
               "0x3BAA6C (7, one spare word); the row's end to the BNE at 0x3BAA7C with v0 = 8 a1 in its slot "
               "(4); JR ra with the SB in its slot at 0x3BAA84 (2); 0x3BAA8C unused"},
    {0x3BAA90, "the frame and the table's start 0x3BAA90 (8, one spare word); the two loops as in 0x3BAA38 "
               "with the BNEs at 0x3BAAD4 and 0x3BAAE4; 0x3BAAEC (3, one spare word); JAL 0x3BA818 at "
               "0x3BAAF8 (2); JAL 0x3BA888 at 0x3BAB0C (5); BNE at 0x3BAB18 (3); the end to the JR ra at "
               "0x3BAB2C (5); 0x3BAB34 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSlotsTwinMarks[] = {
    {0x3BA9D0, 0x3BA9D4, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3BAB14, 0x3BAB18, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    // the table clears of 0x3BAA38 and 0x3BAA90 (the blocks the sites lie in)
    {0x3BAA58, 0x3BAA6C, kit::TwinKind::compare, "the halfword a0 counts up by one from 0 to 4 in each row"},
    {0x3BAA74, 0x3BAA7C, kit::TwinKind::compare, "the row v1 = a1 counts up by one from 1 to 2 (v1 = 0 at the entry)"},
    {0x3BAAC0, 0x3BAAD4, kit::TwinKind::compare, "the halfword a0 counts up by one from 0 to 4 in each row"},
    {0x3BAADC, 0x3BAAE4, kit::TwinKind::compare, "the row v1 = a1 counts up by one from 1 to 2 (v1 = 0 at the entry)"},
};
}  // namespace tu_003b8000_slots_layout
