#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the three-part gauge (0x3C6410-0x3C6737).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_METER(X) \
  X(0x3C6410, 0x3C64E8)            \
  X(0x3C64E8, 0x3C65D0)            \
  X(0x3C65D0, 0x3C6738)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMeterPlacedLayout[] = {
    {0x3C6410, "needle: the frame, the saves and the arguments to the JAL at 0x3C6434 with t0 in its slot (11); "
               "the angle to the JAL at 0x3C6468 with a0 = sp in its slot (13); the attribute word to the JAL "
               "at 0x3C647C with a1 in its slot (5); the quotient, the sums and the conversions to the JAL at "
               "0x3C64CC with a0 = 1 in its slot (20); the reloads to the JR at 0x3C64E0 (5)"},
    {0x3C64E8, "bar: the constants, the frame, the attribute word, the split and the arguments to the JAL at "
               "0x3C654C with a1 in its slot, two words with no work (27); the upper piece to the JAL at "
               "0x3C6574 with a0 = 1 in its slot (10); the second image to the JAL at 0x3C6580 (3); the lower "
               "piece and the reloads to the J at 0x3C65C8 with the frame's release in its slot (18)"},
    {0x3C65D0, "driver: the frame, the saves and the constants to the JAL at 0x3C6618 with a1 in its slot (20); "
               "the depth word, the table and the style index, a word with no work (8); the loop head 0x3C6640 "
               "to the BEQL at 0x3C6654 with s1 + 1 in its slot (7); the blend call, JAL at 0x3C6660 (3); the "
               "colour to the BEQ at 0x3C6688 on part 1 with the SD in its slot (10); the BEQ at 0x3C6690 on "
               "part 2, empty slot (2), then for part 0 a word with no work and the B at 0x3C669C to 0x3C66BC "
               "(3), for part 2 a word with no work at 0x3C66A4 and the B at 0x3C66A8 to 0x3C66EC (3), so "
               "that either path charges 5; 0x3C66B0-0x3C66B8 unused; part 0: the JAL at "
               "0x3C66BC (2), the BEQ at 0x3C66C4 with s1 + 1 in its slot (2), the JAL at 0x3C66CC (2), its B "
               "at 0x3C66D4 to the BNEL with the SLTI in its slot (2); part 1: the JAL at 0x3C66DC (2), its B "
               "at 0x3C66E4 with s1 + 1 in its slot (2); part 2: the JAL at 0x3C66EC (2), s1 + 1 (1); the test "
               "0x3C66F8 with the BNEL at 0x3C66FC reloading the style index in its slot (3, from the B 2); the "
               "depth word and the reloads to the JR at 0x3C6730 (13)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kMeterTwinMarks[] = {
    {0x3C6640, 0x3C6644, kit::TwinKind::muldiv,
     "never negative: the counter s1 of 0..2 times s6, the constant 12"},
    {0x3C66D8, 0x3C66DC, kit::TwinKind::compare,
     "s1 is 1 here: only the pass with s1 = 0 comes this way, stepped by one in the slot before"},
    {0x3C66F8, 0x3C66FC, kit::TwinKind::compare,
     "the counter s1 counts up by one from 1 to 3"},
};
