#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: both sides' gauges with the shake, and the mode flag
// (0x3C2F40-0x3C314F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_SHAKE(X) \
  X(0x3C2F40, 0x3C3120)            \
  X(0x3C3120, 0x3C3150)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kShakePlacedLayout[] = {
    {0x3C2F40, "frame and the six SD, s1 = the counter records' upper half before the JAL 0x3C0098 at 0x3C2F64, "
               "its lower half in the slot (11); SLL 4 and the JAL 0x3C1F08 at 0x3C2F70 with the depth's SW in "
               "its slot (3); s2 = side record 0, s5 = 0xB8A0, k = 0 (4) into the loop head 0x3C2F88; the timer's "
               "LW, front = 0 and back = 15 in 3 of the 5 words before the BNE at 0x3C2F9C, empty slot (7); a0 = k "
               "and the JAL 0x3D3228 at 0x3C2FA8, a1 = 0 in its slot (3); the BEQ at 0x3C2FB0 with a0 = k in its "
               "slot (2); the JAL 0x3D3228 at 0x3C2FB8, a1 = 0 in its slot (2); SLTI 16 and the BEQ at 0x3C2FC4 "
               "with 30 in its slot (3); the timer's SW (1); the JAL 0x36E158 at 0x3C2FD0 (2); the three tests "
               "(the BNE at 0x3C2FDC, 0x3C2FE8, 0x3C2FF4, empty slots: 3 each); the JAL 0x3A9698 at 0x3C2FFC (2); "
               "the BNE at 0x3C3004 to the clearing store with the timer's LW in its slot (2); the BEQ at 0x3C300C on the "
               "timer with the step down in its slot (2); its SW, front by SRL 31, ADDU, SRA 1 and the J at "
               "0x3C3024 to the draw with back by SUBU in its slot (6); 0x3C302C unused; the clearing SW at "
               "0x3C3030 into the draw (1: a cleared timer is known to be 0, so that path has no test; the stated "
               "path charges the clearing store 1 and then the timer's test 2, but the ten words from 0x3C300C to "
               "the draw at 0x3C3034, fixed by the return point 0x3C305C, hold the test, the step, the store and "
               "a sound test after it only this way, so a cleared side is charged 2 less); the side "
               "record's LH, the next counter record, a0 and a2 before the BNE at 0x3C3044 with a3 = 0 in its "
               "slot (6); "
               "a1 = 1 in 1 of the 2 words before the JAL 0x3C23F0 at 0x3C3054 (4); a0-a2 and the JAL at 0x3C3068 with a3 = 1 in its "
               "slot (5); the J at 0x3C3070 to the count test with k += 1 in its slot (2); a1 = 0 in 1 of the 2 "
               "words before the JAL at 0x3C3080 (4); a0-a2 and the JAL at 0x3C3094 with a3 = 1 in its slot (5); "
               "k += 1 (1); SLTI 2 and the BNE at 0x3C30A4 back to 0x3C2F88, the next side record in its slot "
               "(3); x, 6x by two shifts and a sum, DIV 7, MFLO, -1, DIV 60, MFLO into s0 and a0 = 0 in 12 of "
               "the 13 words before the JAL 0x3CD868 at 0x3C30E0, a1 = 1 in its slot (15); the four arguments "
               "and the seven LD before the J 0x3C6738 at 0x3C3114 with the frame's release in its slot (13); "
               "0x3C311C unused"},
    {0x3C3120, "LUI 0x1FB, LUI 0x44, the mode byte's LBU and 8 before the BNE at 0x3C3130, the SW of 0x1FAC908 "
               "in its slot (6); v0 = 1 and the JR at 0x3C313C with its SW in the slot (3); the JR at 0x3C3144 "
               "with the SW of 0 in its slot (2); 0x3C314C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kShakeTwinMarks[] = {
    {0x3C30A0, 0x3C30A4, kit::TwinKind::compare, "the side s0 counts up by one from 0 to 2"},
};
