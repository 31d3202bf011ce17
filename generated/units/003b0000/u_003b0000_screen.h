#pragma once
// Unit 0x3B0000: the slot settings screen (0x3B2B30-0x3B3F87): the row
// colour, the highlight bar and the item colour box its panels use, the
// reset and the leave of the screen, and the screen's frame step with its
// four slots and its two panel layouts.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_SCREEN(X) \
  X(0x3B2D78, 0x3B2DC8)             \
  X(0x3B2DC8, 0x3B2E08)

namespace tu_003b0000_screen_layout {
// Reconstructed, not read: the entries, frames, calls with their arguments
// and loop heads are stated; the words between them are placed, and every
// other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScreenPlacedLayout[] = {
    {0x3B2D78, "reconstructed: the screen's reset and leave"},
    {0x3B2D78, "leaf: the two halfword rows, the collected words, i and 4 (6); the loop head 0x3B2D90 SH, SH, "
               "SW, the three steps, BNE with the word step in its slot (8); 0x3B2DB0 JR ra / NOP (2); "
               "0x3B2DB8-0x3B2DC4 filler"},
    {0x3B2DC8, "frame 0x10 (ra at 0): the JAL of 0x3B79E0 / NOP (4); BNE over the next call / NOP (2); the JAL "
               "of 0x3B1920 with a0 = 0 in its slot (2); the four timers, ra, a0 = 1 and J 0x3B18E0 with the "
               "pop in its slot (8)"},
};
}  // namespace tu_003b0000_screen_layout
