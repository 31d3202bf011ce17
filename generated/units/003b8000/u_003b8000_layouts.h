#pragma once
// Unit 0x3B8000: the four buffer layouts of the buffer state block (0x3B8AA0-
// 0x3B9057). Start and end (first address past) of each routine, in address
// order.
#define ROUTINES_003B8000_LAYOUTS(X) \
  X(0x3B8AA0, 0x3B8C08)              \
  X(0x3B8C08, 0x3B8D60)              \
  X(0x3B8D60, 0x3B8ED8)              \
  X(0x3B8ED8, 0x3B9058)

namespace tu_003b8000_layouts_layout {
// The entries and every block's charge are stated; where the words inside a
// block are not, their order is placed, and the spare words named.
[[maybe_unused]] inline constexpr kit::PlacedLayout kLayoutsPlacedLayout[] = {
    {0x3B8AA0, "the four buffer layouts, each the same head and loops with a tail of its own"},
    {0x3B8AA0, "head (each member): ADDIU sp, six SDs, the JAL of 0x3B8910 with s2 = 0xA0 in its slot (9); "
               "the constants: LUI v0 0x8D, ORI t4, LUI v1 0x1FB, t8 and t7 from v1, s1, s0, three ORIs for "
               "bases 2-4, t6 and t5 from v1, LUI/ORI t3, t2 = 0 (15) and four NOPs to the loop head (19)"},
    {0x3B8AA0, "first loop (20 a pass): four MULT rd forms each with its ADDU (the one into t1 last, so LO and HI "
               "keep t3 times t2), SLL, three ADDU/SW pairs through v1, ADDIU t2, SLTI v1, v0 = t5 + v0, BNE "
               "with the SW of t1 in its slot; second loop head (6): LUI/ADDIU a2, LUI/ORI a3, t2, a1; second "
               "loop (8): MULT v0, ADDU, SLL v1, ADDU, ADDIU, SLTI a0, BNE with the SW in its slot"},
    {0x3B8AA0, "tails: the constants by LUI/ORI, their SWs, the JAL of 0x3638F0 with the last SW in its slot; "
               "0x3B8840's a0 by LUI and ADDIU -0x6460 in the call's slot; each later call a JAL with its "
               "argument or a NOP in the slot (2); epilogue: the end value (LUI in the earlier block and ORI, "
               "or zero), six LDs, the SW, JR ra with ADDIU sp in its slot; 0x3B8C04 an unused word"
               "; in 0x3B8ED8 the mode test LUI v0 0x44, v1 = 8, LBU, BEQ with LUI v0 0x26 in its slot"},
};
}  // namespace tu_003b8000_layouts_layout
