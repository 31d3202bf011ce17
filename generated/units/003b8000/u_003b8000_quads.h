#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the two quad packet senders, the three text wrappers, the
// clamped running total and the blink counters (0x3BB4E8-0x3BB937).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_QUADS(X) \
  X(0x3BB4E8, 0x3BB680)            \
  X(0x3BB680, 0x3BB7F0)            \
  X(0x3BB7F0, 0x3BB890)            \
  X(0x3BB890, 0x3BB8B0)            \
  X(0x3BB8B0, 0x3BB8B8)            \
  X(0x3BB8B8, 0x3BB8E8)            \
  X(0x3BB8E8, 0x3BB900)            \
  X(0x3BB900, 0x3BB938)

namespace tu_003b8000_quads_layout {
// The entries and every block's charge are stated; where the words inside a
// block are not, their order is placed, and the spare words named.
[[maybe_unused]] inline constexpr kit::PlacedLayout kQuadsPlacedLayout[] = {
    {0x3BB4E8, "saves and the depth to the JAL 0x39C778 at 0x3BB508 (10); BNE with LD ra in its slot at 0x3BB510 "
               "(2); the level test with the SH in a BNEL's slot at 0x3BB524 (5); the alpha bytes and the four "
               "depths to the JAL 0x399520 at 0x3BB558 (13); the packet to the J 0x399650 at 0x3BB664 (67, the "
               "order of its loads and stores and its scratch registers t0-t2, a3 placed); the refusal's return "
               "block 0x3BB66C-0x3BB67F (5)"},
    {0x3BB680, "saves to the JAL 0x39C778 at 0x3BB694 (7); BNE with LD ra in its slot at 0x3BB69C (2); the "
               "colour, the depths to the JAL 0x399520 at 0x3BB6C4 (10); BEQ with LD ra in its slot at 0x3BB6D0 "
               "(3); the packet to the J 0x399650 at 0x3BB7D4 (65, order and scratch t0-t2 placed); one return "
               "block for both refusals 0x3BB7DC-0x3BB7EB (4); 0x3BB7EC unused"},
    {0x3BB7F0, "JALs at 0x3BB818 (12), 0x3BB838 (8), 0x3BB844 (3), 0x3BB864 (8, a1 by MOVZ); JR ra at 0x3BB888 "
               "(9)"},
    {0x3BB890, "BEQ with LUI a0 in its slot at 0x3BB890 (2); ADDIU, J 0x3C6C60 at 0x3BB89C with a NOP in its "
               "slot (3); J 0x3C6C60 at 0x3BB8A4 with the ADDIU in its slot (2); 0x3BB8AC unused"},
    {0x3BB8B8, "LW, ADDU, SW, BLEZ at 0x3BB8C4 with the lower test's SLT in its slot (5); the upper test's SLT "
               "0x3BB8CC falling into the shared BEQ at 0x3BB8D0 (1 + 2); the clamp 0x3BB8D8 (2); JR ra at "
               "0x3BB8E0 with v0 = v1 in its slot (2)"},
    {0x3BB900, "LHU, ANDI, BEQ at 0x3BB908 (4); the arguments to the J 0x3C6C60 at 0x3BB924 (7); JR ra at "
               "0x3BB92C (2); 0x3BB934 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kQuadsTwinMarks[] = {
    {0x3BB520, 0x3BB524, kit::TwinKind::compare, "never negative: v1 an unsigned halfword and v0 an unsigned halfword just before"},
};
}  // namespace tu_003b8000_quads_layout
