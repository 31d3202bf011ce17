#pragma once
// Unit 0x3A8000: the float routines (an angle with an offset, a height and
// angle pair, a distance from a component and an angle), the follow-camera
// callback and the sequence start. Two stretches, on either side of the
// small-data accessors.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_START_ANGLES(X) \
  X(0x3A9528, 0x3A9550)                   \
  X(0x3A9550, 0x3A95D8)                   \
  X(0x3A95D8, 0x3A9678)
#define ROUTINES_003A8000_START_SEQUENCE(X) \
  X(0x3A96B8, 0x3A97B0)                     \
  X(0x3A97B0, 0x3A9898)

namespace tu_003a8000_start_layout {
// Reconstructed, not read: the entries, the frames, the calls and their
// arguments, the steps and the constants are stated; the words between them
// are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kStartPlacedLayout[] = {
    {0x3A9528, "reconstructed: the angle with an offset 0x3A9528, the height and angle 0x3A9550, the distance "
               "0x3A95D8, the follow callback 0x3A96B8 and the sequence start 0x3A97B0"},
    {0x3A9528, "ADDIU sp, SD ra, the JAL of 0x407B28 at 0x3A9530 with a NOP in its slot (4); from 0x3A9538 "
               "LWC1 gp-0x7DE0, SUB.S, LD ra, JR ra with the pop in its slot (5); 0x3A954C filler"},
    {0x3A9550, "frame 0x40 (s0 at 0, ra at 0x10, f20-f22 at 0x20-0x28): the frame (6), s0 = a0, x and z kept, "
               "CVT.W and MFC1 of x and z (7), the JAL of 0x3A0180 at 0x3A9584 with y kept in its slot (2); "
               "from 0x3A958C MTC1, CVT.S, SWC1 +4, f12, f13, the JAL of 0x3A95D8 at 0x3A95A0 with f14 in its "
               "slot (7); 0x3A95A8 f13 = d, the JAL of 0x3A9528 at 0x3A95AC with f12 = y in its slot (3); from "
               "0x3A95B4 SWC1 +0, the restore and JR ra with the pop in its slot (8); 0x3A95D4 filler"},
    {0x3A95D8, "frame 0x20 (ra at 0, f20 and f21 at 0x10 and 0x14): the frame (4), a and b kept, the two ABS.S, "
               "C.LT.S |b| < |a|, f12 = the angle, BC1F to 0x3A9638 with a NOP in its slot (8), the JAL of "
               "0x407728 at 0x3A9608 with a NOP in its slot (2); from 0x3A9610 MTC1 zero, C.EQ.S, BC1F over "
               "the load with a NOP in its slot (4), LWC1 gp-0x7DDC (1), from 0x3A9624 DIV.S a / t and B "
               "0x3A9658 with a NOP in its slot (3); 0x3A9630-0x3A9634 filler; the JAL of 0x407640 at 0x3A9638 "
               "with a NOP in its slot (2); from 0x3A9640 the same test (4) and LWC1 gp-0x7DD8 (1); from "
               "0x3A9654 DIV.S b / t (1); from 0x3A9658 ABS.S, the restore and JR ra with the pop in its slot "
               "(6); 0x3A9670-0x3A9674 filler"},
    {0x3A96B8, "no frame: LHU +0x18 and BNE to 0x3A9724 with a NOP in its slot (3); the first call's stores and "
               "JR ra with the count's SH in its slot (24); from 0x3A9724 LH +0x1A, 0x879640, BEQ to 0x3A973C "
               "with the +0x1E60 point in its slot (5), the +0x1DA0 point (1); from 0x3A973C the three sums "
               "and stores, JR ra with the last SWC1 in its slot (15); 0x3A9778-0x3A97AC filler"},
    {0x3A97B0, "frame 0x10 (ra at 0): the frame and the constant globals (12), the JAL of 0x3BFDC8 at 0x3A97E0 "
               "with a NOP in its slot (2); from 0x3A97E8 c, the LUI of 0x437CE0 and BEQ v0 to 0x3A9818 with "
               "its ADDIU in its slot (4); 24 x (c & 1) and BEQ to 0x3A9818 with the sum in its slot (6), scene "
               "13 (2); from 0x3A9818 the table, gp-0x6934, c + 1 and two NOPs, the JAL of 0x353D58 at "
               "0x3A9830 with a NOP in its slot (8); the JALs of 0x353DB0, 0x353658, 0x353E08 (NOP in each "
               "slot), 0x3533E8 (a0 = 0), 0x3C1C90, 0x3B8D60 (NOPs), 0x392E00 (a0 = 0), 0x393708 (LW "
               "gp-0x7420), 0x363FB8 (a0 = 1) and 0x345678 (NOP) at 0x3A9838-0x3A9880, 2 each; from 0x3A9888 "
               "LD ra, a0 = 1 and J 0x3A9688 with the pop in its slot (4)"},
};
}  // namespace tu_003a8000_start_layout
