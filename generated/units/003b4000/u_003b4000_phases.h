#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the menu phase dispatcher (0x3B4B20-0x3B4D1F), run once a
// frame: the fade step, the common display calls, the state-6 check and the
// leave test, then one of eight state handlers through the game's table
// 0x51E560, and the first pending sound through 0x3B1890.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PHASES(X) X(0x3B4B20, 0x3B4D20)

namespace tu_003b4000_phases_layout {
// Reconstructed, not read: the entries, the frame, the stores, the tests and
// the calls are stated; the words between them are placed, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPhasesPlacedLayout[] = {
    {0x3B4B20, "reconstructed: the menu phase dispatcher"},
    {0x3B4B20, "frame 0x50 (s0-s3, ra at 0 .. 0x40): the frame (6), s0-s2 from gp-0x69C0, gp-0x7410, gp-0x7414 "
               "(3), the JAL of 0x3B1860 at 0x3B4B44 with s3 = gp-0x7418 in its slot (2)"},
    {0x3B4B4C, "the state, 7, the clear of gp-0x69C0, the counter, BNE 7 to 0x3B4B68 with +4 in its slot (6); "
               "-8 on the state-7 path (1); 0x3B4B68 the store (1); 0x3B4B6C filler; the JAL of 0x3CF608 at "
               "0x3B4B70 with a0 = 0 in its slot (2); 0x3B4B78 the JAL of 0x3C4868 / NOP (2); a0 = 1 and the JAL "
               "of 0x3CD868 at 0x3B4B84 with a1 = 0 in its slot (3)"},
    {0x3B4B8C, "0x80808080 by ORI, DSLL 16, ORI (3), SD gp-0x69B8, the mode byte's LUI, a1 = gp-0x6E44 (3), the "
               "JAL of 0x3BF2F8 at 0x3B4BA4 with the mode byte's low half in its slot (2)"},
    {0x3B4BAC, "the state, 6, BNE to 0x3B4BCC with the restore of gp-0x69C0 in its slot (4); the JAL of 0x3616C8 "
               "at 0x3B4BBC / NOP (2); 0x3B4BC4 BEQ 0 to 0x3B4BE0 / NOP (2); 0x3B4BCC the JAL of 0x3B1378 / NOP "
               "(2); 0x3B4BD4 BEQ 0 to 0x3B4BE0 with 7 in its slot, the store of 7 (3)"},
    {0x3B4BE0, "the state, SLTIU 8, BEQ to 0x3B4D00 with the index times 4 in its slot (4); LUI at, ADDU, LW a0 "
               "(3), JR a0 / NOP (2); 0x3B4C04 filler"},
    {0x3B4C08, "state 0: the JAL of 0x3B1980 / NOP (2); 0x3B4C10 the cursor clear, 1 and its store (3), the JAL "
               "of 0x3992C8 at 0x3B4C1C with a0 = 0 in its slot (2); 0x3B4C24 J 0x3B4D00 / NOP (2)"},
    {0x3B4C2C, "states 1, 2, 4, 5 and 6: a0 = s1 (1), a1 = s2 before the JAL (state 2 only, 1), the JAL with a1 "
               "(a2 = s3 in state 2) in its slot (2); states 1, 2, 4, 5 then J 0x3B4D00 / NOP (2) at 0x3B4C38, "
               "0x3B4C50, 0x3B4C7C, 0x3B4C90; state 1 and 4 and 5 take their a1 in the slot"},
    {0x3B4C58, "state 3: the JAL of 0x3B2E08 / NOP (2); 0x3B4C60 BEQ 0 to 0x3B4D00 with 1 in its slot, J "
               "0x3B4D00 with the store in its slot (4)"},
    {0x3B4CA4, "state 6 after 0x360F40: BNE 0 to 0x3B4D00 with 1 in its slot, the store, J 0x3B4D00 / NOP (5)"},
    {0x3B4CB8, "state 7: the counter, BGTZ to 0x3B4D00 / NOP (3); the JAL of 0x3638F0 at 0x3B4CC4 / NOP (2); "
               "0x3B4CCC s0 = 0 (1); the loop head 0x3B4CD0 is the JAL of 0x358180 with a0 = s0 in its slot (2); "
               "0x3B4CD8 s0 + 1, SLTI 4, BNE back / NOP (4); the JALs of 0x3B1488 at 0x3B4CE8 and 0x3BD240 at "
               "0x3B4CF0 with NOPs in their slots, of 0x3B90C0 at 0x3B4CF8 with a0 = 3 in its slot (6)"},
    {0x3B4D00, "the end: the restore (5), J 0x3B1890 with the pop in its slot (2); 0x3B4D1C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPhasesTwinMarks[] = {
    {0x3B4CDC, 0x3B4CE0, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
};
}  // namespace tu_003b4000_phases_layout
