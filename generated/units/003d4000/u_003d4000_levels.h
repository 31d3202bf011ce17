#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D4000: angle steps, the level pair from an object's place and the
// numbering of objects 1-8 of a block (0x3D4ED8-0x3D52AF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_LEVELS(X) \
  X(0x3D4ED8, 0x3D4F18)             \
  X(0x3D4F18, 0x3D4F58)             \
  X(0x3D4F58, 0x3D5190)             \
  X(0x3D5190, 0x3D5238)             \
  X(0x3D5238, 0x3D52B0)
// All five are reached only through function pointers in the game's data.

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kLevelsPlacedLayout[] = {
    {0x3D4ED8, "y step: the fold's call at 0x3D4EF8 (f12 = f0 in its slot), JR at 0x3D4F0C (sp in its slot); "
               "0x3D4F14 unused"},
    {0x3D4F18, "x step: the fold's call at 0x3D4F38 (f12 = f0 in its slot), JR at 0x3D4F4C (sp in its slot); "
               "0x3D4F54 unused"},
    {0x3D4F58, "levels: a0 = sp in the slot of the copy's call at 0x3D4F88; the calls at 0x3D4F9C, 0x3D4FAC, "
               "0x3D4FBC, 0x3D4FCC, 0x3D4FE4, 0x3D4FF0, 0x3D4FFC with their last argument in the slot; first "
               "fade BC1F at 0x3D503C (0x3D5040 nop), B at 0x3D5048 (0x3D504C nop), BC1F at 0x3D5054 "
               "(0x3D5058 nop); second fade BC1F at 0x3D507C (0x3D5080 nop), B at 0x3D5088 (0x3D508C nop), "
               "BC1F at 0x3D509C (0x3D50A0 nop); spread clamp BC1F at 0x3D50D8 (0x3D50DC nop); side BC1F at "
               "0x3D5104 (0x3D5108 nop), B at 0x3D5120 (2 - g in its slot); 0x3D515C-0x3D516C nop; the "
               "levels' call at 0x3D5170 (a0's mask in its slot); JR at 0x3D5188 (sp in its slot)"},
    {0x3D5190, "facing: the calls at 0x3D51B4, 0x3D51C4, 0x3D51CC, 0x3D51DC, 0x3D51EC, 0x3D51F8 (f12 in its "
               "slot), 0x3D5214 (f12 = f0 in its slot), each with its last argument in the slot; JR at "
               "0x3D5230 (sp in its slot)"},
    {0x3D5238, "numbering: 0x3D5284 nop before the loop; BNE back at 0x3D52A0 (the next offset in its slot), "
               "JR at 0x3D52A8 (sp in its slot)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kLevelsTwinMarks[] = {
    {0x3D529C, 0x3D52A0, kit::TwinKind::compare, "the counter t2 counts up by one from 0 to 8"},
};
