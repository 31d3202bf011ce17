#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3DC000: the overlay's draw packets (0x3DECE0-0x3DF707): the drawing
// state of context 2, the packet terminator, one font glyph and the four
// icon sprites, each written straight into the current packet buffer.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_OVERLAY(X) \
  X(0x3DECE0, 0x3DED90)              \
  X(0x3DED90, 0x3DEDD8)              \
  X(0x3DEDD8, 0x3DEF98)              \
  X(0x3DEF98, 0x3DF150)              \
  X(0x3DF150, 0x3DF2F0)              \
  X(0x3DF2F0, 0x3DF500)              \
  X(0x3DF500, 0x3DF708)
// Included by u_003dc000.cpp inside the unit.

namespace overlay {
inline constexpr u32 kGet = 0x399520;
inline constexpr u32 kClose = 0x399650;
}  // namespace overlay

// Reconstructed, not read: the entries, the words written and the charges
// with and without a buffer are given; the instruction choice and order are
// laid out here (nop where the layout leaves a word free), and every charge
// follows. The XY and UV words take their low halves as 32-bit values,
// zero-extended.
[[maybe_unused]] inline constexpr kit::PlacedLayout kOverlayPlacedLayout[] = {
    {0x3DECE0, "reconstructed: state, terminator, glyph, palette icons, cell icons"},
    {0x3DECE0, "state: the call at 0x3DECE8, BEQ at 0x3DECF0, J 0x399650 at 0x3DED7C; no buffer: 0x3DED84, JR "
               "at 0x3DED88"},
    {0x3DED90, "terminator: the call at 0x3DED98, BEQ at 0x3DEDA4 (ra's reload in its slot), J at 0x3DEDC8; no "
               "buffer: JR at 0x3DEDD0"},
    {0x3DEDD8, "glyph: the call at 0x3DEDEC, BEQ on p at 0x3DEDFC (v0 = 0x20 in its slot), BEQ on the code at "
               "0x3DEE04, J at 0x3DEF7C; no glyph: 0x3DEF84, JR at 0x3DEF90"},
    {0x3DEF98, "palette icon with CLAMP_2: the call at 0x3DEFB4, BEQ at 0x3DEFBC, J at 0x3DF130; no buffer: "
               "0x3DF138, JR at 0x3DF148"},
    {0x3DF150, "palette icon: the call at 0x3DF16C, BEQ at 0x3DF178 (ra's reload in its slot), J at 0x3DF2D4; no "
               "buffer: 0x3DF2DC, JR at 0x3DF2E8"},
    {0x3DF2F0, "cell icon with CLAMP_2: the call at 0x3DF30C, BEQ at 0x3DF314, the mirror test BNE at 0x3DF33C "
               "(to 0x3DF350, four words; unmirrored B at 0x3DF348), J at 0x3DF4D4; no buffer: 0x3DF4DC, JR at "
               "0x3DF4F0; 0x3DF4F8-0x3DF4FF unused"},
    {0x3DF500, "cell icon: the call at 0x3DF51C, BEQ at 0x3DF524, the mirror test BNE at 0x3DF558 (to "
               "0x3DF56C; unmirrored B at 0x3DF564), J at 0x3DF6DC; no buffer: 0x3DF6E4, JR at 0x3DF6F8; "
               "0x3DF700-0x3DF707 unused"},
};
