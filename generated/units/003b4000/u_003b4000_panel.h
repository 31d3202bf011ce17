#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the mode step with its mode-8 tail, the frame-count split
// and the three-number panel (0x3B6228-0x3B661F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PANEL(X) \
  X(0x3B6228, 0x3B6258)            \
  X(0x3B6258, 0x3B6388)            \
  X(0x3B6388, 0x3B6408)            \
  X(0x3B6408, 0x3B6620)

namespace tu_003b4000_panel_layout {
// Reconstructed, not read: the entries, frames, calls with their arguments,
// the split's store order and the guard's BREAK address are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPanelPlacedLayout[] = {
    {0x3B6228, "reconstructed: the mode step and its mode-8 tail, the frame-count split and the three-number panel"},
    {0x3B6228, "frame 0x10: ADDIU, SD, the JAL of 0x3F1570 / NOP (4); from 0x3B6238 LD ra, BEQ v0 with the pop in "
               "its slot (3); J 0x3B90C0 with a0 = 3 in its slot (2); 0x3B624C JR ra / v0 = 0 (2); 0x3B6254 filler"},
    {0x3B6258, "frame 0x30 (s0, s1, ra at 0 .. 0x20): the frame, 0x440000 and 0x43B7F8, the state, BEQ 1 to "
               "0x3B62EC (10), BEQ 2 to 0x3B6358 (2), BNE 0 to 0x3B6344 (2); 0x3B6290-0x3B62A4 six NOPs before "
               "the JAL of 0x39A140 at 0x3B62A8 (2); from 0x3B62B0 the mode byte against 3 (4), 5 (2) and 8 "
               "(BNE to 0x3B62D8, 2); 0x3B62D0 the JAL of 0x3CD6E8 (2); 0x3B62D8 the JAL of 0x3C4AE0 / NOP (2); "
               "0x3B62E0 v0 = 1 and the JAL of 0x3BAA90 with the state's SH in its slot (3); from 0x3B62EC the "
               "mode byte and the word gp-0x7414, against 3 (5), 5 (2) and 8 (BNE to 0x3B6344, 2); a1, the "
               "restore and B 0x3B6228 at 0x3B6324 with a NOP in its slot (7); 0x3B632C the JAL of 0x3C4C40 / "
               "NOP (2); from 0x3B6334 the answer against 1 with 6 in the slot (3) and its SH (1); 0x3B6344 the "
               "epilogue (5); 0x3B6358 the restore and J 0x3B90C0 with the pop in its slot (6); 0x3B6370-"
               "0x3B6384 filler"},
    {0x3B6388, "the bound 360000, SLTU, 359999, XORI, MOVN (6); 100, MULT, 60 (3); DIVU (h) and DIVU1 (s) (2); "
               "MFLO / SW a3, MFLO1 / SW a2 (4); DIVU s / 60, MFLO / SW a1 (3); LW a2, DIVU1, MFHI1 / SW a2 "
               "(4); LW a3, DIVU by 100, MFHI / SW a3 (4); JR ra / NOP (2); 0x3B63F8-0x3B6404 filler"},
    {0x3B6408, "frame 0x80 (s0-s2, ra at 0x40 .. 0x70): the frame (5); the glyph table's address and its copy by "
               "LDL/LDR/SDL/SDR (22); the three numbers, 100 and 10 (6); B and C by DIV with their MFLO/MFHI (6); "
               "A's guard BNE at 0x3B64A4 with the DIV in its slot and the BREAK at 0x3B64AC, its MFLO/MFHI (5); "
               "the three glyph words by DIV1 10 (18); the counter's LW, BLEZ with the decrement in its slot and "
               "SW (4); the blink byte's BEQ with the counter's LW in its slot, ANDI 4, BEQ with the slot's "
               "offset in its slot and the store of 14 (9); 0x3B6534 the text base in s0 (2); 0x3B653C-0x3B6564 "
               "eleven NOPs before the first text; the five texts from 0x3B6568, 0x3B6588, 0x3B65A8, 0x3B65C8 and "
               "0x3B65E8 each six argument words with its JAL and a NOP or t2 in its slot (8); 0x3B6608 the "
               "epilogue (6)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPanelTwinMarks[] = {
    {0x3B63A4, 0x3B63E8, kit::TwinKind::muldiv, "a0 is clamped below 360000 just before: every product and quotient here is 0 or more"},
    {0x3B648C, 0x3B6490, kit::TwinKind::muldiv, "never negative: t4 an unsigned halfword and t6 the constant 100 just before"},
    {0x3B6498, 0x3B649C, kit::TwinKind::muldiv, "never negative: t5 an unsigned halfword and t6 the constant 100 just before"},
    {0x3B62B0, 0x3B62B4, kit::TwinKind::load, "the value is only compared for equality with 3, 5 or 8"},
    {0x3B64A4, 0x3B64A8, kit::TwinKind::any, "the divisor t6 is the constant 100 set just before"},
    {0x3B64A8, 0x3B64AC, kit::TwinKind::muldiv, "never negative: t3 an unsigned halfword and t6 the constant 100 just before"},
    {0x3B64B8, 0x3B64BC, kit::TwinKind::muldiv, "never negative: a3 an unsigned halfword over 100 and t7 the constant 10"},
    {0x3B64D0, 0x3B64D4, kit::TwinKind::muldiv, "never negative: t0 an unsigned halfword over 100 and t7 the constant 10"},
    {0x3B64E8, 0x3B64EC, kit::TwinKind::muldiv, "never negative: a2 an unsigned halfword over 100 and t7 the constant 10"},
};
}  // namespace tu_003b4000_panel_layout
