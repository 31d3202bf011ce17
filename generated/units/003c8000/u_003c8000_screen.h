#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the records screen (0x3C8A50-0x3C9357): its entry and its
// seventeen-state frame step with the display step.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_SCREEN(X)                      \
  X(0x3C8A50, 0x3C8A88) /* enter the records screen */  \
  X(0x3C8A88, 0x3C9358) /* records screen, one frame */

namespace tu_003c8000_screen_layout {
// Reconstructed, not read: the entries, the frame, the calls, the jump
// tables and the stores are stated; the words between them are placed, and
// every charge follows from them. The word tables at 0x5203C0, 0x520410 and
// 0x520430 are the game's; the blocks are entered through them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScreenPlacedLayout[] = {
    {0x3C8A50, "reconstructed: the records screen's entry and frame step"},
    {0x3C8A50, "frame 16 (SD ra) (2), JAL 0x35D078 at 0x3C8A58 / NOP; 0x3C8A60 v0 = 7, SH 0 gp-29902, JAL "
               "0x3B77B8 / SH gp-29904 (4); 0x3C8A70 JAL 0x344BE0 / NOP; 0x3C8A78 LD ra, J 0x3A7198 / ADDIU sp "
               "(3); 0x3C8A84 filler"},
    {0x3C8A88, "prologue: frame 80 (SQ s0-s3, ra) (6), s3 = 0x440000, s1 = 0x440D50, LH state, SLTI 3, BNE to "
               "0x3C8AF0 / NOP, LBU +274, BNE to 0x3C8AF0 / NOP, JAL 0x3B1198 at 0x3C8AC4 / NOP (17); 0x3C8ACC "
               "BEQ to 0x3C8AF0 / v1 = 16, LH, BEQ / v0 = 1, SH state, SW leave, SW counter, NOP (9); 0x3C8AF0 "
               "LH, SLTIU 17, BEQ to 0x3C9248 / SLL, LUI, ADDU, LW 0x5203C0 + 4s, JR / NOP (9); 0x3C8B14-0x3C8B24 "
               "filler"},
    {0x3C8B28, "state 0: LBU +274, SW 0 gp-25196, BNE to 0x3C8B90 / SW 0 gp-25192 (4); the three bit tests of "
               "0x41571C with n in the slots, LHU +272 (10); 0x3C8B68 SH +272, ANDI, BEQ 0 to 0x3C8BAC, BEQ 1 to "
               "0x3C8BCC, BEQ 2 to 0x3C8BEC, J 0x3C8C0C (10); 0x3C8B90 +452 = 64, pitch 93, rows 4, J 0x3C8C20 "
               "(7); 0x3C8BAC JAL 0x3C80E8 / a0 (2), 0x3C8BB4 J 0x3C8BD4 (2), 0x3C8BBC-0x3C8BC8 filler; "
               "0x3C8BCC JAL 0x3C83A8 / a0; 0x3C8BD4 pitch 93, rows 4, J 0x3C8C08 / v0 = 153 (6); 0x3C8BEC JAL "
               "0x3C84B8 / a0, pitch 75, rows 5, v0 = 135 (7); 0x3C8C08 SW top; 0x3C8C0C v0 = -1, JAL 0x3BAA90 "
               "at 0x3C8C10 / SH +444 (3); 0x3C8C18 J 0x3C8CB8 (2); 0x3C8C20 top 153, +456 = 1, ANDI bit 0, BNE "
               "to 0x3C8C50 / ANDI bit 1, BNE to 0x3C8C78 / v1 = 2, SB 0 +274, J 0x3C9248 / SH +272 (12); "
               "0x3C8C50 SH 0 +272, JAL 0x3C80E8 / a0 (3); 0x3C8C5C J 0x3C8C8C / SH +444 (2); 0x3C8C64-0x3C8C74 "
               "filler; 0x3C8C78 +272 = 1, JAL 0x3C83A8 / a0 (4); 0x3C8C88 SH +444; 0x3C8C8C the name record's "
               "address, the two pad bytes, a1-a3, JAL 0x3D0308 at 0x3C8CB0 / NOP (11); 0x3C8CB8 SH 0 +286, SH 0 "
               "+280, v0 = 1, J 0x3C9248 / SH state (5)"},
    {0x3C8CCC, "state 1: LBU, BEQ to 0x3C8CE0 / s0 = 2, JAL 0x39A0C0 / a0 = 5 (5); 0x3C8CE0 J 0x3C9248 / SH s0 "
               "(2). State 2: LW, SLTIU 5, BEQ to 0x3C9248 / SLL, LUI, ADDU, LW 0x520410 + 4s, JR / NOP (9); "
               "0x3C8D0C filler"},
    {0x3C8D10, "sub-state 0: JAL 0x3CF608 / a0 = 3, JAL 0x3639D8 / NOP, a1, JAL 0x35D0C8 / a0 = 5, v0 = 1, J "
               "0x3C9248 / SW (10). Sub-state 1: 0x3C8D38 JAL 0x35D120 / a0 = 0, BEQ to 0x3C8DA0 / NOP, JAL "
               "0x3639D8 / NOP, s0, JAL 0x35D1C8 / a0 = 5, a3, a1, a0 = 5, JAL 0x3CF0E0 / a2 = 15000 (14); "
               "0x3C8D70 LBU, BNE to 0x3C8D90 / a1 = 4, v1 = 2, JAL 0x361AA8 / SW sub-state (6); 0x3C8D88 J "
               "0x3C8DA0 / NOP; the shared ends: 0x3C8D90 SW sub-state a1, v1 = 3, NOP; 0x3C8D9C SH state v1; "
               "0x3C8DA0 J 0x3C9248 / SW 0 counter. Sub-state 2: 0x3C8DA8 JAL 0x361978 / NOP, BEQ back to "
               "0x3C8D90 / a1 = 4, a0 = 2, a2 = 3, BEQL back to 0x3C8DA0 / SW sub-state 3, J 0x3C9248 / SW 0 "
               "counter (10)"},
    {0x3C8DD0, "sub-state 3: JAL 0x361978 / NOP, s0, LW counter, SLTI 17, 6c by shifts, v0 = 96, MOVZ, a0-a3, "
               "JAL 0x3DBCF0 at 0x3C8E08 / t0 = 0xFFFE (16); 0x3C8E10 v0 = 1, BEQ to 0x3C8E48 / v0 = 2, BEQ to "
               "0x3C8E54 / LW counter, 3c, SLTI 49, MOVZ 48, SW, v0 = 4, J 0x3C9248 / SW sub-state (14); 0x3C8E48 "
               "v0 = 2, J / SW (3); 0x3C8E54 +1, J / SW (3); 0x3C8E60-0x3C8E64 filler. Sub-state 4: 0x3C8E68 LW "
               "s0 counter, a0-a3, t1 = 2c, JAL 0x3DBCF0 / t0 (8); 0x3C8E88 c - 1, SW, BGTZ to 0x3C9248 / v0 = "
               "3, J 0x3C9248 / SH state (6)"},
    {0x3C8EA0, "state 3: +280 = 1 (2), B back to 0x3C8D9C / v1 = 4 (2). State 4: sub-state 5, counter + 8, SLTI "
               "256, BNE to 0x3C9248 / SW (7), LBU, v1 = 11, MOVZ 5, J / SH state (5), 0x3C8EE0-0x3C8EE4 filler. "
               "State 5: LHU n, LW r, DIV, BNE over the BREAK / SW +368, BREAK (6), MFHI, the first row by "
               "SUBU/SUBU/MOVZ, SW +364, +280 = 2, top - pitch n, SH +282, v0 = 6, J / SH state (15)"},
    {0x3C8F3C, "state 6: the step, the target by MULT, SH +284, LH both again, SLT, BNE to 0x3C9248 / v1 = 7 "
               "(14), the arrival stores, J / SH state (6). State 7: 0x3C8F8C the fade by SLTIU/MOVN, the timer, "
               "ANDI, LHU +288, SLTU, BNE to 0x3C9248 / NOP (12), LW +364, BGTZ to 0x3C8FD8 / v1 = 8, SH state, J "
               "/ SW 0 counter (6), 0x3C8FD4 filler, 0x3C8FD8 +364 - rows, v1 = 6, J / SH state (6), 0x3C8FF0 "
               "filler"},
    {0x3C8FF4, "state 8, stated work with too few words: the counter's LW/ADDIU/SW and SLTI 60 are written with "
               "the BNE to 0x3C9248 at 0x3C8FF4 (charged 2) and the store of 9 with the J at 0x3C8FFC (charged "
               "2), the block's four words. State 9: 0x3C9004 counter 256, state 10, on into state 10 (4). State "
               "10: 0x3C9014 counter - 8, SW, BGTZ to 0x3C9248 / v0 = 1, SW leave, B back to 0x3C8D9C / v1 = 15 "
               "(8)"},
    {0x3C9034, "state 11: LH k, LHU n, LW r, SLTI 2, BNE to 0x3C9078 / first 0, n - 3, SLT, BNE to 0x3C9068 / "
               "NOP, k - 2, J 0x3C9078 / row 2 (12); 0x3C9068 n - r, LH r, n - k, row (4); 0x3C9078 the stores, "
               "top - pitch n, v0 = 12, J / SH state (15); 0x3C90B4 filler. State 12: 0x3C90B8 the target, the "
               "step with its two MOVZ, the new position, LH both, SLT, BNE to 0x3C9248 / v0 = 3000 (22), the "
               "arrival stores, J / SH state (7); 0x3C912C-0x3C9140 filler"},
    {0x3C9144, "state 13: the timer - 1, SLTIU, s2 = 0x1FAD328, JAL 0x3D0350 at 0x3C9160 / a0 (9); 0x3C9168 s0, "
               "a0, JAL 0x3C7208 / a1 (4); 0x3C9178 LBU +6, BEQ / a0 = 4, JAL 0x374CD8 / a1 = 0 (5); 0x3C918C "
               "LBU +7, BEQ / a0 = 3, JAL 0x374CD8 / a1 = 0 (5); 0x3C91A0 BEQ s0 to 0x3C9248 / NOP, JAL "
               "0x361968 / SB 0 +274 (4); 0x3C91B0 +280 = 4, B back to 0x3C8D9C / v1 = 14 (4). State 14: "
               "0x3C91C0 counter + 1, SLTI 120, BNE / v0 = 9, J / SH state (8), 0x3C91E0 filler"},
    {0x3C91E4, "state 15: counter + 1, SLTI 3 on the old value, BNE to 0x3C9248 / a0 = 1, JAL 0x3992C8 at "
               "0x3C91FC / s0 = 2 (8); 0x3C9204 J 0x3C9238 / NOP; 0x3C920C filler. State 16: 0x3C9210 the same "
               "with s0 = 3 in the slot (6), JAL 0x35D090 / NOP, JAL 0x3992C8 / a0 = 1; 0x3C9238 SW 0 leave, a0 "
               "= s0, JAL 0x3B90C0 at 0x3C9240 / NOP (4)"},
    {0x3C9248, "display step: LW sub-state, v1 = 5, BNE to 0x3C92D8 / NOP, LH +280, SLTIU 5, BEQ to 0x3C92D8 / "
               "SLL, LUI, ADDU, LW 0x520430 + 4p, JR / NOP (13), 0x3C927C filler; 0x3C9280 JAL 0x3C8710 / LHU, "
               "JAL 0x3C93A0 / LHU, J 0x3C92D8 / NOP (6); 0x3C9298 LHU, BEQ 0 to 0x3C92B4 / v1 = 1, BEQ 1 to "
               "0x3C92C4 / NOP, J 0x3C92CC / NOP (7); 0x3C92B4 JAL 0x3C8768 / a0, J 0x3C92CC / NOP; 0x3C92C4 JAL "
               "0x3C8808 / a0; 0x3C92CC LHU, JAL 0x3C93A0 / NOP (3); 0x3C92D8 LHU gp-29904, -6, SLTIU 2, BEQ to "
               "0x3C9310 / NOP, two NOPs, JAL 0x3C8760 at 0x3C92F4 / NOP (9); 0x3C92FC J 0x3C9320 / LQ ra; "
               "0x3C9304-0x3C930C filler; 0x3C9310 JAL 0x35D120 / a0 = 0, BEQ to 0x3C9338 / LQ ra (4); 0x3C9320 "
               "LQ s3-s0, JR ra / ADDIU sp (6); 0x3C9338 LQ s3-s0, a0 = 1, J 0x35D120 / ADDIU sp (7); 0x3C9354 "
               "filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kScreenTwinMarks[] = {
    {0x3C8F90, 0x3C8F94, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3C8FB0, 0x3C8FB4, kit::TwinKind::compare, "never negative: v0 masked with 0xFFFF and v1 an unsigned halfword just before"},
    {0x3C9154, 0x3C9158, kit::TwinKind::compare, "never negative: v0 masked with 0xFFFF just before"},
    {0x3C8AB8, 0x3C8ABC, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C8C98, 0x3C8C9C, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3C8AD4, 0x3C8AD8, kit::TwinKind::load, "the state is only compared with 16 here and read again after"},
    {0x3C8CCC, 0x3C8CD0, kit::TwinKind::load, "the flags are only tested for zero"},
    {0x3C8D70, 0x3C8D74, kit::TwinKind::load, "the flags are only tested for zero"},
    {0x3C8ECC, 0x3C8ED0, kit::TwinKind::load, "the flags are only tested for zero (movz)"},
    {0x3C918C, 0x3C9190, kit::TwinKind::load, "the byte is only tested for zero"},
    {0x3C8F24, 0x3C8F28, kit::TwinKind::load, "only the low halfword of the difference is stored"},
    {0x3C8F54, 0x3C8F58, kit::TwinKind::load, "only the low halfword of the difference is stored"},
    {0x3C906C, 0x3C9070, kit::TwinKind::load, "only the low halfword of the result is stored"},
    {0x3C909C, 0x3C90A0, kit::TwinKind::load, "only the low halfword of the difference is stored"},
    {0x3C9144, 0x3C9148, kit::TwinKind::load, "the timer is decremented, stored as a halfword and masked with 0xFFFF"},
    {0x3C9284, 0x3C9288, kit::TwinKind::load, "passed only to 0x3C8710: any number but 0, 1 and 2 returns at once, its v0 overwritten by the next call and a0 set to 0x440000 either way"},
    {0x3C9298, 0x3C929C, kit::TwinKind::load, "the list number is only compared with 0 and 1"},
    {0x3C92D8, 0x3C92DC, kit::TwinKind::load, "v - 6 < 2 unsigned holds only for 6 and 7 under either extension"},
    {0x3C8F8C, 0x3C8F90, kit::TwinKind::load, "the timer is tested below 64 unsigned and stored back as a halfword"},
};
}  // namespace tu_003c8000_screen_layout
