#pragma once
// Unit 0x3E0000: the flat-colour primitives (0x3E1438-0x3E1B3F): the
// depth-tested antialiased line between two points, the rectangle, the
// four-vertex strip, the line between two corners and the triangle, each
// one GIF packet of context 2 in the current packet buffer.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_FLAT(X) \
  X(0x3E1438, 0x3E1580)           \
  X(0x3E1580, 0x3E1700)           \
  X(0x3E1700, 0x3E1888)           \
  X(0x3E1888, 0x3E19E0)           \
  X(0x3E19E0, 0x3E1B40)
// Each asks unit 0x398000 for the write pointer p, writes its packet at p in
// 64-bit words and jumps to the buffer's close routine with the end; with no
// buffer it writes nothing and returns 0.
// Included by u_003e0000.cpp inside the unit.

namespace flat {
inline constexpr u32 kGet = 0x399520;
inline constexpr u32 kClose = 0x399650;
}  // namespace flat

// Reconstructed, not read: the entries, the words each routine writes and
// its totals with and without a buffer are given; the instruction choice and
// order are laid out here (nop where the layout leaves a word free), and
// every charge follows. Each keeps ra's reload in the slot of its
// no-buffer branch, so that exit has one reload fewer of its own.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFlatPlacedLayout[] = {
    {0x3E1438, "reconstructed: point line, rectangle, strip, corner line, triangle"},
    {0x3E1438, "point line: the call at 0x3E1454 (s2 = a2 in its slot), the tag's high half at 0x3E145C, BEQ "
               "at 0x3E1460, the words and restores 0x3E1468-0x3E1560, J 0x399650 at 0x3E1564; no buffer: "
               "0x3E156C, JR at 0x3E1578"},
    {0x3E1580, "rectangle: the call at 0x3E15BC (s6 = t2 in its slot), BEQ at 0x3E15C8, J 0x399650 at "
               "0x3E16D4; no buffer: 0x3E16DC, JR at 0x3E16F8"},
    {0x3E1700, "strip: the call at 0x3E171C, BEQ at 0x3E1728, J 0x399650 at 0x3E186C; no buffer: 0x3E1874, "
               "JR at 0x3E1880"},
    {0x3E1888, "corner line: the call at 0x3E18B4, BEQ at 0x3E18C0, J 0x399650 at 0x3E19BC; no buffer: "
               "0x3E19C4, JR at 0x3E19D8"},
    {0x3E19E0, "triangle: the call at 0x3E19F4, BEQ at 0x3E1A00, J 0x399650 at 0x3E1B28; no buffer: 0x3E1B30, "
               "JR at 0x3E1B38"},
};
