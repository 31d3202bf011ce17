#pragma once
// Unit 0x3BC000: the twelve-entry menu routine 0x3BD2E0 (0x3BD2E0-0x3BDEB7),
// run once a frame: set-up, the idle timer, the cursor with repeat and
// scroll, confirmation through the slot scan, the confirmed entry's action by
// its kind, and the five drawn rows around the cursor.
// Start and end (first address past), in address order.
#define ROUTINES_003BC000_MENU(X) \
  X(0x3BD2E0, 0x3BDEB8)

namespace tu_003bc000_menu_layout {
// The entries and most block charges are stated; the words inside a block
// are placed. Spare words (no instruction) are named. Where the stated
// charges of a stretch and its fixed entries cannot both hold, the entries
// hold and the path's charge is the one its words give (both named here).
[[maybe_unused]] inline constexpr kit::PlacedLayout kMenuPlacedLayout[] = {
    {0x3BD2E0, "frame and reads: ADDIU sp, ten SDs, the two LWs of s1 and s3, a0, the JAL of 0x3BD130 at 0x3BD318 "
               "with a1 in its slot (16)"},
    {0x3BD320, "repeat counter: LW, SLTI, BEQ to 0x3BD334 with the ADDIU in its slot (4), SW (1); the state: LHU a1, "
               "SLTIU, BEQ to the common end 0x3BDBA8 with LUI v0 in its slot (4); SLL, ADDU, LW, JR at 0x3BD358 (7 "
               "with the spare word 0x3BD344 counted: 0x3BD344 SLL ... the JR's slot 0x3BD35C)"},
    {0x3BD394, "three searches: the count tests 0x3BD3C0 (6), 0x3BD474 (5), 0x3BD524 (6); position 0 at 0x3BD3D8, "
               "0x3BD488, 0x3BD53C (10, three spare words each); the found blocks SB, B, slot and a spare word; "
               "0x3BD570 reloads the count before the third loop; loops 7 + 9 with one spare word in each"},
    {0x3BD574, "third search's loop: the found path is 23 (stated 22): from the head 0x3BD574 the sixteen words of a "
               "pass end at 0x3BD5B3, so the SB of the cursor and the B to the timer test (with the timer's LW in "
               "its slot) follow"},
    {0x3BD5C0, "idle timer: LW, ADDIU, SLTI, BNE to 0x3BD600 with the SW in its slot (5); 481: ADDIU, BNE to "
               "0x3BD5F0 with a0 = 1 (3), the JAL (2); 0x3BD5E8 J with LHU a1 (2); 0x3BD5F0 LHU, ADDIU, J, SH (4)"},
    {0x3BD600, "ANDI, BNEL with the clearing SW (3); scroll test LH, BEQ (3); 0x3BD618 SH, J 0x3BD7E4, SH (3); "
               "direction 0x3BD624 (6, 7 with bit 12: 0x3BD63C); counter test 0x3BD640 (5); new direction 0x3BD654 "
               "(7, three words of sign extension and a spare), clearing 0x3BD670 (3, one spare); 0x3BD67C ANDI, "
               "BEQ, SLTI (3), BEQL with the counter's SW (2); 0x3BD690 BEQ to 0x3BD6A0 with a0 = 3 (2)"},
    {0x3BD6A0, "target: nine words to the BLTZ at 0x3BD6BC (9); BNEZ to 0x3BD6E4 (11); B to 0x3BD6E0 (13, GE 14 with "
               "its SUBU); p < 0 at 0x3BD6D4 (two spare words, the count negated, the shared SUBU: 13); kind 0x3BD6E4 "
               "(11, two spare words); k = 6 test (3); 0x3BD724 (3, 4 unavailable); k = 10 test 0x3BD740 (8, five "
               "spare words); 0x3BD768 BNEZ (2), BNEZ with the SLL (4), ADDIU -1 (5), SRA at 0x3BD77C (d 0: 6)"},
    {0x3BD780, "move: 7 words to the BLTZ, BNEZ to the MULT with the cursor's SB (10); SUBU, B, SB (14); 0x3BD7B4 "
               "ADDU, two spare words, B, SB (12); 0x3BD7C8-0x3BD7D0 spare; MULT, SLL, SRA, SH at 0x3BD7D4 (4); "
               "scroll step 0x3BD7E4: BEQ to 0x3BD7FC (2), BGTZ to 0x3BD800 (4), ADDIU +4 and a spare (v < 0), "
               "0x3BD7FC spare, 0x3BD800 SH, LH, XOR, ANDI, MOVN, SH (6); v = 0: 9, v > 0: 10, v < 0: 13"},
    {0x3BD818, "ANDI, BEQ to 0x3BD834, a0 = 3 (3); the JALs at 0x3BD824, 0x3BD82C, 0x3BD834; kind 0x3BD83C (12), "
               "table jump (6); 0x3BD88C SLTI, BNEZ to 0x3BD8A8 with the clearing SW (3), 0x3BD898 (3); 0x3BD8A4 "
               "SW (1); 0x3BD8B0 ADDIU s0, a0, four spare words, the JAL at 0x3BD8C8 (8); 0x3BD8D0 (3); 0x3BD8DC "
               "ten words, JAL at 0x3BD904 with the SH of the kind (12); 0x3BD90C (4) into the common end"},
    {0x3BD938, "state 4: LHU, BEQ, a2 (3); LH, ANDI, DADDU, ANDI, SLTIU, BEQ to 0x3BDB90 with LUI in its slot (7); "
               "SLL, ADDU, LW, JR at 0x3BD96C (5); 0x3BD974 (5 with a spare word); the slot loop 0x3BD9A0; the "
               "give-up block 0x3BD9D4 is 5 words (stated 9 from the head: 8), the flips 0x3BD9F8, 0x3BDA0C, "
               "0x3BDA20 (one spare word each in the first and last)"},
    {0x3BDBA8, "common end: SLL, BLEZ to 0x3BDE60 with the LH of gp-0x74D0 (3); drawing blocks as stated"},
    {0x3BDD0C, "row marks: own charges from 0x3BDD0C to the first printer call: bit 2 clear 7, s5 = 0 10, k 8 set 15 "
               "(stated 16), clear 19 (20), k 9 set 18, clear 19, k 10 set 21, clear 22 (19), other kinds 17 (16)"},
    {0x3BDC58, "row index: eight words to the BLTZ (8), BNEZ to 0x3BDCA0 (10); B to 0x3BDC94 (12), 0x3BDC88 "
               "spare; r < 0 at 0x3BDC8C: LBU, negate; 0x3BDC94 SUBU, SLL, SRA (r < 0 13, r >= count 15)"},
};
}  // namespace tu_003bc000_menu_layout
