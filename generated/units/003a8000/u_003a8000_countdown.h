#pragma once
// Unit 0x3A8000: the two count-down callbacks, the getter, the four yes/no
// queries and the reset of the second two-player sequence's globals. Three
// stretches, around the byte-table reader and the routine that answers 0.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_COUNTDOWN_FIRST(X) X(0x3AA410, 0x3AA460)
#define ROUTINES_003A8000_COUNTDOWN_QUERIES(X) \
  X(0x3AA478, 0x3AA480)                        \
  X(0x3AA480, 0x3AA4B8)                        \
  X(0x3AA4B8, 0x3AA510)                        \
  X(0x3AA510, 0x3AA558)                        \
  X(0x3AA558, 0x3AA5A0)                        \
  X(0x3AA5A0, 0x3AA5E8)
#define ROUTINES_003A8000_COUNTDOWN_RESET(X) X(0x3AA5F0, 0x3AA640)

namespace tu_003a8000_countdown_layout {
// Reconstructed, not read: the entries, the frames, the calls and the steps
// in their order are stated; the words between them are placed, and every
// charge follows from them. The entries after each start are the return
// points of its calls (call site + 8).
[[maybe_unused]] inline constexpr kit::PlacedLayout kCountdownPlacedLayout[] = {
    {0x3AA410, "reconstructed: the callbacks 0x3AA410 and 0x3AA4B8, the getter 0x3AA478, the queries 0x3AA480, "
               "0x3AA510, 0x3AA558, 0x3AA5A0 and the reset 0x3AA5F0"},
    {0x3AA410, "frame 0x20 (s0 at 0, ra at 0x10): ADDIU sp, SD s0, SD ra, s0 = a0, v0 = 1 (5), the JAL of "
               "0x3AA5E8 at 0x3AA424 with SH v0 at gp-0x6E78 in its slot (2); 0x3AA42C BNE v0 to 0x3AA450 with "
               "LW +0x1C in its slot (2), ADDIU -1, SW (2), BGTZ to 0x3AA450 with a NOP in its slot (2), the JAL "
               "of 0x3465C8 at 0x3AA444 with a0 = s0 in its slot (2); 0x3AA44C SH zero at gp-0x6E78 (1); "
               "0x3AA450 LD ra, LD s0, JR ra with the pop in its slot (4)"},
    {0x3AA478, "JR ra / LW v0 gp-0x63B4 (2)"},
    {0x3AA480, "frame 0x20 as 0x3AA410's (3), the JAL of 0x3ABCD0 at 0x3AA48C with s0 = 0 in its slot (2); "
               "0x3AA494 BEQ v0 to 0x3AA4A4 with a NOP in its slot (2), LH gp-0x6E82, SLTU s0 (2); 0x3AA4A4 "
               "v0 = s0, LD ra, LD s0, JR ra with the pop in its slot (5)"},
    {0x3AA4B8, "frame 0x20: the head as 0x3AA410's with gp-0x6E82, the JAL of 0x3AA5E8 at 0x3AA4CC (7); "
               "0x3AA4D4 BNE v0 to 0x3AA500 with LW +0x1C in its slot (2), ADDIU -1, SW (2), BGEZ to 0x3AA500 "
               "with a0 = s0 in its slot (2), SH zero at gp-0x6E82, LD ra, LD s0, J 0x3465C8 with the pop in "
               "its slot (5); 0x3AA500 LD ra, LD s0, JR ra with the pop in its slot (4)"},
    {0x3AA510, "kind 13: frame 0x20 (3), the JAL of 0x3ABCD0 at 0x3AA51C with s0 = 0 in its slot (2); 0x3AA524 "
               "BEQ v0 to 0x3AA544 with LH gp-0x6E88 in its slot (2), LUI/ADDIU 0x51B678, ADDU, LB, XORI 13, "
               "SLTIU s0 (6); 0x3AA544 v0 = s0, LD ra, LD s0, JR ra with the pop in its slot (5); likewise "
               "0x3AA558 (kind 9: JAL at 0x3AA564, 0x3AA56C, 0x3AA58C) and 0x3AA5A0 (kind 17: JAL at 0x3AA5AC, "
               "0x3AA5B4, 0x3AA5D4)"},
    {0x3AA5F0, "frame 0x10 (ra at 0): ADDIU sp, SD ra, SW zero gp-0x7210 and gp-0x720C, v0 = 1 and SH "
               "gp-0x7434, SH zero gp-0x63B8, -0x63B6, -0x639A, -0x63A8, -0x6E84, -0x6E82, -0x6E78 (13), the "
               "JAL of 0x3ABDC8 at 0x3AA624 with SW zero gp-0x63B4 in its slot (2); the JAL of 0x3A87E8 at "
               "0x3AA62C with a NOP in its slot (2); 0x3AA634 LD ra, J 0x39A140 with the pop in its slot (3)"},
};
}  // namespace tu_003a8000_countdown_layout
