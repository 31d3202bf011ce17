#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the two quad templates shifted on the stack and drawn
// through 0x3BB680 (0x3BDF80-0x3BE117).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_TEMPLATES(X) \
  X(0x3BDF80, 0x3BE038)                \
  X(0x3BE038, 0x3BE118)

[[maybe_unused]] inline constexpr kit::PlacedLayout kTemplatesPlacedLayout[] = {
    {0x3BDF80, "template 0x440148 by 0x26 or 0x166 pixels: 7 words into the copy loop 0x3BDF9C (four LD, four "
               "SD, both pointer steps and one word with no work of its own before the BNE at 0x3BDFC8, 13 a "
               "pass); the last doubleword, the shifts and the stores to the JAL at 0x3BE024 with a2 = 0 in "
               "its slot (23); the return block to the JR at 0x3BE030 (3)"},
    {0x3BE038, "template 0x440028 by X and Y: 9 words into the copy loop 0x3BE05C (as above, BNE at 0x3BE088); "
               "the last doubleword, the four Y and the four X to the JAL at 0x3BE100 with a2 = 0 in its slot "
               "(30); the return block to the JR at 0x3BE10C (3); 0x3BE114 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTemplatesTwinMarks[] = {
    {0x3BDFE8, 0x3BDFEC, kit::TwinKind::load, "the halfword gets the offset added and is stored back at its own width"},
    {0x3BDFEC, 0x3BDFF0, kit::TwinKind::load, "the halfword gets the offset added and is stored back at its own width"},
    {0x3BE09C, 0x3BE0A0, kit::TwinKind::load, "the halfword gets the offset added and is stored back at its own width"},
    {0x3BE0A4, 0x3BE0A8, kit::TwinKind::load, "the halfword gets the offset added and is stored back at its own width"},
    {0x3BE0CC, 0x3BE0D0, kit::TwinKind::load, "the halfword gets the offset added and is stored back at its own width"},
};
