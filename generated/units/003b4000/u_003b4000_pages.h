#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the end of the nine-line column 0x3B3F88 of unit 0x3B0000
// (0x3B4000-0x3B40BF): each line's colour and texts, the loop test and the
// column's frame primitive.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PAGES(X) X(0x3B4000, 0x3B40C0)

namespace tu_003b4000_pages_layout {
// Reconstructed, not read: the column's test and back jump into unit
// 0x3B0000 and the frame primitive are stated; the words are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPagesPlacedLayout[] = {
    {0x3B4000, "reconstructed: the end of the nine-line column"},
    {0x3B4000, "the enable bit and colour by MOVN (5); the width (3) with the JAL of 0x3C6C60; the line (7) with "
               "the JAL and y + 17 in its slot; SLTI 8 (0x3B404C); 0x3B4050 BNE back to 0x3B3FD8 in unit "
               "0x3B0000 with j + 1 in its slot; the frame quads (12), the restore (10) and J 0x3BB680 with the "
               "pop in its slot at 0x3B40B0; 0x3B40B8-0x3B40BC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPagesTwinMarks[] = {
    {0x3B400C, 0x3B4010, kit::TwinKind::load, "the value is only tested for zero, by the MOVN"},
    {0x3B404C, 0x3B4050, kit::TwinKind::compare, "the loop counter s0 starts at 0 (0x3B3FD4) and only rises by 1 up to 8"},
};
}  // namespace tu_003b4000_pages_layout
