#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the slot settings screen (0x3B2B30-0x3B3F87): the row
// colour, the highlight bar and the item colour box its panels use, the
// reset and the leave of the screen, and the screen's frame step with its
// four slots and its two panel layouts.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_SCREEN(X) \
  X(0x3B2B30, 0x3B2B58)             \
  X(0x3B2B58, 0x3B2C28)             \
  X(0x3B2C28, 0x3B2D78)             \
  X(0x3B2D78, 0x3B2DC8)             \
  X(0x3B2DC8, 0x3B2E08)             \
  X(0x3B2E08, 0x3B3F88)

namespace tu_003b0000_screen_layout {
// Reconstructed, not read: the entries, frames, calls with their arguments
// and loop heads are stated; the words between them are placed, and every
// other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScreenPlacedLayout[] = {
    {0x3B2B30, "reconstructed: the row colour, the bar, the box, the screen's reset and leave, and the frame step"},
    {0x3B2B30, "leaf: the row's address and LH (3), BNE a1 with v0 = 5 in its slot (2); JR ra with v0 = 11 in "
               "its slot (2); 0x3B2B4C JR ra / NOP (2); 0x3B2B54 filler"},
    {0x3B2B58, "frame 0x60 (ra at 0x50): ra, 16x, 16y, the template, its end, the two x edges (11) and a NOP at "
               "0x3B2B84; the loop head 0x3B2B88 LD x 4, ADDIU, SD x 4, BNE with the destination step in its "
               "slot (11), the last doubleword (2); the x edges (4), the y fields (12), a0 and a1 (3), "
               "0x3B2C08-0x3B2C0C two NOPs and the JAL of 0x3BB680 with a2 = 1 in its slot; 0x3B2C18 LD ra, JR "
               "ra with the pop in its slot (3); 0x3B2C24 filler"},
    {0x3B2C28, "frame 0x60 (ra at 0x50): the colour's address, its three bytes, alpha by MOVN, 16x, 16y, the "
               "template and its end (18); the loop head 0x3B2C70 as the bar's (11), the last doubleword (2); "
               "the x and y fields (24), the four colours by SB (16), a0 and a1 (3), 0x3B2D50-0x3B2D5C four "
               "NOPs and the JAL of 0x3BB680 with a2 = 0 in its slot; 0x3B2D68 LD ra, JR ra with the pop in its "
               "slot (3); 0x3B2D74 filler"},
    {0x3B2D78, "leaf: the two halfword rows, the collected words, i and 4 (6); the loop head 0x3B2D90 SH, SH, "
               "SW, the three steps, BNE with the word step in its slot (8); 0x3B2DB0 JR ra / NOP (2); "
               "0x3B2DB8-0x3B2DC4 filler"},
    {0x3B2DC8, "frame 0x10 (ra at 0): the JAL of 0x3B79E0 / NOP (4); BNE over the next call / NOP (2); the JAL "
               "of 0x3B1920 with a0 = 0 in its slot (2); the four timers, ra, a0 = 1 and J 0x3B18E0 with the "
               "pop in its slot (8)"},
    {0x3B2E08, "frame 0x1A0 (s0-s7, fp, ra at 0x100 .. 0x190): the saves and the three zero words (14), the copy "
               "of 0x51E318 by LUI, three LDL/LDR/SDL/SDR and one LW/SW (15), G and 9, BNE 0x3B2E84; the JAL of "
               "0x3CF608 at 0x3B2E8C with a0 = 5 in its slot and B 0x3B2EA4 at 0x3B2E94; 0x3B2E9C the JAL of "
               "0x3B1860; 0x3B2EA4 the JAL of 0x397828; K and i (3) before the loop head 0x3B2EB8, the JAL of "
               "0x3B79E0"},
    {0x3B2EC0, "the slot: BEQ to the input at 0x3B2F38 with a0 = 1 in its slot; the group test BEQ 0x3B2EE0; the "
               "member's halfword by MULT and the JAL at 0x3B2F00; BNE 0x3B2F08; the mode test BNE 0x3B2F1C and a "
               "NOP at 0x3B2F24 before the JAL of 0x3E93F8; BNE 0x3B2F30; the input (17) with 0x3B2F7C-0x3B2F90 "
               "six NOPs before the JAL of 0x3977C0; the kind by SLTI and five compares (0x3B2FA0-0x3B2FEC), "
               "kind 7 from 0x3B2FF4 with its two calls, the stores of M at 0x3B3034-0x3B3048"},
    {0x3B304C, "d, the move and the G 4 / mode 8 tests (BNE 0x3B3088, 0x3B309C), the row of 4 (BNE 0x3B30AC), "
               "the entry test (0x3B30B8-0x3B30DC) and 0x3B30E4-0x3B3118 fourteen NOPs before the loop head "
               "0x3B311C; its move (BEQ 0x3B311C, B 0x3B312C), the still case at 0x3B3134, the wrap at 0x3B3144, "
               "the test at 0x3B316C-0x3B3184 back to the head; 0x3B318C the clear of bits 2-7; kind not 2 from "
               "0x3B319C; the wrap from 0x3B31D4; BEQ 0x3B31F8 over the sound and 0x3B3200-0x3B3240 seventeen "
               "NOPs before its JAL at 0x3B3244"},
    {0x3B324C, "the row: the store and the tests of rows 1, 2, 3 and 0 (BEQ 0x3B3258, 0x3B3260, 0x3B3268, BNE "
               "0x3B3270), the search's pointers and 0x3B3284-0x3B32D0 twenty NOPs before its head 0x3B32D4 "
               "(tests at 0x3B32DC, 0x3B32EC, back at 0x3B32FC, B 0x3B3304); the found item from 0x3B330C, its "
               "wraps and 0x3B3378-0x3B3384 four NOPs before the three calls at 0x3B3388-0x3B3398; row 1 from "
               "0x3B33A8 with a NOP at 0x3B33C8; row 2 from 0x3B3404 with a NOP at 0x3B3410; row 3 from "
               "0x3B3448; the timer from 0x3B3468 and 0x3B3488-0x3B348C two NOPs before the JAL of 0x3BA888"},
    {0x3B3498, "layout A: G, BNE 0x3B34A0 to layout B at 0x3B39C0; the 112 bytes of 0x51E338 by 14 "
               "LDL/LDR/SDL/SDR and 0x3B358C-0x3B35A4 seven NOPs before the JAL of 0x3977C0; the place by K "
               "(0x3B35B0-0x3B35FC), the depth, the count and 0x3B3624-0x3B364C eleven NOPs before the frame's "
               "JAL; 0x3B3660-0x3B3674 six NOPs before the item loop head 0x3B3678; NOPs at 0x3B3700-0x3B3708, "
               "0x3B3768-0x3B3770, 0x3B3790, 0x3B37B8-0x3B37BC, 0x3B37D4-0x3B37DC and 0x3B3804-0x3B3808 before "
               "calls; the rows with NOPs at 0x3B38B0 and 0x3B391C; 0x3B39B8 B 0x3B3E38 / NOP"},
    {0x3B39C0, "layout B: the 16 bytes of 0x51E428 and a NOP at 0x3B39E4; the slot tests (0x3B39F0, 0x3B3A24); "
               "NOPs at 0x3B3A54-0x3B3A58, 0x3B3A68-0x3B3A70 and 0x3B3A88-0x3B3A8C (the join of the colour "
               "test); the item loop head 0x3B3AD8 with the mode 8 texts inline (0x3B3B60-0x3B3B68 three NOPs "
               "before the JAL of 0x3F1F08) and the value text after it, 0x3B3BC0-0x3B3BE0 nine NOPs before the "
               "JAL of 0x41022C; NOPs at 0x3B3C2C, 0x3B3C64, 0x3B3CD8-0x3B3CDC, 0x3B3D30, 0x3B3D9C, "
               "0x3B3DE0-0x3B3DE4 and 0x3B3DFC; the mode byte kept in s6 for rows 0 and 2"},
    {0x3B3E38, "the slot loop's end (entries 348 by its jump and 374): i + 1 stored twice, BNE 0x3B3E48 back to "
               "0x3B2EB8; the footer: BNE 0x3B3E58, 0x3B3E78-0x3B3E98 nine NOPs before the title's JAL, BNE "
               "0x3B3EA8, BEQ 0x3B3ED8 with v1 = 1 and the phase's SH in the next JAL's slot, B 0x3B3EF0; "
               "0x3B3EF8 the 0x800 test; 0x3B3F18 G again, 0x3B3F28-0x3B3F34 four NOPs, B 0x3B3F40, 0x3B3F48 the "
               "JAL of 0x3B1890; 0x3B3F50 the result, the restores and JR ra with the pop in its slot (0x3B3F7C); "
               "0x3B3F84 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kScreenTwinMarks[] = {
    {0x3B304C, 0x3B3050, kit::TwinKind::shift, "the ANDI after keeps bit 0 alone, the same bit for either shift by less than 32"},
    {0x3B3054, 0x3B3058, kit::TwinKind::shift, "the ANDI after keeps bit 0 alone, the same bit for either shift by less than 32"},
    {0x3B332C, 0x3B3330, kit::TwinKind::shift, "the ANDI after keeps bit 0 alone, the same bit for either shift by less than 32"},
    {0x3B3334, 0x3B3338, kit::TwinKind::shift, "the ANDI after keeps bit 0 alone, the same bit for either shift by less than 32"},
    {0x3B32F8, 0x3B32FC, kit::TwinKind::compare, "the counter t5 counts up by one from 0 to 8"},
    {0x3B3480, 0x3B3484, kit::TwinKind::compare, "never negative: a1 an unsigned halfword just before"},
    {0x3B33F0, 0x3B33F4, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B2E7C, 0x3B2E80, kit::TwinKind::load, "the value is only compared for equality with 9"},
    {0x3B2F14, 0x3B2F18, kit::TwinKind::load, "the value is only compared for equality with 8"},
    {0x3B3080, 0x3B3084, kit::TwinKind::load, "the value is only compared for equality with 4"},
    {0x3B3094, 0x3B3098, kit::TwinKind::load, "the value is only compared for equality with 8"},
    {0x3B30B8, 0x3B30BC, kit::TwinKind::load, "the value is only compared for equality with 0, 1 or 2"},
    {0x3B3168, 0x3B316C, kit::TwinKind::load, "the value is only compared for equality with 0, 1 or 2"},
    {0x3B3498, 0x3B349C, kit::TwinKind::load, "the value is only compared for equality with 9"},
    {0x3B3B34, 0x3B3B38, kit::TwinKind::load, "the value is only compared for equality with 8"},
    {0x3B3E50, 0x3B3E54, kit::TwinKind::load, "the value is only compared for equality with 9"},
    {0x3B3F18, 0x3B3F1C, kit::TwinKind::load, "the value is only compared for equality with 9"},
    {0x3B314C, 0x3B3150, kit::TwinKind::compare, "never 4 or more: the loop at 0x3B311C starts on a row of 0, 1 or 2 and steps it by s6 (-1..1) or 1"},
    {0x3B315C, 0x3B3160, kit::TwinKind::branch, "never falls through: the row here is below 4 (the loop at 0x3B311C starts on 0, 1 or 2 and steps by at most 1)"},
    {0x3B37F0, 0x3B37F4, kit::TwinKind::compare, "the position counter t4 (kept by SQ/LQ at sp+0xF0) counts up by one from 0 to 8"},
    {0x3B3C8C, 0x3B3C90, kit::TwinKind::compare, "the position counter t4 (kept by SQ/LQ at sp+0xF0) counts up by one from 0 to 8"},
    {0x3B3E44, 0x3B3E48, kit::TwinKind::compare, "the slot counter s1 counts up by one from 0 to 4"},
    {0x3B32D4, 0x3B32D8, kit::TwinKind::load, "the kind byte is only ANDed with the kind mask s5 (0, 1, 2 or 4, set at 0x3B3024-0x3B3044) and tested for zero; v0 is set again on both paths"},
    {0x3B36A0, 0x3B36A4, kit::TwinKind::load, "the kind byte is only ANDed with the kind mask s5 (0, 1, 2 or 4, set at 0x3B3024-0x3B3044) and tested for zero; v0 is set again on both paths"},
    {0x3B3B04, 0x3B3B08, kit::TwinKind::load, "the kind byte is only ANDed with the kind mask s5 (0, 1, 2 or 4, set at 0x3B3024-0x3B3044) and tested for zero; v0 is set again on both paths"},
    {0x3B3C9C, 0x3B3CA0, kit::TwinKind::load, "the mode byte in s6 is only compared for equality with 8 (here and at 0x3B3DB4); s6 is set again at the next slot's head or restored"},
    {0x3B3070, 0x3B3074, kit::TwinKind::load, "the halfword plus the step is stored back by SH, and v0 is loaded again just after"},
    {0x3B3124, 0x3B3128, kit::TwinKind::load, "the halfword plus the step is stored back by SH, and v0 is loaded again by LH at 0x3B3144"},
    {0x3B3138, 0x3B313C, kit::TwinKind::load, "the halfword plus 1 is stored back by SH, and v0 is loaded again by LH at 0x3B3144"},
    {0x3B31A8, 0x3B31AC, kit::TwinKind::load, "compared for equality with 1, and only when it is 1 added to and stored back by SH; v0 is loaded again at 0x3B31D4"},
    {0x3B324C, 0x3B3250, kit::TwinKind::load, "the row was just brought into 0..3 (below 0 to 3, 4 and up to 0) and 0x3B18E0 writes only a request byte"},
    {0x3B3270, 0x3B3274, kit::TwinKind::branch, "never taken: the row was just brought into 0..3 and the three branches before take 1, 2 and 3"},
    {0x3B33BC, 0x3B33C0, kit::TwinKind::load, "the byte XORed with 1 is stored back by SB, and 0x3B18E0 called next sets v0 first"},
};
}  // namespace tu_003b0000_screen_layout
