#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the sequence driver 0x3ABBD0 that the main loop calls once a
// frame, the status queries around it, the start routine and the getter of
// the twelve-state routine's end flag.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_DRIVER(X) \
  X(0x3ABBD0, 0x3ABC80)             \
  X(0x3ABC80, 0x3ABCC0)             \
  X(0x3ABCC0, 0x3ABCD0)             \
  X(0x3ABCD0, 0x3ABD08)             \
  X(0x3ABD08, 0x3ABD38)             \
  X(0x3ABD38, 0x3ABD78)             \
  X(0x3ABD78, 0x3ABDA0)             \
  X(0x3ABDA0, 0x3ABDC0)             \
  X(0x3ABDC0, 0x3ABDC8)

namespace tu_003a8000_driver_layout {
// Reconstructed, not read: the entries, the frames, the calls and the steps
// are stated; the words between them are placed, and every charge follows
// from them. The driver's entries after its start are the return points of
// its three calls (call site + 8).
[[maybe_unused]] inline constexpr kit::PlacedLayout kDriverPlacedLayout[] = {
    {0x3ABBD0, "reconstructed: the driver 0x3ABBD0, the queries 0x3ABC80, 0x3ABCC0, 0x3ABCD0, 0x3ABD08, "
               "0x3ABD38, 0x3ABD78, the start 0x3ABDA0 and the getter 0x3ABDC0"},
    {0x3ABBD0, "frame 0x20 (s0 at 0, ra at 0x10): ADDIU sp, SD s0, SD ra, LH the phase, s0 = 1 (5); 0x3ABBE4 "
               "BEQ phase 1 to 0x3ABC14 with LW gp-0x6E7C in its slot, BEQ phase 0 to 0x3ABC34 with a0 = 2 in "
               "its slot, BNE phase a0 to 0x3ABC54 with a NOP, BNE next kind s0 to 0x3ABC50 with a NOP (8); "
               "LD ra, LD s0, J 0x3B90C0 with the pop in its slot (4); 0x3ABC14 the JAL of 0x3AA8A8 with a NOP "
               "(2); 0x3ABC1C BEQ v0 to 0x3ABC40 with a NOP (2), the JAL of 0x3A96B0 at 0x3ABC24 with a0 = 0 "
               "in its slot (2); 0x3ABC2C B 0x3ABC3C with s0 = 2 in its slot (2); 0x3ABC34 the JAL of 0x3AA5F0 "
               "with a NOP (2); 0x3ABC3C SH s0 at the phase (1); 0x3ABC40 LD ra, LD s0, JR ra with the pop in "
               "its slot (4); 0x3ABC50 SH the next kind at gp-0x74D0 (1); 0x3ABC54 SH zero at the phase, LD ra, "
               "LD s0, JR ra with the pop in its slot (5); 0x3ABC68-0x3ABC7C filler"},
    {0x3ABC80, "LH kind, 8, BNE to 0x3ABCB4 with LH phase in its slot, 1, BNE with LH mode in its slot, 9, BNE "
               "with a NOP (9); LH gp-0x6E84, JR ra with SLTU v0 in its slot (3); 0x3ABCB4 JR ra with v0 = 0 in "
               "its slot (2); 0x3ABCBC filler"},
    {0x3ABCC0, "LH kind, XORI 8, JR ra with SLTIU v0 in its slot (4)"},
    {0x3ABCD0, "LH kind, 8, BNE to 0x3ABCFC with a0 = 0 in its slot, LH mode, 9, BEQ to 0x3ABCF8 with v0 = 5 "
               "in its slot, BNE to 0x3ABCFC with a NOP (10); 0x3ABCF8 a0 = 1 (1); 0x3ABCFC JR ra with v0 = a0 "
               "in its slot (2); 0x3ABD04 filler"},
    {0x3ABD08, "frame 0x10 (ra at 0): ADDIU sp, SD ra, the JAL of 0x3ABCD0 at 0x3ABD10 with a NOP (4); 0x3ABD18 "
               "BEQ v0 to 0x3ABD28 with v0 = 0 in its slot, LH gp-0x6E78, SLTIU v0 (4); 0x3ABD28 LD ra, JR ra "
               "with the pop in its slot (3); 0x3ABD34 filler"},
    {0x3ABD38, "LH kind, 8, BNE to 0x3ABD6C with a0 = 0 in its slot, LH mode, 9, BEQ to 0x3ABD68 with v0 = 5 in "
               "its slot, BEQ to 0x3ABD68 with v0 = 11 in its slot, BNE to 0x3ABD6C with a NOP (12); 0x3ABD68 "
               "a0 = 1 (1); 0x3ABD6C JR ra with v0 = a0 in its slot (2); 0x3ABD74 filler"},
    {0x3ABD78, "LH kind, 8, BNE to 0x3ABD98 with a0 = 0 in its slot, LH mode, ANDI 0xFFFE, XORI 2, SLTIU a0 "
               "(8); 0x3ABD98 JR ra with v0 = a0 in its slot (2)"},
    {0x3ABDA0, "SW a0 gp-0x6E7C, SH a1 gp-0x6E88, SH a2 gp-0x6E86, v0 = 8, SH v0 gp-0x74D0, JR ra with SH zero "
               "gp-0x74CE in its slot (7); 0x3ABDBC filler"},
    {0x3ABDC0, "JR ra / LH v0 gp-0x6E56 (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kDriverTwinMarks[] = {
    {0x3ABD94, 0x3ABD98, kit::TwinKind::compare, "the mode masked with 0xFFFE, xor 2: even and never negative"},
};
}  // namespace tu_003a8000_driver_layout
