#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the three-slot stack of a record and the step dispatch
// (0x3D8C98-0x3D8F9F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_SLOTS(X) \
  X(0x3D8C98, 0x3D8CD8)            \
  X(0x3D8CD8, 0x3D8D38)            \
  X(0x3D8D38, 0x3D8E30)            \
  X(0x3D8E30, 0x3D8FA0)
// The stack S = R+0x88: count bytes S+0..2, key bytes S+3..5, the top index
// S+6 (-1 when empty). 0x3D8D38 turns R's current item into a code 0-6, and
// 0x3D8E30 dispatches on it through the game's table at 0x521CC0 into the
// set-up chain, then copies R's item state to D. Included by u_003d8000.cpp
// inside the unit.

namespace slots {
inline constexpr u32 kStepTable = 0x521CC0;  // 7 words, the game's data
}  // namespace slots

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSlotsPlacedLayout[] = {
    {0x3D8C98, "clear: four words to the loop head 0x3D8CA8, BNE back at 0x3D8CBC, JR at 0x3D8CC8 (S+6 stored in "
               "its slot); 0x3D8CD0-0x3D8CD4 unused"},
    {0x3D8CD8, "push: the full test BEQ at 0x3D8CF4, JR at 0x3D8D1C (the top stored in its slot), the refusal's "
               "JR at 0x3D8D28; 0x3D8D30-0x3D8D34 unused"},
    {0x3D8D38, "step code: BEQ (no item) at 0x3D8D4C, B at 0x3D8D5C; the sign tests BGEZ at 0x3D8D74, then "
               "0x3D8D7C, 0x3D8D84, 0x3D8D90, 0x3D8D98, 0x3D8DA0 for a negative value; BEQ (0) at 0x3D8DA8, BLTZ "
               "at 0x3D8DB0, BEQ (key) to the count at 0x3D8DBC, 0x3D8DC4 nop, the push's a0 at 0x3D8DC8 and "
               "its call at 0x3D8DCC; the common exit 0x3D8DD4 (JR at 0x3D8DD8); the count 0x3D8DE0-0x3D8DF8 "
               "(BLEZ at 0x3D8DF4), B back to the exit at 0x3D8E04 and 0x3D8E28"},
    {0x3D8E30, "dispatch: the call at 0x3D8E4C, the bound BEQ at 0x3D8E58, JR through the table at 0x3D8E70; "
               "0x3D8E78 unused; stay: B 0x3D8F88 at 0x3D8E7C; step: J 0x3D8B20 at 0x3D8EA0; next: BNE "
               "at 0x3D8EC4, BEQ at 0x3D8ED0, B 0x3D8F88 at 0x3D8EE4; back: BGEZ at 0x3D8F10, the set-up call at "
               "0x3D8F1C; B 0x3D8F50 at 0x3D8F24 and 0x3D8F3C; the step call at 0x3D8F34, the restart call at "
               "0x3D8F48; the copy 0x3D8F50-0x3D8F84 and the epilogue 0x3D8F88, JR at 0x3D8F98"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSlotsTwinMarks[] = {
    {0x3D8F58, 0x3D8F5C, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3D8CB8, 0x3D8CBC, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 3"},
    {0x3D8D58, 0x3D8D5C, kit::TwinKind::load, "w is only tested for zero (the BEQ at 0x3D8D7C); 0x3D8CD8 takes a0 = S"},
    {0x3D8D60, 0x3D8D64, kit::TwinKind::load, "n is only compared for equality with 1 (the BNE at 0x3D8D90); 0x3D8CD8 and the key test load v1 anew"},
    {0x3D8DE0, 0x3D8DE4, kit::TwinKind::load, "the count less 1 is stored as a byte and sign-extended from its low byte by SLL/SRA 24"},
    {0x3D8E14, 0x3D8E18, kit::TwinKind::load, "the top index less 1 is only stored back as a byte"},
    {0x3D8E54, 0x3D8E58, kit::TwinKind::compare, "v0 is the code of 0x3D8D38, 0 to 6 on each of its paths (and 0x3D8CD8's 0, 1, 5 or 6)"},
    {0x3D8EAC, 0x3D8EB0, kit::TwinKind::load, "the index plus 1 is only stored back as a byte"},
    {0x3D8ECC, 0x3D8ED0, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3D8EF0, 0x3D8EF8, kit::TwinKind::load, "the index less the step is only stored as a byte (and read again by the LB at 0x3D8F0C)"},
};
