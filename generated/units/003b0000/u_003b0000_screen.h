#pragma once
// Unit 0x3B0000: the slot settings screen (0x3B2B30-0x3B3F87): the row
// colour, the highlight bar and the item colour box its panels use, the
// reset and the leave of the screen, and the screen's frame step with its
// four slots and its two panel layouts.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_SCREEN(X) \
  X(0x3B2B30, 0x3B2B58)             \
  X(0x3B2B58, 0x3B2C28)             \
  X(0x3B2C28, 0x3B2D78)             \
  X(0x3B2D78, 0x3B2DC8)             \
  X(0x3B2DC8, 0x3B2E08)             \
  X(0x3B2E08, 0x3B3F88)

namespace tu_003b0000_screen_layout {
// Reconstructed, not read: the entries, frames, calls with their arguments
// and loop heads are stated; the words between them are placed, and every
// other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScreenPlacedLayout[] = {
    {0x3B2B30, "reconstructed: the row colour, the bar, the box, the screen's reset and leave"},
    {0x3B2B30, "leaf: the row's address and LH (3), BNE a1 with v0 = 5 in its slot (2); JR ra with v0 = 11 in "
               "its slot (2); 0x3B2B4C JR ra / NOP (2); 0x3B2B54 filler"},
    {0x3B2B58, "frame 0x60 (ra at 0x50): ra, 16x, 16y, the template, its end, the two x edges (11) and a NOP at "
               "0x3B2B84; the loop head 0x3B2B88 LD x 4, ADDIU, SD x 4, BNE with the destination step in its "
               "slot (11), the last doubleword (2); the x edges (4), the y fields (12), a0 and a1 (3), "
               "0x3B2C08-0x3B2C0C two NOPs and the JAL of 0x3BB680 with a2 = 1 in its slot; 0x3B2C18 LD ra, JR "
               "ra with the pop in its slot (3); 0x3B2C24 filler"},
    {0x3B2C28, "frame 0x60 (ra at 0x50): the colour's address, its three bytes, alpha by MOVN, 16x, 16y, the "
               "template and its end (18); the loop head 0x3B2C70 as the bar's (11), the last doubleword (2); "
               "the x and y fields (24), the four colours by SB (16), a0 and a1 (3), 0x3B2D50-0x3B2D5C four "
               "NOPs and the JAL of 0x3BB680 with a2 = 0 in its slot; 0x3B2D68 LD ra, JR ra with the pop in its "
               "slot (3); 0x3B2D74 filler"},
    {0x3B2D78, "leaf: the two halfword rows, the collected words, i and 4 (6); the loop head 0x3B2D90 SH, SH, "
               "SW, the three steps, BNE with the word step in its slot (8); 0x3B2DB0 JR ra / NOP (2); "
               "0x3B2DB8-0x3B2DC4 filler"},
    {0x3B2DC8, "frame 0x10 (ra at 0): the JAL of 0x3B79E0 / NOP (4); BNE over the next call / NOP (2); the JAL "
               "of 0x3B1920 with a0 = 0 in its slot (2); the four timers, ra, a0 = 1 and J 0x3B18E0 with the "
               "pop in its slot (8)"},
};
}  // namespace tu_003b0000_screen_layout
