#pragma once
// Unit 0x3D8000: the two float folds and the random float (0x3D8088-0x3D8157).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_FOLDS(X) \
  X(0x3D8088, 0x3D80E8)            \
  X(0x3D80E8, 0x3D8128)            \
  X(0x3D8128, 0x3D8158)
// Leaf folds of f12 by the gp-relative thresholds and amounts, and the
// generator's next value as a float in [0, 1). Included by u_003d8000.cpp
// inside the unit.

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFoldsPlacedLayout[] = {
    {0x3D8088, "two-sided fold and fold of negatives: BC1F at 0x3D8090 (MOV.S in its slot), B 0x3D80BC at "
               "0x3D809C (SUB.S in its slot), BC1F at 0x3D80AC, the ADD.S block 0x3D80B4-0x3D80B8 falling into "
               "0x3D80BC, BC1F at 0x3D80C8, JR at 0x3D80D8 (MOV.S in its slot); 0x3D80E0-0x3D80E4 unused"},
    {0x3D80E8, "two-sided fold: BC1F at 0x3D80F0, B 0x3D811C at 0x3D80FC (SUB.S in its slot), BC1F at 0x3D810C, "
               "the ADD.S block 0x3D8114-0x3D8118, JR at 0x3D811C (MOV.S in its slot); 0x3D8124 unused"},
    {0x3D8128, "random float: the call at 0x3D8130, JR at 0x3D8150 (the frame freed in its slot): twelve words"},
};
