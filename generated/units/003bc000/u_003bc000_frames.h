#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the square frame of four grey rectangles, the two-tone
// colour bars of two quads each, and the mirrored gauges of the two sides
// (0x3BF080-0x3BF7CF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_FRAMES(X) \
  X(0x3BF080, 0x3BF180)             \
  X(0x3BF180, 0x3BF2F8)             \
  X(0x3BF2F8, 0x3BF4B8)             \
  X(0x3BF4B8, 0x3BF7D0)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFramesPlacedLayout[] = {
    {0x3BF080, "frame: prologue, the four registers, the sixteen colour bytes and the first piece's offset in 29 of the 30 words before "
               "the loop head 0x3BF0F8 (30); the piece: entry address, four LHU and four sums, eight SH, the "
               "count and the call's a0/a1 in the 21 words before the JAL at 0x3BF14C with a2 = 0 in its slot "
               "(23); the count test and the BNE at 0x3BF158, whose slot forms the next piece's offset (3); the "
               "return block to the JR at 0x3BF174 (7); 0x3BF17C unused"},
    {0x3BF180, "bars 0x43FD10/0x43FD58: prologue, the level's +3, n, 2n and the copy pointers in 15 of the 16 "
               "words before the loop head 0x3BF1C0 (16); each copy loop 4 LD, 4 SD, the source step and two "
               "words with no work of their own before its BNE (0x3BF1EC, 0x3BF280), the destination step in "
               "the slot (13 a pass); the last doubleword, the palette entry, six SB and a0/a1 in 16 of the 18 "
               "words before each JAL (0x3BF23C, 0x3BF2D0) with a2 = 0 in its slot (20); the second copy's "
               "pointers (4); the return block to the JR at 0x3BF2EC (7); 0x3BF2F4 unused"},
    {0x3BF2F8, "bars 0x43FDA0/0x43FDE8: prologue, s2, m and the constant 0xD before the BEQ at 0x3BF320, "
               "n = 9 in its slot (12), so that 0xD and 0xF set nothing more; the byte at a0 is loaded only "
               "where it is kept, in the slot of the BNEL at 0x3BF348 (mode none of the five). The tests: 0xF "
               "with the BEQ at 0x3BF32C, 9 in its slot (3); 9 with the BEQL at 0x3BF334, n = 0xB in its slot "
               "(2); 0x10 and the BEQL at 0x3BF340, n = 0xA in its slot (3); 0 with the BNEL at 0x3BF348 (2); "
               "for 0 the J at 0x3BF350 with n = 0xB in its slot (2). Three words with no work of their own "
               "from 0x3BF358 (0xD, 0xF, 9 enter there) and one at 0x3BF364 (0x10), then the copy pointers and "
               "2n from 0x3BF368 (5; the other modes and 0 enter there). Paths: 0xD 9, 9 14, 0x10 14, 0xF 12, "
               "0 17, other 15. The copies, palette stores and calls as 0x3BF180 (loops 0x3BF37C, 0x3BF410; "
               "JAL at 0x3BF3F8, 0x3BF48C; the second pointers at 0x3BF400: 4); the return block to the JR at "
               "0x3BF4AC (8); 0x3BF4B4 unused"},
    {0x3BF4B8, "gauges: prologue, the three stack words, fp = 0 and v0 = 6 (18) into the side loop 0x3BF500; "
               "the products and the value to the JAL at 0x3BF520 with the LHU in its slot (10); the counter's "
               "bit test with a3 = 6 in the slot of the BEQ at 0x3BF52C (3), the state test as XORI and MOVZ "
               "(4); the origin and the printer's arguments to the JAL at 0x3BF5A0, a2 in its slot (25); the "
               "two set-up calls (3, 3); the state test with the BNE at 0x3BF5C8 and g = 0x80 in its slot (4), "
               "the pulse in 15 of the 17 words to 0x3BF614 (17); the colour doubleword and the first cap to "
               "the JAL at 0x3BF65C with s1 = 0x96 in its slot (20); the second cap (9); the length test with "
               "the BNE at 0x3BF68C (3) and the overshoot word at 0x3BF694 (1), the lengths to the test on the "
               "filled piece at 0x3BF6D4 (17); the pieces (8; 2 and 7; 2 and 8; 2 and 9), each test's slot "
               "holding a0 = 1 or the product 100 times the direction; the neutral colour and the closing call "
               "(7); the side count with the BNEL at 0x3BF798, v0 = 6 in its slot only when it loops (4); the "
               "return block to the JR at 0x3BF7C8 (12)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kFramesTwinMarks[] = {
    {0x3BF154, 0x3BF158, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3BF504, 0x3BF508, kit::TwinKind::muldiv, "the side counter fp counts up by one from 0 to 2"},
    {0x3BF508, 0x3BF50C, kit::TwinKind::muldiv, "the side counter fp counts up by one from 0 to 2"},
    {0x3BF55C, 0x3BF560, kit::TwinKind::muldiv, "the side counter fp counts up by one from 0 to 2"},
    {0x3BF5F4, 0x3BF5F8, kit::TwinKind::shift, "v0 is a signed halfword made non-negative just before: 0 to 0x8000"},
    {0x3BF5F8, 0x3BF5FC, kit::TwinKind::compare, "v0 is a signed halfword made non-negative just before: 0 to 0x8000"},
    {0x3BF604, 0x3BF608, kit::TwinKind::shift, "v1 is 0xFF or a value of 0 to 0x8000 shifted right by 4"},
    {0x3BF688, 0x3BF68C, kit::TwinKind::compare, "s6 is a halfword loaded zero-extended at 0x3BF524"},
    {0x3BF69C, 0x3BF6A0, kit::TwinKind::compare, "s6 is a halfword loaded zero-extended at 0x3BF524; s7 is 100"},
    {0x3BF794, 0x3BF798, kit::TwinKind::compare, "the side counter fp counts up by one from 0 to 2"},
};
