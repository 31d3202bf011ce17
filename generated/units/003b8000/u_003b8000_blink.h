#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the slot check and the blinking side texts
// (0x3BB938-0x3BBC07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_BLINK(X) \
  X(0x3BB938, 0x3BB9C0)            \
  X(0x3BB9C0, 0x3BBC08)

namespace tu_003b8000_blink_layout {
// The entries and the block charges are stated; the words inside the blocks
// are placed. In 0x3BB9C0 the branches to the loop's end carry v0 = 0xB8A0
// in their slots (BEQL where the fall-through still needs v0), yet the loop's
// end steps the side record by 0xB8A0 itself: the return of the text call and
// a negative counter (the load of gp-0x7210 in its slot) reach it with
// another v0, charged the loop end's [5] as every other path. The word after
// the return at 0x3BBC04 is unused.
[[maybe_unused]] inline constexpr kit::PlacedLayout kBlinkPlacedLayout[] = {
    {0x3BB938, "saves to the JAL 0x3977B8 at 0x3BB948 with s1 = 0 in its slot (6); BNE to the end with v0 = "
               "s1 in its slot and the JAL 0x3B0818 at 0x3BB958 (2 + 2, a NOP in the call's slot); BNE to the "
               "loop with s0 = 0 in its slot, JAL 0x3B00F0 with a0 = 2 at 0x3BB968 (2 + 2); the same with "
               "a0 = 3 at 0x3BB978 (2 + 2); BEQ to 0x3BB9A8 with s0 = 0 in its slot falling into the loop "
               "(2); the loop head 0x3BB988: SLTI, BEQ with v0 = s1 in its slot (3), JAL 0x3B00F0 at "
               "0x3BB994 (2), BEQ back with s0 += 1 in its slot (2), s1 = 1 0x3BB9A4 (1); v0 = s1 0x3BB9A8 "
               "(1); the end 0x3BB9AC (5)"},
    {0x3BB9C0, "saves and s6 to the JAL 0x3BB938 at 0x3BB9F0 (14); BEQ with LD ra in its slot (2); the "
               "hand-over to the J 0x3BB900 at 0x3BBA28 (12); JAL 0x3B6220 at 0x3BBA30 (2, a NOP in its slot); "
               "0x3BBA38 (2); JAL 0x3B0340 at 0x3BBA40 (2, a NOP); 0x3BBA48, 0x3BBA50, 0x3BBA58 (2 each); "
               "0x3BBA60 to the JAL 0x3A9698 at 0x3BBA6C (3 + 2, a NOP); 0x3BBA74 (2); JAL 0x3977B8 at "
               "0x3BBA7C (2, a NOP); BEQ with v1 = 0x31 in its slot (2), answer non-zero 0x3BBA8C-0x3BBA9C "
               "(5), answer 0 0x3BBAA0-0x3BBAB0 (5, s3 and s5 set there too), both 0x3BBAB4 (3): [2] and [8] "
               "on either path; the loop head 0x3BBAC0 (6); JAL 0x3B01B0 at 0x3BBAD8 (2); 0x3BBAE0 (2); the "
               "counter 0x3BBAE8 (5, s4 set there), 0x3BBAFC (2), 0x3BBB04 (3), JAL 0x3A9698 at 0x3BBB10 (2, "
               "a NOP), 0x3BBB18 (2), the decrement 0x3BBB20 (4, the counter reloaded and the LH of a1 last, "
               "as in the slots of the three branches to 0x3BBB30); JAL 0x3AFFB8 at 0x3BBB34 (3); JAL "
               "0x3977C0 at 0x3BBB40 (3); JAL 0x3977B8 at 0x3BBB50 (4, MOVZ in its slot); 0x3BBB58 (2); "
               "0x3BBB60 (3, BEQL); 0x3BBB6C (4, BEQL), 0x3BBB7C (4); the text to the JAL 0x3C6C60 at "
               "0x3BBBB8 (13); the loop end at its return point 0x3BBBC0 (5); end A 0x3BBBD4 (1), end "
               "B 0x3BBBD8 (1), end C 0x3BBBDC (10); 0x3BBC04 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kBlinkTwinMarks[] = {
    {0x3BBBC8, 0x3BBBCC, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 2"},
    {0x3BB988, 0x3BB98C, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3BBACC, 0x3BBAD0, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3BBB20, 0x3BBB24, kit::TwinKind::load, "the value is only decremented and stored back as a halfword; v1 is set again before its next use"},
};
}  // namespace tu_003b8000_blink_layout
