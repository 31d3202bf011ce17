#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the scripted two-player sequence step 0x3A9AB8 (its five
// modes, the script loop and the fourteen command handlers that the game's
// tables 0x519B30 and 0x519B50 select).
// Start and end (first address past) of the routine.
#define ROUTINES_003A8000_SEQUENCE(X) X(0x3A9AB8, 0x3AA410)

namespace tu_003a8000_sequence_layout {
// Reconstructed, not read: the entries, the calls and their order, the frame
// and the steps are stated; the words between them are placed, and every
// charge follows from them. The entries that are not jump-table targets are
// the return points of the calls (call site + 8) and the four loop heads.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSequencePlacedLayout[] = {
    {0x3A9AB8, "reconstructed: the sequence step 0x3A9AB8 with its mode handlers, the script loop, the command "
               "handlers A-N and the shared exit"},
    {0x3A9AB8, "entry: ADDIU sp -0xD0, ten SD, LUI fp 0x88, ADDIU s4/s5 from fp, LUI/ADDIU s6, ADDIU s7 = s6+12, "
               "ADDIU/SW -1 at gp-0x71D0, LH mode, SLTIU 5, BEQ 0x3A9B2C / ADDIU v0 = 1 (23 words); SLL, LUI at, "
               "ADDU, LW 0x519B30 slot, JR v0 / SW zero at sp+0x20 (6); 0x3A9B2C J 0x3AA394 / SW v0 at sp+0x20"},
    {0x3A9B34, "mode 0: LH/LUI/ADDIU/SH/SW (5), loop set-up ADDU a3, ADDU a0 = s6, ADDIU a1 = 9 (3), NOP x3 at "
               "0x3A9B54-0x3A9B5C; head 0x3A9B60: five SH, two ADDIU, SLTI, BNE 0x3A9B60 / ADDIU a0 (10); LUI, four "
               "LH/SW pairs (9), NOP x3 at 0x3A9BAC-0x3A9BB4, JAL 0x3AE1E8 at 0x3A9BB8"},
    {0x3A9BC0, "ADDU s0, ADDU s2 (2), NOP x2 at 0x3A9BC8-0x3A9BCC; head 0x3A9BD0: ANDI, ADDU/MOVN s1, LW gp-0x6E98, "
               "ADDU, LH, LH, JAL 0x35C8D0 at 0x3A9BEC; SH, JAL 0x367450 at 0x3A9BF8; ADDIU, SLTI 6, BNE 0x3A9BD0 / "
               "ADDIU s2 4, ADDU s0 = 0 at 0x3A9C10, JAL 0x3420C8 at 0x3A9C14"},
    {0x3A9C1C, "LUI s2 0x44, ADDIU s2 0x940, NOP x5 at 0x3A9C24-0x3A9C34; head 0x3A9C38: ADDU/MOVN "
               "s1, LW, LW, ADDU a0 (5), NOP x2 at 0x3A9C4C-0x3A9C50, JAL 0x35C8D0 at 0x3A9C54; SH, JAL 0x368168 at "
               "0x3A9C60; JAL 0x367310 at 0x3A9C68; three moves, JAL 0x3AF540 at 0x3A9C7C; two moves and LH, JAL "
               "0x3AFDA8 at 0x3A9C90 / ADDIU s2 0x60; SLTI 1, BNE 0x3A9C38 / ADDIU s0 (3)"},
    {0x3A9CA4, "JAL 0x368288 at 0x3A9CA4 and 0x3A9CB0, each result stored by one SH; JAL 0x367938 at 0x3A9CBC; one "
               "JAL each at 0x3A9CC4, 0x3A9CCC, 0x3A9CD4 (0x3645D8), 0x3A9CDC, 0x3A9CE4, 0x3A9CEC, 0x3A9CF4, 0x3A9CFC "
               "(SW zero at gp-0x7200 in its slot); ADDIU, two SB, JAL 0x373380 at 0x3A9D10 and 0x3A9D18; JAL "
               "0x373038 at 0x3A9D24; ADDIU v0 = -0x8000 and twenty stores, the last in the slot of JAL 0x38C0F0 at "
               "0x3A9D7C; JAL 0x3963C0 at 0x3A9D8C; JAL at 0x3A9D94, 0x3A9D9C, 0x3A9DA4, 0x3A9DAC; three stores, "
               "JAL 0x39A118 at 0x3A9DC0; ADDIU v0 = 300, B 0x3A9E14 / ADDIU v1 = 1"},
    {0x3A9DD4, "mode 1: LH, ADDIU, SLL, BLTZ 0x3A9DF8 / SH, JAL 0x39A120 at 0x3A9DE8, BEQ 0x3AA394 / NOP, three "
               "ADDIU, JAL 0x3A6770 at 0x3A9E04, ADDIU v0 = 44, ADDIU v1 = 2; shared tail 0x3A9E14 SH timer, J "
               "0x3AA394 / SH mode"},
    {0x3A9E20, "mode 2: LH, ADDIU, SH, BGTZ 0x3AA394 / ADDU a0 = 0, JAL 0x3992C8 at 0x3A9E34, SH zero, ADDIU, SH "
               "mode 3 falling into 0x3A9E48"},
    {0x3A9E48, "mode 3: JAL 0x3ADFB0 at 0x3A9E48; LW t2, LH timer, LH start, SLT, BNE 0x3AA2BC / NOP, LUI at 0x52, "
               "LH command (8); loop head 0x3A9E70: ADDIU v0 = cmd + 1, BEQ 0x3AA2A0 / SLTI 15, BEQ 0x3AA278 / SLL, "
               "ADDU, LW 0x519B50 slot, JR v0 / NOP (9)"},
    {0x3A9E94, "A: LH, ANDI 0xFFFE, SLTIU 6, MOVZ, LW, SLL, ADDU, LH, LH, LUI, SW, SW, three moves (15), NOP at "
               "0x3A9ED0, JAL 0x35C8D0 at 0x3A9ED4; JAL at 0x3A9EDC; SH, JAL at 0x3A9EE8; three moves, JAL at "
               "0x3A9EFC; two moves, JAL at 0x3A9F0C; JAL at 0x3A9F14; SH, SH, SH, LW t2, LH, ADDIU 14, BEQ "
               "0x3A9F44 / NOP, SH, SH; JAL 0x344A28 at 0x3A9F44; JAL 0x3A82C8 at 0x3A9F4C; J 0x3AA278 / NOP"},
    {0x3A9F5C, "B: as A, JAL 0x35C8D0 at 0x3A9F98; JAL at 0x3A9FA0; SH, NOP x2, LH, JAL 0x367310 at 0x3A9FB8; four "
               "moves, JAL at 0x3A9FD0; three, JAL at 0x3A9FE0; JAL at 0x3A9FE8; five SH, JAL 0x344A28 at 0x3AA004; "
               "JAL 0x3A82C8 at 0x3AA00C; J 0x3AA278 / NOP"},
    {0x3AA01C, "C: LH, LH, BEQ 0x3AA03C / NOP, JAL 0x368218 at 0x3AA02C, SW, SW; LW t2, three LH, SH, SH, ADDIU 2, "
               "SH, J 0x3AA278 / SH; 0x3AA064 filler. D at 0x3AA068 alike (JAL at 0x3AA078), 0x3AA0B0 filler"},
    {0x3AA0B4, "E: JAL at 0x3AA0B4 and 0x3AA0BC, LW t2, LH, LH, SW, SW, JAL 0x34CB38 at 0x3AA0D8 and 0x3AA0E0, J "
               "0x3AA278 / NOP. F, G and L: LH, ADDIU, ADDIU, JAL, ADDIU, J 0x3AA278 / NOP. H: LH, ADDIU 4, BNE "
               "0x3AA278 / NOP, LH, JAL 0x3A7FA8 at 0x3AA13C / LH, J / NOP. I and J: JAL, J / NOP"},
    {0x3AA16C, "K: LH, LH, ANDI, ADDU/MOVN t0, SLL, SLL, ADDU, ADDU, three LW/SW pairs, three SH, two moves (20), NOP "
               "x8 at 0x3AA1BC-0x3AA1D8, JAL 0x3A2BC0 at 0x3AA1DC / ADDU a3, J 0x3AA278 / NOP"},
    {0x3AA208, "M: LUI/ADDIU s0 = 0x3A96B8, JAL 0x345780 at 0x3AA210 / ADDU a0, SH zero at v0+0x1A, JAL at "
               "0x3AA21C / ADDU a0, ADDIU v1 = 1, SH v1 at v0+0x1A (each SH stores nothing for a result of 0, in "
               "its own word), LW t2, LH, LH, ANDI, ADDU a0 = s4, BEQ 0x3AA260 / MOVN a0 = s5, NOP x2 at "
               "0x3AA248-0x3AA24C, JAL 0x3A8890 at 0x3AA250, J 0x3AA278 / NOP, JAL 0x3A88A0 at 0x3AA260, J "
               "0x3AA278 / NOP"},
    {0x3AA270, "N: JAL 0x39A0C0 at 0x3AA270 / ADDIU a0 = 1, falling into the advance 0x3AA278: LW, LH, ADDIU, SW, "
               "LH, SLT, BNE 0x3AA2BC / LUI at, B 0x3A9E70 / LH command (10); end of script 0x3AA2A0: ADDIU v0 = "
               "1, B 0x3AA2BC / SW; 0x3AA2AC-0x3AA2B8 filler"},
    {0x3AA2BC, "frame end: JAL 0x3A9898 at 0x3AA2BC; LW, ANDI 0x800, BNE 0x3AA320 / NOP, JAL 0x3BB308 at 0x3AA2D4; "
               "ADDIU 13, BNE 0x3AA2F4 / LW, ANDI 0xFC, BNE 0x3AA320 / NOP; LHU, ANDI, BNE 0x3AA30C / LH, ADDIU, "
               "SH; 0x3AA30C SLTI 7201, BNE 0x3AA394 / ADDIU v1 = 1, J 0x3AA394 / SW; skip 0x3AA320: ADDIU, SH, "
               "ADDIU, SH, ADDIU, J 0x3AA394 / SH; 0x3AA33C-0x3AA348 filler"},
    {0x3AA34C, "mode 4: JAL 0x3ADFB0 at 0x3AA34C, JAL 0x3A9898 at 0x3AA354; ADDIU, SW, LH, ADDIU, SH, SLL, BLTZ "
               "0x3AA394 / NOP, B 0x3AA394 / SW zero; 0x3AA384-0x3AA390 filler"},
    {0x3AA394, "exit: LW result, BEQ 0x3AA3D8 / ADDU a0 = 0, JAL 0x3A9688 at 0x3AA3A0, JAL 0x3ADFA8 at 0x3AA3A8 / "
               "SH zero at gp-0x63CC, one JAL each at 0x3AA3B0, 0x3AA3B8, 0x3AA3C0, 0x3AA3C8, 0x3AA3D0; 0x3AA3D8 LW "
               "v0, ten LD, JR ra / ADDIU sp (13); 0x3AA40C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSequenceTwinMarks[] = {
    {0x3A9E9C, 0x3A9EA0, kit::TwinKind::compare, "never negative: v0 masked with 0xFFFE just before"},
    {0x3A9F64, 0x3A9F68, kit::TwinKind::compare, "never negative: v0 masked with 0xFFFE just before"},
    {0x3A9B34, 0x3A9B38, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3A9B7C, 0x3A9B80, kit::TwinKind::compare, "the counter a3 counts up by one from 0 to 2"},
    {0x3A9C04, 0x3A9C08, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 6"},
    {0x3A9C98, 0x3A9C9C, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 1"},
    {0x3A9F2C, 0x3A9F30, kit::TwinKind::load, "the value is only compared for equality with 14"},
};
}  // namespace tu_003a8000_sequence_layout
