#pragma once
// Unit 0x3DC000: text measurement (0x3DF708-0x3DF9FF): the advance width of
// one character code, the width of a string up to its line end, and the
// fitting of a line into a width with its justified space.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_MEASURE(X) X(0x3DF708, 0x3DF768) X(0x3DF768, 0x3DF808) X(0x3DF808, 0x3DFA00)
// Included by u_003dc000.cpp inside the unit.

namespace measure {
inline constexpr u32 kWidth = 0x3DF708;
}  // namespace measure

// Reconstructed, not read: the outcomes and their charges are given; the
// instruction choice and order are laid out here. In the code width each
// test's branch carries the next test's operand in its slot, each fixed width
// has its own return with the width in the JR's slot, and only v0 and v1 are
// written; the two loops keep every value they need across the width's call
// in saved registers and load their constants in the head's slots.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMeasurePlacedLayout[] = {
    {0x3DF708, "reconstructed: advance width of a code"},
    {0x3DF708, "width: BNE at 0x3DF710 and 0x3DF71C, BEQ at 0x3DF724 and 0x3DF72C, the table read with JR at "
               "0x3DF73C (the load in its slot); returns of 20, 16, 14 and 4 at 0x3DF744, 0x3DF74C, 0x3DF754, "
               "0x3DF75C; 0x3DF764 unused"},
    {0x3DF768, "reconstructed: string width; the stated counts are read per pass from the loop head back to it "
               "(the next byte's read and the loop branch included): 0xFC 5, 0xFF other 11, a character 10 + the "
               "callee"},
    {0x3DF768, "string width: prologue 0x3DF768-0x3DF7A7 (BEQ on the first byte at 0x3DF790, 12 words on the "
               "empty path; NOP at 0x3DF7A4 to give the stated 16); head BEQL on 0xFC at 0x3DF7A8 (the skip in "
               "its slot), BNE on 0xFF at 0x3DF7B0 to the call (the byte after it read in the slot), BEQ on 'n' "
               "at 0x3DF7B8, B at 0x3DF7C0; 0x3DF7C8 unused; the call at 0x3DF7CC (a0 in its slot); next byte "
               "0x3DF7D8-0x3DF7E3; epilogue 0x3DF7E4-0x3DF807"},
    {0x3DF808, "reconstructed: line fit; the counts are read per pass as in the string width, the prologue's "
               "23 ending at the BEQ's slot. Every stated count holds; c is held in s7, the constants are "
               "loaded in the head's slots"},
    {0x3DF808, "line fit: prologue 0x3DF808-0x3DF867 (BEQ on the first byte at 0x3DF85C, NOP at 0x3DF864); "
               "head tests 0x3DF868-0x3DF89B ('\\' BEQ at 0x3DF86C, flag BNE at 0x3DF874, 0xFC 0x3DF87C, 0xFF "
               "0x3DF884, 0xFD/0xFE 0x3DF88C, space BNE at 0x3DF894; spaces - 1 in its slot); space "
               "0x3DF89C-0x3DF8CF (BEQ to the justify at 0x3DF8A0, 4 x spaces in its slot; its own next byte, "
               "B to the end of line at 0x3DF8C8); escape 0x3DF8D0-0x3DF8FF; backslash 0x3DF900-0x3DF90F (the "
               "flag toggled in a BEQ's slot); 0xFF 0x3DF910-0x3DF91F falling into 0xFC 0x3DF920-0x3DF927; "
               "0x3DF928 unused; justify after a space 0x3DF92C-0x3DF953 (guard BNE at 0x3DF934, DIV in its "
               "slot, BREAK 0x3DF93C); 0x3DF954 unused; character 0x3DF958-0x3DF967 (BLTZ, the selector read "
               "in its slot, BNE); the call at 0x3DF96C (NOP in its slot), the sum at 0x3DF974; next byte "
               "0x3DF978-0x3DF983; end of line 0x3DF984-0x3DF99B; justify 0x3DF99C-0x3DF9C3 (guard BNE at "
               "0x3DF9A8, BREAK 0x3DF9B0); epilogue 0x3DF9C4-0x3DF9F3; 0x3DF9F4-0x3DF9FF unused"},
};
