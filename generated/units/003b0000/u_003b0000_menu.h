#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the six-item menu (0x3B1920-0x3B1EC7): the clear of the
// four message timers with a call per slot, the fixed call sequence, the
// menu frame itself, and the title with the leave test.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_MENU(X) \
  X(0x3B1920, 0x3B1980)           \
  X(0x3B1980, 0x3B19C0)           \
  X(0x3B19C0, 0x3B1E78)           \
  X(0x3B1E78, 0x3B1EC8)

namespace tu_003b0000_menu_layout {
// Reconstructed, not read: the entries, frames, calls with their arguments
// and loop heads are stated; the words between them are placed, and every
// other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMenuPlacedLayout[] = {
    {0x3B1920, "reconstructed: the timer clear, the call sequence, the menu frame and the title"},
    {0x3B1920, "frame 0x40 (s0-s2, ra at 0 .. 0x30): 8 to the loop head; the head a0 = i and the JAL of "
               "0x3BA818 with a1 in its slot (3); from 0x3B194C the halfword's address, SH, i + 1, SLTI, "
               "BNE / NOP (7); the epilogue with JR ra (6)"},
    {0x3B1980, "frame 0x10 (ra at 0): the JAL of 0x3CF608 with a0 = 5 in its slot (4); the JALs of 0x3637D0 and "
               "0x3639E0 / NOP (2 each); a1, a2 = 0x249F0 and the JAL of 0x3CF160 with a0 = 8 in its slot (5); "
               "ra and J 0x3638F0 with the pop in its slot (3)"},
    {0x3B19C0, "frame 0x100 (s0-s7, fp, ra at 0x60 .. 0xF0): the saves and s0 with the JAL of 0x39C778 (s3 = "
               "a1 in its slot) (14); BNE over the title / LUI (2); the title's arguments with a NOP at 0x3B1A14 and the JAL "
               "of 0x3C6C60 (8)"},
    {0x3B1A20, "d from bits 14 and 12, the cursor's add and store, its signed reload, BGEZ / SLTI (11); below "
               "0: 5 stored by B 0x3B1A64 (3); else BNE over the clear / NOP (2), SH 0 (1); 0x3B1A64 the cancel bit to "
               "sp+80 and fp (3), BEQ d over the call with y = 90 in its slot (2), the JAL of 0x3B18E0 with "
               "a0 = 2 in its slot (2); 0x3B1A80 i = 0 (1) and 0x3B1A84-0x3B1A9C NOPs (7)"},
    {0x3B1AA0, "the item head: the third template's pointers, colour 5, the cursor's LH, BNE to 0x3B1BFC with "
               "the destination in its slot (8); the cursor item: colour 11 and the first pointers (6); the "
               "copy loop LD x 4, ADDIU, SD x 4, BNE with the destination step in its slot (11 each copy), "
               "the last doubleword (2), 16 (y - 4) (2), the four adds (12), a0, a1 and the JAL of 0x3BB680 "
               "with a2 in its slot (4); from 0x3B1B54 the pointers again (4), the second copy (11, 2, 2, 12), "
               "the 0x6C00 pair (3), a0, a1 and the JAL (4)"},
    {0x3B1BEC, "the third template's pointers for the cursor item (4); 0x3B1BFC the destination (1); the copy "
               "loop at 0x3B1C00 (11), the last doubleword (2), 16 (y + 12) and the first and last halfword "
               "addresses (4), B 0x3B1C8C / NOP (2); 0x3B1C4C-0x3B1C88 filler"},
    {0x3B1C8C, "placed: the third quad's four adds as a loop whose head is the stated copy-loop head 0x3B1C8C "
               "(LHU, ADDU, SH, ADDIU, BNE / NOP: 6 a halfword); a0 and B 0x3B1D08 with a1 in its slot (3); "
               "0x3B1CB0-0x3B1D04 filler; 0x3B1D08 the JAL of 0x3BB680 with a2 in its slot (2)"},
    {0x3B1D10, "the JAL of 0x39C778 / NOP (2); BNE over the label / LUI (2); its arguments with the item's word's "
               "address (9), NOPs at 0x3B1D44-0x3B1D48, the JAL of 0x3C6C60 with the LW in its slot (2); from 0x3B1D54 "
               "i + 1, SLTI, BNE to the head with y + 30 in its slot (4); the JAL of 0x3B1468 / NOP (2)"},
    {0x3B1D6C, "BEQ over the indicator / NOP (2) and the JAL of 0x3DEB80 with a0 = 0 (2); the box's arguments "
               "(6) with the JAL of 0x3DBCF0 (2); the indicator's (4) with the JAL of 0x3E5268 (2); 0x3B1DB4 "
               "BEQ fp to 0x3B1E24 / NOP and the JAL of 0x3B18E0 with a0 = 0 (4)"},
    {0x3B1DC4, "the four halfwords with the JAL of 0x3B4930 (8); 0x3B1DE4 the phase's LH, 3, BNE to 0x3B1E14 "
               "with 6 in its slot (4); the JALs of 0x3B6218 / NOP, 0x3B1920 with a0 = 1, 0x3B2D78 / NOP (6); "
               "B 0x3B1E24 / NOP (2); 0x3B1E14 BNE / NOP and the JAL of 0x361678 / NOP (4); 0x3B1E24 the "
               "cancel word's LW, BEQ to 0x3B1E44 / NOP and the JAL of 0x3B18E0 with a0 = 1 (5); 7 and the "
               "JAL of 0x361968 with the SH in its slot (3); 0x3B1E44 the epilogue with JR ra (12); 0x3B1E74 "
               "filler"},
    {0x3B1E78, "frame 0x20 (s0, ra at 0, 0x10): 5 with the JAL of 0x3B4938 (s0 = a1 in its slot); the title's "
               "arguments and the JAL of 0x3C6C60 (8); a0, a1 = 0x8EC, the restore and B 0x3B18F8 with the "
               "pop in its slot (6); 0x3B1EC4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kMenuTwinMarks[] = {
    {0x3B1B14, 0x3B1B18, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1B20, 0x3B1B24, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1B2C, 0x3B1B30, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1B38, 0x3B1B3C, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1BA0, 0x3B1BA4, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1BAC, 0x3B1BB0, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1BB8, 0x3B1BBC, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1BC4, 0x3B1BC8, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1AB4, 0x3B1AB8, kit::TwinKind::load, "only compared for equality with the counter s2 (0..5), below the sign bit; v0 is set again in the branch's delay slot"},
    {0x3B1DD0, 0x3B1DD4, kit::TwinKind::load, "the halfword plus 2 is stored back by SH: only its low 16 bits count, and v1 is set again before any other use"},
    {0x3B195C, 0x3B1960, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3B1D58, 0x3B1D5C, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 6"},
    {0x3B1A24, 0x3B1A28, kit::TwinKind::shift, "never negative: v0 masked with 0x4000 just before"},
    {0x3B1A2C, 0x3B1A30, kit::TwinKind::shift, "never negative: v1 masked with 0x1000 just before"},
};
}  // namespace tu_003b0000_menu_layout
