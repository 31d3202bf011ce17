#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3CC000: the screen drawing sequences (0x3CCCB8-0x3CCFF7,
// 0x3CD6E8-0x3CD7E7) and the eight-slot byte table (0x3CD678-0x3CD6E7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_SCREENS_A(X)                            \
  X(0x3CCCB8, 0x3CCEA8) /* the board screen's frame */            \
  X(0x3CCEA8, 0x3CCF40) /* one image at a marker */               \
  X(0x3CCF40, 0x3CCFF8) /* two images on one row */

#define ROUTINES_003CC000_SCREENS_B(X)                            \
  X(0x3CD678, 0x3CD6C0) /* clear the slot table */                \
  X(0x3CD6C0, 0x3CD6E8) /* set one slot */                        \
  X(0x3CD6E8, 0x3CD728) /* start a timed wait */                  \
  X(0x3CD728, 0x3CD7E8) /* the full-screen picture */

namespace tu_003cc000_screens_layout {
// Reconstructed, not read: the entries, frames, calls and stores are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScreensPlacedLayout[] = {
    {0x3CCCB8, "reconstructed: the screen sequences and the slot table"},
    {0x3CCCB8, "frame 80 (SQ s0-s3, ra) (6), s1, s0, a0 = 1, JAL 0x3CD918 at 0x3CCCDC / a1 = 1 (5); 0x3CCCE4 a0, "
               "JAL 0x3CD868 / a1 (3); 0x3CCCF0 BEQ flag to 0x3CCE8C / NOP, LUI, LB 0x43B800, BNE to 0x3CCDE4 / "
               "LUI s0 0x44, a0 = 0, JAL 0x3CD7E8 at 0x3CCD0C / LW gp-27088 (9); 0x3CCD14 JAL 0x3CD998 / a0 (2); "
               "0x3CCD1C a0, JAL 0x3CD868 / a1 = 6 (3); 0x3CCD28 ORI/DSLL/ORI/SD 0x80707070, the seven "
               "arguments, JAL 0x3CE318 at 0x3CCD50 / t2 (12); 0x3CCD58 LW, SLTI 241, BNE to 0x3CCD70 / 197, J "
               "0x3CCD80 / SW, 0x3CCD70 LW +28, BNE to 0x3CCD80 / +1, SW (10); 0x3CCD80 a0, JAL 0x3CD868 / a1 "
               "(3); 0x3CCD8C the colour 0x80808080 (4), the arguments, JAL 0x3CE398 at 0x3CCDB4 / t2 (12); "
               "0x3CCDBC the mirrored half's arguments, JAL 0x3CE398 at 0x3CCDD4 / t2 (8); 0x3CCDDC J 0x3CCDF4 "
               "/ NOP; 0x3CCDE4 JAL 0x3BBC40 / NOP, JAL 0x3BE8C0 / NOP; 0x3CCDF4 s0 = 0x43B7F8, JAL 0x3CC6C8 / "
               "a0 (3); 0x3CCE00 JAL 0x3CC3E0 / a0; 0x3CCE08 LB +8, BNE to 0x3CCE1C / a0, JAL 0x3CC190 / a0 "
               "(5); 0x3CCE1C JAL 0x3CC9E0 / a0; 0x3CCE24 LBU mode, v1 = 1, a0, BEQ to 0x3CCE40 / v1 = 6, BNE to "
               "0x3CCE50 / NOP, JAL 0x3BF4B8 / a1 (9); 0x3CCE48 JAL 0x3B6408 / NOP; 0x3CCE50 LBU, v1 = 2, BNE to "
               "0x3CCE68 / a0, JAL 0x3BE3E8 / a1 (6); 0x3CCE68 LQ ra, s3-s0, a0 = 1, a1 = 1, J 0x3CD918 / ADDIU "
               "sp (9); 0x3CCE8C LQ ra, s3-s0, JR ra / ADDIU sp (7)"},
    {0x3CCEA8, "frame 80 (SQ s0-s3, ra) (6), s0-s2, LW s3 depth, LUI/ORI/SW 0xFFF00, a0 = 1, JAL 0x3CD918 at "
               "0x3CCEE0 / a1 = 1 (10); 0x3CCEE8 a0, JAL 0x3CD868 / a1 = 0 (3); 0x3CCEF4 the palette word by "
               "SLL/LUI/ADDU/LW, a0, a1 = 0x80, a3 = x - 12, NOP, JAL 0x3CE258 at 0x3CCF14 / t0 (10); 0x3CCF1C SW "
               "depth, LQ ra, s3-s0, JR ra / ADDIU sp (8); 0x3CCF3C filler"},
    {0x3CCF40, "frame 96 (SQ s0-s4, ra) (7), s0-s3, LW s4 depth, LUI/ORI/SW 0xFFFF0, a0 = 1, JAL 0x3CD918 at "
               "0x3CCF80 / a1 = 1 (11); 0x3CCF88 a0, JAL 0x3CD868 / a1 = 0 (3); 0x3CCF94 s3 = the palette word's "
               "address, LW, a0, a1 = 0x81, a3, NOP, JAL 0x3CE258 at 0x3CCFB4 / t0 (10); 0x3CCFBC LW again, a0, "
               "a1 = 0x82, a3, JAL 0x3CE258 / t0 (6); 0x3CCFD4 SW depth, LQ ra, s4-s0, JR ra / ADDIU sp (9)"},
    {0x3CD678, "LUI/ADDIU 0x43B840, v1 = -1, i, two NOPs (6); 0x3CD690 (entry 132) SB +3, +0, +1, +2, i + 1, "
               "SLTI 8, BNE back / +6 (8); JR ra / NOP (2); 0x3CD6B8-0x3CD6BC filler"},
    {0x3CD6C0, "v0 = 6, MULT, LUI/ADDIU 0x43B840, ADDU, SB +3, +0, +1, JR ra / SB +2 (10)"},
    {0x3CD6E8, "frame 16 (SD ra) (2), JAL 0x3CF608 / a0 = 4, JAL 0x3637D0 / NOP, JAL 0x3639E0 / NOP (6); "
               "0x3CD708 a1, LUI/ORI 150000, JAL 0x3CF160 at 0x3CD714 / a0 = 6 (5); 0x3CD71C LD ra, J 0x3638F0 / "
               "ADDIU sp (3)"},
    {0x3CD728, "frame 16 (SD ra) (2), a0 = 1, JAL 0x3CD918 at 0x3CD734 / a1 = 0 (3); 0x3CD73C a0, JAL 0x3CD868 / "
               "a1 = 1 (3); 0x3CD748 ORI/DSLL/ORI/SD 0x80404040, a0-a3, JAL 0x3CE258 at 0x3CD768 / t0 (10); "
               "0x3CD770 LD ra, a0 = 1, a1 = 1, J 0x3CD918 / ADDIU sp (5); 0x3CD784-0x3CD7E4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kScreensTwinMarks[] = {
    {0x3CD6A4, 0x3CD6A8, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 8"},
    {0x3CCE24, 0x3CCE28, kit::TwinKind::load, "the mode byte is only compared with 1 and 6"},
    {0x3CCE50, 0x3CCE54, kit::TwinKind::load, "the mode byte is only compared with 2"},
};
}  // namespace tu_003cc000_screens_layout
