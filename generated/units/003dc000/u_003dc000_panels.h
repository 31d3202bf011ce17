#pragma once
// Unit 0x3DC000: the frame, gradient quad and framed panel packets
// (0x3DC000-0x3DC867): the rest of 0x3DBE98's four-colour quad and its
// no-buffer exit, the frame of eight 16-pixel texture tiles around a
// rectangle, and the panel that draws the frame and then a gradient fill
// reaching under it.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_PANELS(X) \
  X(0x3DC000, 0x3DC158)             \
  X(0x3DC158, 0x3DC188)             \
  X(0x3DC188, 0x3DC768)             \
  X(0x3DC768, 0x3DC870)
// Included by u_003dc000.cpp inside the unit.

namespace panels {
inline constexpr u32 kGet = 0x399520;
inline constexpr u32 kClose = 0x399650;
inline constexpr u32 kTex1 = 0x3CD918;   // TEX1_2 through the same buffer
inline constexpr u32 kQuad = 0x3DBE98;   // unit 0x3D8000, runs on into entry 1
}  // namespace panels

// Reconstructed, not read: the entries, the words written and the charges
// of each block are given; the instruction choice and order are laid out
// here (nop where the layout leaves a word free), and every charge follows.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPanelsPlacedLayout[] = {
    {0x3DC000, "reconstructed: quad words from p + 72, quad exit, textured frame, framed panel"},
    {0x3DC000, "quad words from p + 72: one block through the cursor t6, the restores, the final zero word "
               "and a0 = p + 144, J 0x399650 at 0x3DC150 (the frame freed in its slot)"},
    {0x3DC158, "quad exit: fp and s7-s0 back, JR at 0x3DC17C (the frame freed in its slot); 0x3DC184 unused"},
    {0x3DC188, "textured frame: the call of 0x3CD918 at 0x3DC1CC, the globals and the call of 0x399520 at "
               "0x3DC1EC, the test at 0x3DC1F4 with BEQ at 0x3DC1F8 (ra's reload in its slot), the words and "
               "restores 0x3DC200-0x3DC730, J 0x399650 at 0x3DC734; no buffer: 0x3DC73C, JR at 0x3DC760"},
    {0x3DC768, "framed panel: the average in s0 and the call of 0x3DC188 at 0x3DC810, the fill's arguments "
               "and the call of 0x3DBE98 at 0x3DC838, the restores and JR at 0x3DC864; 0x3DC86C unused"},
};
