#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the printer's font set-up, glyph layout and glyph queue
// (0x3C68A8-0x3C6C5F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_GLYPHS(X) \
  X(0x3C68A8, 0x3C68F0)             \
  X(0x3C68F0, 0x3C69D8)             \
  X(0x3C69D8, 0x3C6BD0)             \
  X(0x3C6BD0, 0x3C6C60)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kGlyphsPlacedLayout[] = {
    {0x3C68A8, "colour word: 10 and the BNE at 0x3C68AC with v1 = 0 in its slot (3); font 10's base to the B at "
               "0x3C68BC with the index shift in its slot (4); 11 and the BNE at 0x3C68C8 with the LUI in its "
               "slot (3); font 11's base and the shift falling into 0x3C68D8 (2); the load to the JR at "
               "0x3C68E0 with the store in its slot (4); the other ids' JR at 0x3C68E8 with the zero store in "
               "its slot (2)"},
    {0x3C68F0, "font set-up, the two stated bracketed charges of the id 10-11 path read as counted from the "
               "entry: t4, t5, the SLTI to the BEQ at 0x3C68FC with the second SLTI in its slot (5); the BNE "
               "at 0x3C6904 (2, 7 from the entry); the descriptor's address and eight LW/SW pairs to the B at "
               "0x3C695C (22, 29 from the entry); the id-11 copy from 0x3C6964, the LUI and eight pairs (17); "
               "a0, a2 to the J at 0x3C69B0 with a1 in its slot (4); 0x3C69B8-0x3C69D4 unused"},
    {0x3C69D8, "glyph layout, the measure, space and position charges of step 4 read as counted from its "
               "start: the set-up to the BLEZ at 0x3C6A00 with t4 = 0 in its slot (12); list byte 0 and the "
               "BEQ at 0x3C6A0C with t9 in its slot (3); t0, the count again and 0x3C6A1C a word with no work "
               "(3); the search head 0x3C6A20 to the BEQ at 0x3C6A28 with the pointer step in its slot (4), "
               "the BNE back at 0x3C6A34 with the MULT in its slot (3), the B at 0x3C6A3C with t8 in its slot "
               "(2); 0x3C6A44 t0 and t9 (2); 0x3C6A4C the BNE at 0x3C6A50 on measure-only with a0 = 10 in its "
               "slot (3), the BEQ at 0x3C6A58 on a space with v1 = t0 in its slot (2, 5); the divide guard at "
               "0x3C6A60 with the DIV in its slot, BREAK at 0x3C6A68 (3, 8); the position to the BNE at "
               "0x3C6A84 with the MULT1 in its slot (8); 0x41 and the BNE at 0x3C6A90 with the count in its "
               "slot (3); the 'A' step: 6, the MULT and the divide guard at 0x3C6AA0 (BREAK 0x3C6AA8) with "
               "the DIV in its slot, then the x store (9 in all); the count again at 0x3C6ABC (1); the "
               "capacity test BEQ at 0x3C6AC4 with 24 in its slot (3); the entry's 35 words 0x3C6ACC-"
               "0x3C6B54 with the divide guard on a1 at 0x3C6B18 (BREAK 0x3C6B20) holding the DIV1 of the "
               "drawn width; 0x3C6B58 the font id again (3); 0x3C6B64 the BNE on font 10 with v0 = 10 in its "
               "slot (2); font 10's advance to the B at 0x3C6B80, 0x3C6B7C a word with no work (7); 11 and "
               "the BEQ at 0x3C6B8C with the load of x in its slot (3); other fonts' B at 0x3C6B94 with v0 = "
               "t4 in its slot (2); font 11's advance, 10 and 0x3C6BA4-0x3C6BA8 words with no work (4); the "
               "scaled advance 0x3C6BAC, 0x3C6BC0 a word with no work (6); the x store, the JR at 0x3C6BC8 "
               "with the store in its slot (3)"},
    {0x3C6BD0, "glyph queue: the frame and count to the BLTZ at 0x3C6BE4 with s1's save in its slot (7); s1, 24 "
               "and 0x3C6BF4 a word with no work (3); the loop head 0x3C6BF8 to the JAL at 0x3C6C3C with the "
               "eleventh argument's store in its slot (19); the BGEZ back at 0x3C6C44 with 24 in its slot (2); "
               "the restores to the JR at 0x3C6C58 (5)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kGlyphsTwinMarks[] = {
    {0x3C6B40, 0x3C6B44, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3C6A24, 0x3C6A28, kit::TwinKind::compare,
     "never negative: a0 counts up from 1, v0 the columns x rows product the blez just before found positive"},
    {0x3C6BFC, 0x3C6C00, kit::TwinKind::muldiv,
     "never negative: s0 the entry index, at least 0 after the bltz and bgez, times the constant 24"},
};
