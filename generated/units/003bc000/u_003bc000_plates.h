#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the name plates and their labels, and both sides' two-slot
// icon pairs (0x3BE8C0-0x3BF07F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_PLATES(X) \
  X(0x3BE8C0, 0x3BEAB0)             \
  X(0x3BEAB0, 0x3BECC0)             \
  X(0x3BECC0, 0x3BF080)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlatesPlacedLayout[] = {
    {0x3BE8C0, "reconstructed: the instruction words of the plates, the labels and the icon pairs, laid out "
               "from their steps, charges and return points"},
    {0x3BE8C0, "plates: the frame, the mode byte, s3, s1 = 0x440000, s2 and SLTIU to the BNE at 0x3BE8F4 "
               "(modes 0-2 to 0x3BE92C) with s4 = 0 in its slot (15); SLTIU, the BNE at 0x3BE900 (modes 3, 4 "
               "to 0x3BE924) with XORI in its slot (3); (mode - 5) below 2, the BEQ at 0x3BE910 (7 and above "
               "to 0x3BE938) (4); s3 = 2 and the B at 0x3BE91C to 0x3BE934 with s4 = 0xA in its slot (3); "
               "0x3BE924 two words with no work of their own (2); 0x3BE92C XORI and the second table (2); "
               "0x3BE934 the MOVZ that takes it for mode 2 (1); 0x3BE938 two words with no work of their own "
               "(2): so 0-2 7, 3-4 12, 5-6 15, 7 and above 11 with the BLEZ at 0x3BE940 and a2 = 0 in its "
               "slot (2); the loop head 0x3BE948: the position and the offsets (8); 0x3BE968 the parity, the "
               "even template and the end both copies stop at, the BNE at 0x3BE974 to the odd copy with the "
               "copy pointer in its slot (5); the copy loops 0x3BE97C and 0x3BE9D0 (13 a pass, the odd one "
               "reads 0x48 below the even pointer); the even last doubleword with the B at 0x3BE9B4 to "
               "0x3BEA0C (3), 0x3BE9BC-0x3BE9CF unused; the odd one at 0x3BEA04 (2); the offsets to the JAL "
               "at 0x3BEA78 with a2 = 0 in its slot (29); the BNE back at 0x3BEA88 (4); the return block "
               "0x3BEA90 (8)"},
    {0x3BEAB0, "labels: the frame, the record, k, the lift and the mode byte to the BEQ at 0x3BEB0C to "
               "0x3BEC8C with v1 = 2 ahead and the lift's clear in its slot (25); (mode - 5) below 2, the BEQ "
               "at 0x3BEB1C (4); the BNE at 0x3BEB24 to 0x3BEC90 with the reload of ra in its slot (2); the "
               "lift 0xA and a word with no work of its own (2); 0x3BEB34 the position, 8 k and the index to "
               "the JAL at 0x3BEB54 (10); the blink bit, the BNE at 0x3BEB60 with 0x13 in its slot (3); the "
               "cursor and the BEQL at 0x3BEB78 with 2 in its slot (6); 0x3BEB80 k & 1 and the BNE at "
               "0x3BEB84 (3); the width call JAL at 0x3BEBAC (10); 0x3BEBB4 X less the width (1); 0x3BEBB8 "
               "the BEQ on the slot with a0 = side in its slot (2); the JAL at 0x3BEBC0 (2); the BNE at "
               "0x3BEBCC with the name table's upper half in its slot (3); the cursor test, a word with no "
               "work of its own, the BNE at 0x3BEBE8 with a0 = sp in its slot (7); 0x3BEBF0 the same upper "
               "half (1); 0x3BEBF4 the JAL at 0x3BEC10 (9); the B at 0x3BEC18 to 0x3BEC6C with the format's "
               "upper half in its slot (2); 0x3BEC20 the JAL at 0x3BEC28 (4); the BNE at 0x3BEC30 to "
               "0x3BEC68 with s5 = 0xA in its slot (2); the JAL at 0x3BEC58 (10); 0x3BEC60 X less the width "
               "and a word with no work of its own (2), 0x3BEC68 the format's upper half (1), 0x3BEC6C the "
               "arguments to the JAL at 0x3BEC84 (8): so 10 from 0x3BEC18, 9 odd and 11 even after "
               "0x3BEC30; the return block 0x3BEC8C (12, 11 from 0x3BEC90); 0x3BECBC unused"},
    {0x3BECC0, "icon pairs: the frame, the pulse, the depth word, the mode byte, the copy and the clamp to the "
               "BEQ at 0x3BED60 to 0x3BF050 with the clamp's MOVZ in its slot (27 + 15); the side, the colour "
               "and v1 = 0x1C (6); the loop head 0x3BED80 to the BEQ at 0x3BED98 with s2 in its slot (8); the "
               "type-2 BEQ at 0x3BEDA4 (3), both to 0x3BF03C; the cursor, SLTI and the BNE at 0x3BEDBC to "
               "0x3BEE64 with a0 = side in its slot (6); cursor 2 or more from 0x3BEDC4: 3, 4, 3, 5, 4, 3, 4, "
               "3, 5, 4 to the ten calls; the B at 0x3BEE5C to 0x3BF040 with the increment in its slot (2); "
               "0x3BEE64 the BNE to 0x3BEF68 on cursor != 1 (v1 = 1 from the SLTI) (2), the JAL at 0x3BEE6C "
               "(2), so 4 to the first call for cursor 1; 4, 3, 6, 4; the mode test and the BNEL at 0x3BEEC4 "
               "to 0x3BF040 with the increment in its slot (5); s3 = 0x80 and the JAL at 0x3BEED0 (3); the "
               "BNE at 0x3BEED8 to 0x3BEF18 with 0x37 in its slot (2); the calls at 0x3BEEE4 (3), 0x3BEEF0 "
               "(3), 0x3BEF00 (4); 0x3BEF08 the grey 0x40 by MOVZ and a word with no work of its own (4); "
               "0x3BEF18 the colour to the JAL at 0x3BEF48 (14); 0x3BEF50 (4); the B at 0x3BEF60 with the "
               "increment in its slot (2); cursor 0 or below: 0x3BEF68 the JAL (2); the BNE at 0x3BEF70 to "
               "0x3BEFEC with 0x37 in its slot (2); the JAL at 0x3BEF7C (3); the BLTZ at 0x3BEF84 to "
               "0x3BEFB4 (2); the side data halfword and a0 = side to the JAL at 0x3BEFA4 (8); the BEQ at "
               "0x3BEFAC to "
               "0x3BEFC0 with a0 = side in its slot (2); 0x3BEFB4 the record's two words and the B at "
               "0x3BEFB8 to 0x3BEFE0 (3), the JAL there (2): 5; the JAL at 0x3BEFC0 (2), 0x3BEFC8 (4); "
               "0x3BEFD8 (2); 0x3BEFE8 a word with no work of its own (1), 0x3BEFEC the colour to the JAL at "
               "0x3BEFFC (6); 0x3BF004 (4); the mode test and the BNEL at 0x3BF020 to 0x3BF040 with the "
               "increment in its slot (5); the JAL at 0x3BF034 (5); 0x3BF03C the increment (1), 0x3BF040 "
               "SLTI and the BNE back at 0x3BF044 with v1 = 0x1C in its slot (3): 5 after a B, 4 falling in "
               "or from a skipped type, 3 after a BNEL; the depth word's restore (1); the return block "
               "0x3BF050 (12)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPlatesTwinMarks[] = {
    {0x3BE8F0, 0x3BE8F4, kit::TwinKind::compare, "never negative: v0 an unsigned byte just before"},
    {0x3BE8FC, 0x3BE900, kit::TwinKind::compare, "never negative: v0 an unsigned byte just before"},
    {0x3BE90C, 0x3BE910, kit::TwinKind::compare, "v1 is the mode byte, loaded zero-extended and at least 5 here, minus 5"},
    {0x3BE940, 0x3BE944, kit::TwinKind::zero_branch, "s3 is the constant 4 or 2 here"},
    {0x3BE940, 0x3BE944, kit::TwinKind::branch, "s3 is the constant 4 or 2 here"},
    {0x3BEA18, 0x3BEA1C, kit::TwinKind::load, "the halfword gets the offset added and is stored back at its own width"},
    {0x3BEA84, 0x3BEA88, kit::TwinKind::compare, "a2 counts up by one from 0 and s3 is the constant 4 or 2"},
    {0x3BEB08, 0x3BEB0C, kit::TwinKind::load, "only compared for equality with 2 and tested for 5 or 6 as v0 - 5 below 2 unsigned, which a byte of 0x80 and above fails either way"},
    {0x3BED10, 0x3BED14, kit::TwinKind::shift, "s5 is a signed halfword made non-negative just before: 0 to 0x8000"},
    {0x3BED54, 0x3BED58, kit::TwinKind::compare, "s5 is a signed halfword made non-negative and shifted right by 4"},
    {0x3BED80, 0x3BED84, kit::TwinKind::muldiv, "the side counter s4 counts up by one from 0 to 2"},
    {0x3BEF90, 0x3BEF94, kit::TwinKind::muldiv, "the side counter s4 counts up by one from 0 to 2"},
    {0x3BF040, 0x3BF044, kit::TwinKind::compare, "the side counter s4 counts up by one from 0 to 2"},
};
