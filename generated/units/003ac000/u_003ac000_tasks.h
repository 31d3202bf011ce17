#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the step task bodies (0x3AC558-0x3AC9D7): the countdown,
// the fade, the hold, the slide and the call-and-expire. Each is entered with
// a0 = its task record on every run of its task.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_TASKS(X) \
  X(0x3AC558, 0x3AC5D0)            \
  X(0x3AC5D0, 0x3AC7C0)            \
  X(0x3AC7C0, 0x3AC8B0)            \
  X(0x3AC8B0, 0x3AC978)            \
  X(0x3AC978, 0x3AC9D8)

namespace tu_003ac000_tasks_layout {
// Reconstructed, not read: the entries, frames, calls and steps are stated;
// the words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTasksPlacedLayout[] = {
    {0x3AC558, "reconstructed: the countdown, the fade, the hold, the slide and the call-and-expire"},
    {0x3AC558, "countdown, frame 0x20 (s0 at 0, ra at 0x10): 5 with the JAL of 0x3AA5E8 at 0x3AC564 (s0 = a0 in "
               "its slot); from 0x3AC56C BNE at 0x3AC56C (2, +28 loaded in its slot); ADDIU, BGEZ at 0x3AC578 with "
               "the SW in its slot (3); the end a0 = s0, LD s0, LD ra, J 0x3465C8 with ADDIU sp in its slot (5); "
               "from 0x3AC594 the record by ANDI 1 and MULT 0xB8A0 (ORI), LUI/ADDIU 0x879640, the epilogue and "
               "J 0x3A6440 (11); from 0x3AC5C0 LD s0, LD ra, JR ra, ADDIU sp (4)"},
    {0x3AC5D0, "fade, frame 0x40 (s0 at 0x10, s1 at 0x20, ra at 0x30; s1 = 128.0 from the LUI in the slot of "
               "BNE at 0x3AC5E8): 8 to that test; the set-up +28 test BNE at 0x3AC5F4 with a NOP (3), the 1 and "
               "its SW (2); the mode chain from 0x3AC604 BEQ 0 (3), BEQ 1, BEQ 2, BNE 3 at 0x3AC620 (2 each, "
               "the next constant or a NOP in the slot); the cases each with LUI/MTC1 128.0, LW/MTC1/CVT.S.W n, "
               "the level and k stores, DIV.S and B 0x3AC6E8 with the rate SWC1 in its slot: mode 3 at 0x3AC628 "
               "(11), mode 0 at 0x3AC654 (12, NEG.S), mode 1 at 0x3AC684 (11), mode 2 at 0x3AC6B0 (10, the "
               "level by LWC1, NEG.S); another mode JAL 0x3465C8 at 0x3AC6D8 with a0 = s0 in its slot (2), "
               "from 0x3AC6E0 B 0x3AC788 / NOP (2); the set-up tail at 0x3AC6E8 (+24 += 1, gp-0x6398 = "
               "gp-0x69C0: 5)"},
    {0x3AC6FC, "fade every run: LWC1, CVT.W.S, MFC1 a3, LUI/ORI 0x000FFF00, SW gp-0x69C0, SH sp+0, LHU +58, "
               "ADDIU 72, MULT, LUI/ADDIU 0x43FD10, ADDU, DADDU a1 = sp, JAL 0x3BB4E8 at 0x3AC734 with a2 = 1 in "
               "its slot (16); JAL 0x3AA5E8 at 0x3AC73C / NOP (2); from 0x3AC744 BNE at 0x3AC744 with the level "
               "LWC1 in its slot (2); the rate LWC1, ADD.S, MTC1 s1, C.LT.S, BC1F at 0x3AC75C with MTC1 zero in "
               "its slot (6); MOV.S 128.0 (1); C.LT.S, BC1F at 0x3AC76C with +28 loaded in its slot (3); MOV.S 0 "
               "(1); SWC1, ADDIU, BLEZ at 0x3AC780 with the SW in its slot (4); 0x3AC788 LD s0, LD s1, LD ra, "
               "JR ra, ADDIU sp (5); from 0x3AC79C LW gp-0x6398, SW gp-0x69C0, JAL 0x3465C8 at 0x3AC7A4 with "
               "a0 = s0 in its slot (4); from 0x3AC7AC the epilogue (5)"},
    {0x3AC7C0, "hold, frame 0x30 (s0 at 0x10, ra at 0x20): 7 to BNE at 0x3AC7D4 / NOP; the mode: LH, BLTZ at "
               "0x3AC7E0 with SLTI 2 in its slot (3), BNE at 0x3AC7E8 with SLTI 4 in its slot (2), BEQ at "
               "0x3AC7F0 with the 10 in its slot (2), B 0x3AC81C with the SH in its slot (2); 0x3AC800 the 9, B "
               "0x3AC81C, SH (3); another mode JAL 0x3465C8 at 0x3AC80C with a0 = s0 in its slot (2), from "
               "0x3AC814 B 0x3AC8A0 / NOP (2); the set-up tail at 0x3AC81C (5); every run from 0x3AC830 as the "
               "fade's with the JAL of 0x3BB4E8 at 0x3AC868 (16), JAL 0x3AA5E8 at 0x3AC870 / NOP (2); from "
               "0x3AC878 BNE 0x3AC8A0 with +28 loaded in its slot (2); ADDIU, BGTZ 0x3AC8A0 at 0x3AC884 with "
               "the SW in its slot (3); DADDU a0, LW gp-0x6398, SW gp-0x69C0, JAL 0x3465C8 at 0x3AC898 / NOP "
               "(5); from 0x3AC8A0 LD s0, LD ra, JR ra, ADDIU sp (4)"},
    {0x3AC8B0, "slide, frame 0x30 (s0 at 0, s1 at 0x10, ra at 0x20): 8 to BNE at 0x3AC8C8 / NOP; the set-up "
               "from 0x3AC8D0 (s1 = 640.0 by LUI, the column's and +26's conversions, SUB.S, DIV.S, the stores, "
               "+24 += 1: 15); every run from 0x3AC90C LWC1, LW a0, CVT.W.S, LW a1, MFC1 a2, JAL 0x3CF850 at "
               "0x3AC920 / NOP (7); JAL 0x3AA5E8 at 0x3AC928 / NOP (2); from 0x3AC930 BNE 0x3AC960 / NOP (2); "
               "LW +28, BLEZ 0x3AC960 at 0x3AC93C / NOP (3); the step LWC1, LWC1, SUB.S, SWC1, LW, ADDIU, SW "
               "(7); 0x3AC960 LD s0, LD s1, LD ra, JR ra, ADDIU sp (5); 0x3AC974 filler"},
    {0x3AC978, "call-and-expire, frame 0x20 (s0 at 0, ra at 0x10): 8 with the JAL of 0x3CFAD8 at 0x3AC990 (a2 = "
               "192 in its slot); JAL 0x3AA5E8 at 0x3AC998 / NOP (2); from 0x3AC9A0 BNE 0x3AC9C8 with +28 loaded "
               "in its slot (2); ADDIU, BGTZ 0x3AC9C8 at 0x3AC9AC with the SW in its slot (3); a0 = s0, LD s0, "
               "LD ra, J 0x3465C8 with ADDIU sp in its slot (5); 0x3AC9C8 LD s0, LD ra, JR ra, ADDIU sp (4)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTasksTwinMarks[] = {
    {0x3AC5E4, 0x3AC5E8, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3AC7D0, 0x3AC7D4, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3AC8C4, 0x3AC8C8, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3AC7EC, 0x3AC7F0, kit::TwinKind::compare, "the value is not negative past BLTZ at 0x3AC7E0"},
    {0x3AC5A0, 0x3AC5A4, kit::TwinKind::muldiv, "v0 masked with 1 just before, times 0xB8A0"},
};
}  // namespace tu_003ac000_tasks_layout
