#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: mode 11, its next mode and its sub-state machine
// (0x3BB308-0x3BB4E7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_MODE11(X) \
  X(0x3BB308, 0x3BB310)             \
  X(0x3BB310, 0x3BB4C0)             \
  X(0x3BB4C0, 0x3BB4D8)             \
  X(0x3BB4D8, 0x3BB4E8)

namespace tu_003b8000_mode11_layout {
// The entries and the block charges are stated; the words inside the blocks
// are placed. The sub-state machine's nine return points take its ten calls
// because sub-state 0 without next mode 13 branches to sub-state 1's call of
// 0x3A97B0; the returns of sub-states below 0 and above 3 and of a result of
// 0x3A9AB8 other than 1 and -1 branch into the common end's last words.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMode11PlacedLayout[] = {
    {0x3BB308, "JR ra with the LH in its slot (2); 0x3BB30C the slot"},
    {0x3BB310, "saves, LH of the sub-state, s0 = 1, BEQ to sub-state 1 at 0x3BB384 with SD ra in its slot at "
               "0x3BB320 (6); SLTI 2, BEQL to 0x3BB344 with v0 = S - 2 in its slot, BGEZ to sub-state 0 at "
               "0x3BB35C with LD ra in its slot at 0x3BB334 (5); S < 0: B 0x3BB4B8 with LD s0 in its slot "
               "(2); S >= 2: BEQ v0 = 0 to the JAL 0x3A9AB8 at 0x3BB3D4 with v0 = 3 in its slot, BEQ S = 3 to "
               "0x3BB454 with LD ra in its slot, B 0x3BB4B8 with LD s0 in its slot (6, of which 2 for S = 2 "
               "and 4 for S >= 3: [7] with the first 3); sub-state 0: 0x3BB35C (4, a NOP in the BNE's slot), JAL 0x3992C8 at "
               "0x3BB36C (2), 0x3BB374 (4); sub-state 1: JAL 0x3C6C60 at 0x3BB39C (8), the timer 0x3BB3A4 "
               "(5), JALs at 0x3BB3B8 and 0x3BB3C0 (2 and 2), 0x3BB3C8 (3); sub-state 2: JAL 0x3A9AB8 "
               "at 0x3BB3D4 (2, a NOP in its slot), 0x3BB3DC (3), the result 1 to the J 0x3992C8 at 0x3BB404 "
               "(9), 0x3BB40C (2), JAL 0x3992C8 at 0x3BB414 (2), 0x3BB41C (4), the SH of mode 13 with its "
               "branch 0x3BB42C (2), JAL 0x3B90C0 at 0x3BB434 (2), the J 0x374CD8 at 0x3BB44C (6); sub-state "
               "3: 0x3BB454 (4), JAL 0x3992C8 at 0x3BB464 (2), 0x3BB46C (3), the timer 0x3BB478 (4), JAL "
               "0x3A67D0 at 0x3BB498 (6), the J 0x3BDF08 at 0x3BB4A8 (4); the common end 0x3BB4B0 (1 + 1 + "
               "2)"},
    {0x3BB4C0, "ADDIU, SH, SH, JR ra with the SH of 0 in its slot (5); 0x3BB4D4 unused"},
    {0x3BB4D8, "LH, XORI, JR ra with SLTIU in its slot (4)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kMode11TwinMarks[] = {
    {0x3BB35C, 0x3BB360, kit::TwinKind::load, "the value is only compared for equality with 13"},
    {0x3BB46C, 0x3BB470, kit::TwinKind::load, "reached only when the same halfword, loaded signed at 0x3BB454, is 13"},
};
}  // namespace tu_003b8000_mode11_layout
