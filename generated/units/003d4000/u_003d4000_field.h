#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D4000: the field sources and the chaotic signal records
// (0x3D4000-0x3D43A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_FIELD(X) \
  X(0x3D4000, 0x3D4178)            \
  X(0x3D4178, 0x3D42A8)            \
  X(0x3D42A8, 0x3D42F8)            \
  X(0x3D42F8, 0x3D43A8)
// 0x3D4000 is the rest of the routine 0x3D3FF8 of unit 0x3D0000, which opens
// the 0x60-byte frame, saves s2 at sp+0x30 and falls in here: entry 1 is
// reached by that fall-through, never by a call. Source records are 0x30
// bytes, signal records 0x1060 bytes with a ring of 1024 floats at +0x5C.
// Included by u_003d4000.cpp inside the unit.

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFieldPlacedLayout[] = {
    {0x3D4000, "source vector: the clear's call at 0x3D4024 (a2 = 0x10 in its slot); BLEZ at 0x3D403C "
               "(0x3D4040 nop), the distance 0x3D4044-0x3D406C, BC1F at 0x3D4074 (a0 = sp in its slot); "
               "0x3D4084 nop, the difference's call at 0x3D4088 (0x3D408C nop); BC1F at 0x3D40A0 (a0 = sp in "
               "its slot) and 0x3D40B0 (0x3D40B4 nop), 0x3D40C4 nop, a1 = sp at 0x3D40C8, the normalising "
               "call at 0x3D40CC (0x3D40D0 nop); the distance and the exponent 0x3D40D4-0x3D4124, "
               "0x3D4128-0x3D4130 nop, the power call at 0x3D4134 (0x3D4138 nop); the scaling call at "
               "0x3D414C (the second MUL.S in its slot); the copy and restores 0x3D4154, JR at 0x3D4170"},
    {0x3D4178, "signal sample: BLTZ at 0x3D41A8 (the counter's store in its slot), BEQ at 0x3D41B8 (s2 in its "
               "slot), 0x3D41C4 nop, the loop's call at 0x3D41C8 (s0 + 1 in its slot), BNE back at 0x3D41D8 "
               "(0x3D41DC nop), B at 0x3D41E0 (0x3D41E4 nop); the divide guard at 0x3D41EC (DIV in its slot, "
               "BREAK at 0x3D41F4), BNE at 0x3D4200 (s3 in its slot), the call at 0x3D4214 (0x3D4218 nop), B "
               "at 0x3D421C (the store of +0x54 in its slot), the extrapolation 0x3D4224-0x3D424C; the ring "
               "store 0x3D4250, BNE at 0x3D4264 (the index store in its slot), JR at 0x3D4288; "
               "0x3D4290-0x3D42A4 unused"},
    {0x3D42A8, "ageing: BC1F at 0x3D42C8 (the level's store in its slot), BNE at 0x3D42E0 (0x3D42E4 nop), JR "
               "at 0x3D42F0 (0x3D42F4 nop)"},
    {0x3D42F8, "Lorenz step: 31 words, JR at 0x3D4374 with the store of y in its slot; 0x3D437C-0x3D43A4 "
               "unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kFieldTwinMarks[] = {
    {0x3D41D4, 0x3D41D8, kit::TwinKind::compare, "the counter s0 counts up by one from 1 while below the rate, which "
                                                 "is above 0 here (BLTZ, BEQ at 0x3D41A8, 0x3D41B8) and which the "
                                                 "loop's callee 0x3D42F8 does not write (it stores +0x48-+0x50 only)"},
    {0x3D41EC, 0x3D41F0, kit::TwinKind::any, "the divisor s0 = -v1 with v1 below 0 (BLTZ at 0x3D41A8) is never 0"},
};
