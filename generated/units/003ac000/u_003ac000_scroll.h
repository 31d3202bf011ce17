#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the twelve-state sequence 0x3AC018 (waits with captions,
// then a pool of 64 records scrolled up the screen from the game's script).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_SCROLL(X) X(0x3AC018, 0x3AC558)

namespace tu_003ac000_scroll_layout {
// Reconstructed, not read: the entries, loop heads, frame, calls and stores
// are stated; the words between them are placed, and every charge follows
// from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScrollPlacedLayout[] = {
    {0x3AC018, "reconstructed: the twelve-state sequence with its seven waiting handlers, the scroll start, "
               "the scroll step, the run-out and the hold"},
    {0x3AC018, "dispatch: frame 0x50 with s1, s0, ra, s3, s2 saved among LUI/ORI s1 and s0 = 170, LW state, "
               "SLTIU 12, BEQ at 0x3AC044 to the exit with LUI s3 0x52 in its slot (13); SLL, LUI at, ADDU, LW, "
               "JR v0 at 0x3AC05C, NOP (6)"},
    {0x3AC064, "first wait: a0 = 171, a1, a2, JAL 0x3A67D0 with a3 in its slot (5); B 0x3AC180 with v0 = 2 in "
               "its slot (2)"},
    {0x3AC080, "each waiting handler: JAL caption, NOP, JAL 0x3AA5E8, NOP (2 + 2); BNE v0 to the exit, NOP (2); "
               "LW, ADDIU -1, BGEZ to the exit with SW in its slot (4); then B 0x3AC180 with the state in its "
               "slot (2), or (0x3AC0D8, 0x3AC1B4) ADDIU state, SW s0, SW state, a0 = 171/172, a1-a3, five LD, "
               "J 0x3A6770 with ADDIU sp in its slot (14), or (0x3AC138) a0-a2 and JAL 0x3A67D0 with a3 in its "
               "slot (5) and B 0x3AC180 (2), or (0x3AC214) ADDIU 8, B to the exit with SW in its slot (3)"},
    {0x3AC180, "reload-and-advance after the state-6 handler's ADDIU v0 = 6 (1): SW s0, B to the exit with SW "
               "state in its slot (3)"},
    {0x3AC220, "scroll start: ADDIU 9, SW, SW, JAL 0x3ABE40 with LW a0 in its slot (5); BEQ at 0x3AC234 with "
               "s0 = v0 in its slot (2); index step LW/ADDIU/SLTI 64/MOVZ/SW, LW a0, LUI/ORI 0x1E000, SW, LH, "
               "SW, LW, SW (13), NOPs 0x3AC270-0x3AC278, JAL 0x3ABF70 at 0x3AC27C, NOP (5); SW, LW, ADDIU, "
               "SW (4)"},
    {0x3AC294, "each loop: s2 = 0, LUI/ORI s0, NOPs to the head (5 at 0x3AC294 and 0x3AC4BC, 4 at 0x3AC410); a "
               "record LW, BEQ with a1 = 10 in its slot (3); LW t0, a0 = s3 - 0x2368, LW a3, SRA t0, LW t1, LW "
               "t2, JAL 0x3C6C60 with a2 = 4 in its slot (8); JAL 0x3AA5E8, NOP (2); BNE, NOP (2); LW, ADDIU "
               "-384, SLTI -32, BEQ with SW in its slot (5); SW zero (1); ADDIU, SLTI 64, BNE with ADDIU s0 20 "
               "in its slot (4); the hold's loop has no gate and lowers nothing"},
    {0x3AC30C, "scroll tail: JAL 0x3AA5E8, NOP (2); BNE with LW a0 in its slot (2); LH, BGEZ with LW counter "
               "in its slot (3); SW zero, ADDIU 10, B exit, SW (4); ADDIU 384, SLTI 8192, BNE with SW in its "
               "slot (4); SW zero, JAL 0x3ABE40 with LW a0 (3); BEQ with s0 = v0 (2); LUI/ORI, SW, LW a0, LH "
               "kind, BEQ with v1 = 1 (7); BEQ kind 1, NOP (2); B exit, NOP (2)"},
    {0x3AC388, "kind 0: LH, SW, LW, SW, NOP, JAL 0x3ABF70, NOP (7); B 0x3AC400 with SW in its slot (2). kind 1: "
               "JAL 0x3BFEB0, NOP (2); BLEZ with LW a0 in its slot (2); ADDIU, SW (2); LH, SW, LW, SW, two NOPs, "
               "JAL 0x3ABF70, NOP (8); SW, LW, ADDIU, JAL 0x3BFEB0 with SW in its slot (5); BNE, NOP (2); "
               "0x3AC400 LW, ADDIU 12, B exit with SW in its slot (4)"},
    {0x3AC484, "run-out tail: JAL 0x3AA5E8, NOP (2); BNE with LW in its slot (2); ADDIU 384, ORI 0xD000, SLT, "
               "BNE with SW in its slot (5); SW zero, ADDIU 11, B exit with SW (4); 0x3AC4B8 filler"},
    {0x3AC50C, "hold tail: JAL 0x3AA5E8, NOP (2); BNE with LW in its slot (2); ADDIU 1, SLTI 210, BNE with SW in "
               "its slot (4); ADDIU 1, B exit with SH gp-0x6E56 in its slot (3); 0x3AC538 filler"},
    {0x3AC53C, "common exit: five LD, JR ra with ADDIU sp in its slot (7)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kScrollTwinMarks[] = {
    {0x3AC300, 0x3AC304, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 64"},
    {0x3AC478, 0x3AC47C, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 64"},
    {0x3AC500, 0x3AC504, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 64"},
    {0x3AC388, 0x3AC38C, kit::TwinKind::load, "the script halfword found not negative at 0x3AC31C; 0x3ABE40 between writes only a pool record's +0"},
};
}  // namespace tu_003ac000_scroll_layout
