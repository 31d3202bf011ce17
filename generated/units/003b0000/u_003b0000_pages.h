#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the settings pages (0x3B2670-0x3B2B2F and
// 0x3B3F88-0x3B3FFF): the list page with its split frame counts, the
// three-page screen and the head of the nine-line column, which goes on in
// unit 0x3B4000. Two stretches, a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_PAGES_SCREEN(X) \
  X(0x3B2670, 0x3B2978)                   \
  X(0x3B2978, 0x3B2B30)
#define ROUTINES_003B0000_PAGES_COLUMN(X) X(0x3B3F88, 0x3B4000)

namespace tu_003b0000_pages_layout {
// Reconstructed, not read: the entries, the calls with their arguments, the
// page walk and the column's loop head and test are stated; the words
// between them are placed, and every other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPagesPlacedLayout[] = {
    {0x3B2670, "reconstructed: the list page, the three-page screen and the head of the nine-line column"},
    {0x3B2670, "frame 0x130 laid out as the list screens: a NOP at 0x3B2738 before the JAL of 0x3B18E0; "
               "0x3B27CC-0x3B27D4 three NOPs before the loop head 0x3B27D8, the JAL of 0x3B15F8; "
               "0x3B280C-0x3B281C five NOPs before the class; the split of the count by 0x3B6388; "
               "0x3B28D0-0x3B28D4 two NOPs before the row box's JAL; the loop test at 0x3B2938; 0x3B2940 the "
               "epilogue; 0x3B2974 filler"},
    {0x3B2978, "frame 0x30 (s0, s1, ra): the move of P and its wraps, 0x3B29E8-0x3B29F0 three NOPs before the "
               "JAL of 0x3B18E0; the page's table word and JR (0x3B2A18); 0x3B2A20-0x3B2A28 filler; the six "
               "page bodies at 0x3B2A2C, 0x3B2A3C, 0x3B2A4C, 0x3B2A60, 0x3B2A70 and 0x3B2A84, each ending at the "
               "join 0x3B2A8C; the title, 0x3B1468's test and the two frame calls with 0x3B2B04-0x3B2B08 two "
               "NOPs before the second; 0x3B2B28 J 0x3B18F8 with the frame's pop in its slot"},
    {0x3B3F88, "frame 0xA0 (s0-s7, fp, ra at 0 .. 0x90): the constants and the JAL of 0x3BFEB0; the loop head "
               "0x3B3FD8 (the line, its kind and the skip test) and the line's text with J 0x3B4000 at "
               "0x3B3FF8 into the next unit, which holds the test and the back jump"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPagesTwinMarks[] = {
    {0x3B26FC, 0x3B2700, kit::TwinKind::load, "the halfword plus the step is stored back by SH, and v0 is loaded again by LH just after"},
    {0x3B2934, 0x3B2938, kit::TwinKind::compare, "s4 counts up by one from 1; s7 is 0..6, the count when below 7 (SLTIU) else 6, loaded before the loop"},
    {0x3B29FC, 0x3B2A00, kit::TwinKind::load, "P was just brought into 0..5 (6 and up to 0, below 0 to 4), and 0x3B18E0 writes only a request byte"},
    {0x3B2A00, 0x3B2A04, kit::TwinKind::compare, "P was just brought into 0..5 (6 and up to 0, below 0 to 4), and 0x3B18E0 writes only a request byte"},
    {0x3B2A04, 0x3B2A08, kit::TwinKind::branch, "P was just brought into 0..5 (6 and up to 0, below 0 to 4), and 0x3B18E0 writes only a request byte"},
    {0x3B26BC, 0x3B26C0, kit::TwinKind::compare, "never negative: s1 an unsigned halfword just before"},
    {0x3B26EC, 0x3B26F0, kit::TwinKind::shift, "never negative: v0 masked with 0x4000 just before"},
    {0x3B26F4, 0x3B26F8, kit::TwinKind::shift, "never negative: v1 masked with 0x1000 just before"},
    {0x3B2994, 0x3B2998, kit::TwinKind::shift, "never negative: v0 masked with 0x2000 just before"},
    {0x3B299C, 0x3B29A0, kit::TwinKind::shift, "never negative: v1 masked with 0x8000 just before"},
};
}  // namespace tu_003b0000_pages_layout
