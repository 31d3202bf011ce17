#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the mode test and the clamped float pair (0x3D9410-0x3D9587).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_MODES(X) \
  X(0x3D9410, 0x3D9468)            \
  X(0x3D9468, 0x3D9588)

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kModesPlacedLayout[] = {
    {0x3D9410, "mode test: BNE at 0x3D9418 (ra stored in its slot), BNE at 0x3D9424 (0x3D9428 nop), the call "
               "at 0x3D942C (0x3D9430 nop), BNE at 0x3D9434 (a0 = 0x440000 in its slot), BEQ at 0x3D9440 "
               "(0x3D9444 nop), B at 0x3D9450 (the SLTIU in its slot), 0x3D9458 v0 = 1 falling into the "
               "epilogue, JR at 0x3D9460"},
    {0x3D9468, "clamped pair: BEQ mode 7 at 0x3D9484 and mode 8 at 0x3D9490, BNE at 0x3D94A0, B at 0x3D94A8; "
               "the mode 7 and 8 B at 0x3D94B0 and 0x3D94B8 (f0 set in their slots); the first call at 0x3D94C0, "
               "BNE at 0x3D94CC (0x3D94D0 nop); BC1F at 0x3D94E4 (0x3D94E8 nop); BNE at 0x3D94F8, B at "
               "0x3D9500; the second call at 0x3D950C (0x3D9510 nop), BNE at 0x3D9518 (0x3D951C nop); BC1F at "
               "0x3D952C, 0x3D9548 and 0x3D9558 (0x3D954C and 0x3D955C nop); the epilogue 0x3D9564, JR at "
               "0x3D9574; 0x3D957C-0x3D9584 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kModesTwinMarks[] = {
    {0x3D949C, 0x3D94A0, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3D9448, 0x3D944C, kit::TwinKind::load, "the mode is only tested for equality with 5 by XORI and SLTIU"},
    {0x3D947C, 0x3D9480, kit::TwinKind::load, "the mode is only compared for equality with 7 and 8"},
};
