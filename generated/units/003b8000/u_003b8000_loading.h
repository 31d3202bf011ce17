#pragma once
// Unit 0x3B8000: the seven-state loading sequence with its handle table and
// buffer layout (0x3B94E8-0x3B9ADF). Start and end (first address past), in
// address order.
#define ROUTINES_003B8000_LOADING(X) \
  X(0x3B94E8, 0x3B9628)              \
  X(0x3B9628, 0x3B9AE0)

namespace tu_003b8000_loading_layout {
// The entries and every block's charge are stated; where the words inside a
// block are not, their order is placed, and the spare words named.
[[maybe_unused]] inline constexpr kit::PlacedLayout kLoadingPlacedLayout[] = {
    {0x3B94E8, "the ten handles: ADDIU sp, SDs of s2, s1, s0 and ra, v0 = -1, LUI s2, s1 = a0, s0 = s2 - 0x4EF0, "
               "SW -1, LUI/ORI a1, a0, a2, the JAL of 0x397E78 with a3 = 1 in its slot (16); each following block "
               "SW, a0, a1, a2 and the JAL with a3 in its slot (6); 0x3B9600 SW, v1 = 9, SW, four LDs, JR ra with "
               "ADDIU sp (9) and a spare word at 0x3B9624"},
    {0x3B9628, "dispatch: ADDIU sp, LH, SDs of s0, ra, s3, s2, s0 = gp-0x6BE8, SLTIU, BEQ to 0x3B9AC0 with the SD of "
               "s1 in its slot (10); the table address by LUI/ADDIU, SLL, ADDU, LW, JR a0 / NOP (7); the epilogue "
               "0x3B9AC0 LD ra (1), 0x3B9AC4 four LDs, JR ra with ADDIU sp (6), a spare word at 0x3B9ADC"},
    {0x3B966C, "set-up: each call with its argument or the move of the result in its slot, 0x3B96A8 v0 = 1 and B to "
               "0x3B9AC0 with the SH in its slot (3)"},
    {0x3B96B4, "loading: 0x3B96BC BNE to 0x3B9AC4 with the LD of ra in its slot, the JAL of 0x3BFF38 with LUI s1 in "
               "its slot; 0x3B96CC s2 = -16, the JAL of 0x3B1488 / NOP; 0x3B96D8 the stores and arguments, the JAL "
               "of 0x35CED8 with the SH of 2 in its slot; 0x3B9708 SW, ADDIU s1, the JAL with a0 = 4 in its slot; "
               "the five SW / JAL blocks with a0 in their slots; 0x3B9754 the JAL of 0x3639E0 with the SW in its "
               "slot; 0x3B975C LUI/ADDIU s3, the JAL of 0x3453F0 with the SW in its slot"},
    {0x3B976C, "the regions: SW of the base, then per region LW, ADDU, ADDIU 0xF, AND s2 and SW, the last SW in the "
               "slot of the JAL of 0x3B8760 (27); 0x3B97D8 two LWs, SW, ADDU, ADDIU, the JAL of 0x345400 with the "
               "AND in its slot (7); 0x3B97F4 LW, ADDU, SLTU, BEQ to 0x3B9810 / NOP (5), the JAL of 0x40C078 with "
               "a0 = 1 in its slot (2); 0x3B9810 the JAL of 0x3B94E8 with a0 = s3 in its slot (2)"},
    {0x3B9818, "first fade: LHU, LW, LUI at/MTC1 f0, SUBU, ANDI, MTC1, CVT.S.W, C.LT.S, a spare word, BC1T to "
               "0x3B9854 with v0 = 3 in its slot (12); DIV.S, B to 0x3B9868 with MTC1 zero to f13 in its slot (3); "
               "0x3B9854 SW, LUI at/MTC1 f12, SH, MTC1 zero to f13 (5); 0x3B9868 five LDs, a spare word, J "
               "0x366AB8 with ADDIU sp in its slot (8)"},
    {0x3B9888, "wait: as the first fade with BC1F to 0x3B98D8 (12); SW, SH, the JAL of 0x3992C8 with a0 = 1 in its "
               "slot (4); 0x3B98C8 LUI at/MTC1 f13, B to 0x3B98E4 / NOP (4); 0x3B98D8 DIV.S and two spare words "
               "(3); 0x3B98E4 LUI at/MTC1 f12, five LDs, J 0x366AB8 with ADDIU sp in its slot (9)"},
    {0x3B9908, "close and reopen: LUI s1, LW, ADDIU v1, SLL, ADDU, the JAL of 0x3984A8 / NOP (7); 0x3B9924 LW, ADDIU "
               "s0, BLTZ to 0x3B9964 with LUI s3 in its slot (4); s2 = s3, SLL and a spare word (3): the four words "
               "of 0x3B9924 hold no move to s2, so with no handle counted s2 keeps the caller's value; the loop "
               "0x3B9940 ADDU v0 = s2 + 4k, ADDIU v0 to 0x1FAB110 + 4k, ADDIU s0, the JAL of 0x397FB0 with the LW "
               "of a0 in its slot (5); 0x3B9954 BGEZ with the SLL in its slot (2); 0x3B995C B to 0x3B996C with "
               "s0 = 0x1FAB0C0 in its slot (2); 0x3B9964 a0 = 0, s0 = 0x1FAB0C0 (2); 0x3B996C the JAL of 0x3992C8 "
               "with a0 = 0 in its slot (2)"},
    {0x3B9974, "the JAL of 0x3B8778 / NOP (2); 0x3B997C a1, a0, a2, the JAL with a3 in its slot (5); 0x3B9990 SW, two "
               "LWs, LUI/ORI a2, a spare word, the JAL of 0x3CF0E0 with a0 = 0 in its slot (8); the JAL of 0x3638F0 "
               "/ NOP (2); 0x3B99B8 six LWs, the last in the slot of the JAL of 0x345410 (7); the JAL of 0x3745E8 / "
               "NOP (2); 0x3B99DC LUI at/MTC1 f12, v0, LHU, five LDs, MOV.S, SH, SW, J 0x366AB8 with ADDIU sp in "
               "its slot (14)"},
    {0x3B9A14, "second fade: as the first fade with BC1T to 0x3B9A5C (12); DIV.S, LUI at/MTC1 f0, SUB.S, B to "
               "0x3B9A6C with MOV.S in its slot (6); 0x3B9A5C SW, MTC1 zero to f13, SH, MOV.S (4); 0x3B9A6C its own "
               "copy of the jump epilogue (8)"},
    {0x3B9A8C, "leave: LUI/ADDIU v0, LW, BLTZ to 0x3B9AA8 / NOP (5); the JAL of 0x3984A8 with a0 in its slot (2); the "
               "JAL of 0x3C4828 / NOP (2); 0x3B9AB0 LBU, SH, SH, SW (4) into the epilogue"},
};
}  // namespace tu_003b8000_loading_layout
