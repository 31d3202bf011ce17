#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the ranking screen's state machine, its fill and its sorted
// draw (0x3C42D8-0x3C4827).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_STATES(X) \
  X(0x3C42D8, 0x3C44B0)             \
  X(0x3C44B0, 0x3C45B0)             \
  X(0x3C45B0, 0x3C4828)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kStatesPlacedLayout[] = {
    {0x3C42D8, "fill: the frame, the ten SD and the constants falling into the loop head 0x3C4340, one word "
               "with no work (26); the head: ANDI, SRA, MULT, the 0x30, MULT1, ADDU, ADDU, LW +0x08 and the "
               "BNE at 0x3C4360 to 0x3C43EC, empty slot (10); the odd test BNE at 0x3C4368 to 0x3C4384, empty "
               "slot (2); the even entry: SLL, ADDU, SW 0x7B and the B at 0x3C437C to the tail, empty slot "
               "(5); the odd entry: 4s0, 4k as ANDI 8 of it, three LW/SW pairs through the base registers, the "
               "result word, 0x21 and the BNEL at 0x3C43C8 to the tail with the SW 0x7B in its slot (19); the "
               "0x21 rewrite to the B at 0x3C43E4 with the last SW in its slot (7); the present entry "
               "0x3C43EC: LUI, ADDU, the two LW, the two SQ, the JAL at 0x3C4404 with an empty slot (8); "
               "0x3C440C the result and the three words of its table entry, the last one's address by MTLO, "
               "MTHI and MADD, the two LQ, four words with no work, falling into the tail (24); the tail "
               "0x3C446C: ADDIU, SLTI and the BNE back at 0x3C4474 with v0 = 0x60 in its slot (4); a0 = the "
               "block, the ten LD and the J at 0x3C44A8 with the frame's release in its slot (13)"},
    {0x3C44B0, "sorted draw: the frame, the ten SD and the six registers falling into the loop head 0x3C4500, "
               "one word with no work (20); the head: s1, s2 = the key's address, LW, 0x7B, the two addresses, "
               "LW a1 and the BEQ at 0x3C451C to the tail with LW a2 in its slot (9); a0 and the JAL at "
               "0x3C4528, empty slot (3); the JALs at 0x3C4534 and 0x3C4540 with their LW a0 in the slots (3 "
               "each); the reread LW and the BNE at 0x3C454C, empty slot (3); the JALs at 0x3C4554 and "
               "0x3C455C with a0 in their slots (2 each); 0x3C4564 one word with no work falling into the tail "
               "0x3C4568 (1); the tail: a3, SLTI and the BNE back at 0x3C4570 with SLL in its slot (4); the ten "
               "LD and the JR at 0x3C45A0 with the frame's release in its slot (12); 0x3C45A8-0x3C45AC unused"},
    {0x3C45B0, "state machine: the frame, the ten SD, s3, the state, fp, SLTIU and the BEQ at 0x3C45F0 to "
               "0x3C47E4 with s0 = 0 in its slot (18); the table jump JR at 0x3C460C (7); the JALs at "
               "0x3C4614, 0x3C461C (2 each), the state + 1 to the B at 0x3C4630 with s0 = 1 in its slot (5); "
               "the JALs at 0x3C4638, 0x3C4640, 0x3C4648 (2 each); LW gp-0x628C and the BNE at 0x3C4654 to "
               "0x3C4728 with the SW +0x7C in its slot (3); s6 and the JAL at 0x3C4660 (3); s7, s2 and the "
               "JAL at 0x3C4670 (4); the SW +0x90, s5, s4, s2 += v0, s0 = 0 and one word with no work, "
               "falling into the loop head 0x3C4690 (6); the loop keeps 4i in s0: ADDU, LW and the BEQ at "
               "0x3C4698, empty slot (4); ADDU, SW and a word with no work to the JAL at 0x3C46AC, empty slot "
               "(5); ADDU, SW, ADDU "
               "falling into the tail 0x3C46C0 (3); ADDIU 4, SLTI 16 and the BNE back at 0x3C46C8, empty slot "
               "(4); the JAL at 0x3C46D8 with a0 = 3 in its slot (4); the JALs at 0x3C46E0, 0x3C46E8 (2 "
               "each); the two LHU with the BEQs at 0x3C46F4 and 0x3C4700 to 0x3C4718 (3 each); the JALs at "
               "0x3C4708, 0x3C4710, 0x3C4718 (2 each); the B at 0x3C4720 to 0x3C4758 with v0 = 3 in its slot "
               "(2); the flag's path 0x3C4728: the JAL at 0x3C4728 (2), the SW, a2, a1 to the JAL at 0x3C473C "
               "(5), the JALs at 0x3C4744, 0x3C474C (2 each), v0 = 3 at 0x3C4754 falling into 0x3C4758 (1); "
               "0x3C4758 the two SW and the B at 0x3C4760 to 0x3C47E4 with s0 = 1 in its slot (4); 0x3C4768 "
               "the JAL with s0 = 2 in its slot (2), LW, ADDIU, SLTI and the BNE at 0x3C477C with the SW of "
               "the counter in its slot (5), s0 = 3, 4 and the B at 0x3C478C with the SW of the state in its "
               "slot (4); 0x3C4794 the JAL with s0 = 3 in its slot (2), the SW 0, 5 and the B at 0x3C47A4 with "
               "the state's SW in its slot (4); 0x3C47AC s0 = 0 and the JAL at 0x3C47B0 (3), LW, ADDIU, SLTI "
               "and the BNE at 0x3C47C4 with the SW in its slot (5), 6 and the B at 0x3C47D0 with the state's "
               "SW in its slot (3); 0x3C47D8 the JAL with s0 = 0 in its slot (2), fp = 1 falling into 0x3C47E4 "
               "(1); 0x3C47E4 a2, a1 and the JAL at 0x3C47EC with a0 in its slot (4); v0 = fp, the ten LD and "
               "the JR at 0x3C4820 with the frame's release in its slot (13)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kStatesTwinMarks[] = {
    {0x3C4470, 0x3C4474, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3C4350, 0x3C4354, kit::TwinKind::muldiv, "never negative: a1 masked with 1 and a2 the constant 0x30 just before"},
    {0x3C4344, 0x3C4348, kit::TwinKind::shift, "never negative: the counter s0 counts up by one from 0 to 3"},
    {0x3C4348, 0x3C434C, kit::TwinKind::muldiv,
     "never negative: s0 / 2 of the counter 0..3 times v0, the constant 0x60 set before each pass"},
    {0x3C456C, 0x3C4570, kit::TwinKind::compare, "the counter s1 = a3 + 1 counts up by one from 1 to 4"},
    {0x3C46C4, 0x3C46C8, kit::TwinKind::compare, "the counter s0 counts up by four from 4 to 16"},
};
