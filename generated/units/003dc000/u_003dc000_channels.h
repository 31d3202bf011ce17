#pragma once
// Unit 0x3DC000: the pose update of joints 39-53 and 64-78 from the two
// extra pose channels (0x3DE0D8-0x3DE427): channel 2's angle triples
// through 0x3DD788, channel 1's through the four conversions the game's
// jump table picks, each blended into its joint.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_CHANNELS(X) X(0x3DE0D8, 0x3DE428)
// Included by u_003dc000.cpp inside the unit.

namespace channels {
inline constexpr u32 kPaused = 0x3A9698;                         // unit 0x3A8000
inline constexpr u32 kExchange = 0x365718, kChannelFrame = 0x364390;  // unit 0x364000
inline constexpr u32 kRotationFloats = 0x349D70;                  // unit 0x348000
inline constexpr u32 kRotation = 0x3DD788, kBlendOrtho = 0x3DD8E8;
}  // namespace channels

// Reconstructed, not read: the entries, the calls and the charges by path
// are given; the instruction choice and order are laid out here (nop where
// the layout leaves a word free), and every charge follows. Conversions 2
// and 1 branch into conversion 4's tail (0x3DE3D4, 0x3DE3C8); conversion
// 3 has its own blend and joins the loop step at 0x3DE3F4 with the s0
// increment in its branch's slot.
[[maybe_unused]] inline constexpr kit::PlacedLayout kChannelsPlacedLayout[] = {
    {0x3DE0D8, "reconstructed: pose update of joints 39-53 and 64-78"},
    {0x3DE0D8, "prologue: BNE at 0x3DE0FC and 0x3DE108, 0x3A9698 at 0x3DE110, its test at 0x3DE118, 0x365718 at "
               "0x3DE120, 0x364390 at 0x3DE12C and 0x3DE1BC; the pointer tests BEQ at 0x3DE140/0x3DE1D0, "
               "0x3DE150/0x3DE1E0, BNE at 0x3DE15C/0x3DE1EC; s5 = 6 in the second global test's slot"},
    {0x3DE178, "first loop: BEQ at 0x3DE180, 0x3DD788 at 0x3DE18C, t2 and 0x3DD8E8 at 0x3DE1A0, the step BNE "
               "at 0x3DE1B0 (j += 1 in its slot)"},
    {0x3DE200, "second loop: the switch BEQ at 0x3DE20C (6k in a3 before it), JR at 0x3DE220 (P + 6k in t3 in "
               "its slot); conversion 1 B 0x3DE3C8 at 0x3DE298; conversion 2 0x3DD788 at 0x3DE2AC, B 0x3DE3D4 at "
               "0x3DE2B4; conversion 3 0x349D70 at 0x3DE328, 0x3DD8E8 at 0x3DE344, B 0x3DE3F4 at 0x3DE34C; "
               "conversion 4 0x349D70 at 0x3DE3CC, t1 and 0x3DD8E8 at 0x3DE3E8; t1 read from the object, not through s4, "
               "which only channel 2's set-up makes"},
    {0x3DE3F0, "continue: s0, the test BNE at 0x3DE3F8 (j += 1 in its slot); the epilogue 0x3DE400, JR at "
               "0x3DE41C; 0x3DE424 unused"},
};
