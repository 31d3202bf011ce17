#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: one side's row of item slots and the two-side status
// panels with their type-dependent texts (0x3BE118-0x3BE8BF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_PANELS(X) \
  X(0x3BE118, 0x3BE3E8)             \
  X(0x3BE3E8, 0x3BE8C0)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPanelsPlacedLayout[] = {
    {0x3BE118, "frame, saves, the locals and the wave entry to the BLTZL at 0x3BE174 with the negation in its slot "
               "(25); SRA, SLTI and the BEQL at 0x3BE184 with h = 0xFF in its slot (4); the store of h (1); the "
               "count, the base grey, the depth word, s7 and the colour doubleword, five words with no work of "
               "their own and the BLEZ at 0x3BE1F4 with a NOP in its slot (27); fp, s6, t1 (3); loop head 0x3BE208 "
               "to the BEQ of mode 1 at 0x3BE214 with s3's load in its slot (5); the BNE of mode 6 at 0x3BE220 "
               "(3); 0x3BE228 the cursor and the BNE at 0x3BE234 with the constant 30 in its slot (5); the "
               "cursor's slot 0x3BE23C, B to 0x3BE268 with the pulse load in its slot (2); 0x3BE244 the limit by "
               "MTHI, MTLO, MADD to the BEQ at 0x3BE258 with i < cursor in its slot (7); 0x3BE260 BNE to the calls "
               "with a0 in its slot (2); 0x3BE268 B with state 1 in its slot (2); the four calls at 0x3BE270 (2), "
               "0x3BE284 (5, a word with no work), 0x3BE290 (3), 0x3BE2B8 (10, a word with no work); 0x3BE2C0 B to "
               "0x3BE2D0 (2); 0x3BE2C8 B with state 2 in its slot (2, one word short of the stated 3: the words "
               "0x3BE208-0x3BE2CF hold 50, the stated blocks of the loop head and the cursor logic 51); 0x3BE2D0 "
               "the flag to the BEQ at 0x3BE2DC (5, a word with no work); 0x3BE2E4 BNE of state 2 (2); sprite 0x37 "
               "to the JAL at 0x3BE30C (10, a word with no work); 0x3BE314 B with a1 in its slot (2); 0x3BE31C BNE "
               "of state 1 (2); sprite 0x36 to the JAL at 0x3BE340 (9); 0x3BE348 a1 (1); 0x3BE34C the mode test "
               "(4), the halving (4, a word with no work); the frame to the JAL at 0x3BE388 (9); 0x3BE390 the loop "
               "test to the BNE at 0x3BE3A4 (7); the epilogue to the JR at 0x3BE3DC (14); 0x3BE3E4 unused"},
    {0x3BE3E8, "frame, saves, the arguments, s1 = 0, v0 = 0x1C and a word with no work (16); 0x3BE428 MULT, the "
               "record and s6 to the JAL at 0x3BE43C (7); 0x3BE444 (5); 0x3BE458 (2); 0x3BE460 the colour bit, the "
               "type (a word with no work for the load) and the BEQ of type 2 at 0x3BE470 (6); SLTI and the BEQ at "
               "0x3BE47C (3); below 2: BEQ to type 1 at 0x3BE484 with fp in its slot (2), B to 0x3BE85C (2); above "
               "2: BEQ of type 4 at 0x3BE498 (3), BEQ of type 6 at 0x3BE4A0 with fp in its slot (2), B to 0x3BE85C "
               "(2); the two Bs are charged beyond the stated sums, as no stated block ends beside 0x3BE85C; "
               "type 4 0x3BE4B0: n, fp, the two products, the five locals, the shift and the copy's pointers, "
               "four words with no work (32); the copy loop 0x3BE530 as the quad templates' (13); the last "
               "doubleword, the shifts and the JAL at 0x3BE5A8 (19); the eight calls of 0x3AD900 at 0x3BE5BC (5) "
               "and every 0x18 bytes after (6 each); the three texts to the JALs at 0x3BE6A0 (15), 0x3BE6DC (15), "
               "0x3BE6FC (8); 0x3BE704 B to 0x3BE864 with s1 = fp in its slot (2, with the loop test 5); type 1 "
               "0x3BE70C to the JAL at 0x3BE750 (19, a word with no work); the count and the BLEZ at 0x3BE760 with "
               "s7 in its slot (4); fp and a0 (2); loop head 0x3BE770 (2); 0x3BE778 the BNE at 0x3BE77C with s0 += "
               "1 in its slot (3); the JAL at 0x3BE790 (5, two words with no work); 0x3BE798 s6 (1); 0x3BE79C the "
               "loop test to the BNE at 0x3BE7A8 (5); 0x3BE7B0-0x3BE7B4 two words with no work on the loop's way "
               "out (the stated blocks leave them); 0x3BE7B8 the measure to the JAL at 0x3BE7C8 (6, a word with no "
               "work); 0x3BE7D0 the centred text (14, a word with no work); 0x3BE808 as 0x3BE704 (2); type 6 "
               "0x3BE810 (5) and 0x3BE824 (14); 0x3BE85C fp, s1 and the loop test to the BNE at 0x3BE868 with v0 = "
               "0x1C in its slot (5); the closing line to the JAL at 0x3BE888 (8); the return (12)"},
};
