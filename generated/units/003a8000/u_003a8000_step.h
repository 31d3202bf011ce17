#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the scripted sequence step 0x3AA8A8 (its thirteen modes,
// the script loop and the command handlers that the game's tables 0x51B7B0
// and 0x51B7F0 select).
// Start and end (first address past) of the routine.
#define ROUTINES_003A8000_STEP(X) X(0x3AA8A8, 0x3ABBD0)

namespace tu_003a8000_step_layout {
// Reconstructed, not read: the entries, the calls and their order, the frame
// and the steps are stated; the words between them are placed, and every
// charge follows from them. Entries that are not table targets or loop heads
// are the return points of the calls (call site + 8).
[[maybe_unused]] inline constexpr kit::PlacedLayout kStepPlacedLayout[] = {
    {0x3AA8A8, "reconstructed: the sequence step 0x3AA8A8 with its thirteen mode handlers, the script loop, the "
               "command handlers and the shared exit 0x3ABB88"},
    {0x3AA8A8, "prologue: ADDIU sp -0x1A0, ten SD, LUI a0 0x88, ADDU v1, LUI s2, four ADDIU (s7, fp, s5, s6), SW "
               "zero at sp+0xF0, LW/ADDIU/SLTIU on gp-0x6E7C, LW s0 gp-0x7414, BNE 0x3AA91C / ORI s1 0x8FC, ORI s1 "
               "0x800, JAL 0x3712C0 at 0x3AA910, ADDU s0 = v0, JAL 0x3AC018 at 0x3AA91C, SH zero gp-0x639A, JAL "
               "0x3A96B0 at 0x3AA928 / ADDU a0"},
    {0x3AA930, "dispatch: LH mode, SLTIU 13, BEQ 0x3ABBC8 / ADDIU t0 = 1, SLL, LUI at 0x52, ADDU, LW slot of "
               "0x51B7B0, JR v0 / NOP (10 words)"},
    {0x3AA958, "mode 0: JAL 0x346600 at 0x3AA958, LW, ADDIU -2, AND, ADDIU 12, BNE 0x3AA984 / ADDIU v0 = 2, ADDIU, "
               "SW timer 2, ADDIU v0 = 1, J 0x3ABB88 / SH mode; 0x3AA98C filler"},
    {0x3AA990, "mode 1: LUI/ADDIU a0 = 0x51B790, four ADDIU, JAL 0x3C6C60 at 0x3AA9A8 / ADDU t1, LW, ADDIU, BGEZ "
               "0x3ABB88 / SW timer, JAL 0x3992C8 at 0x3AA9C0, ADDIU 5, J / SH mode"},
    {0x3AA9D4, "mode 2: eight words (two LB of 0x51B678), JAL 0x3BFDD8 at 0x3AA9F4 and 0x3AAA04, BEQ 0x3AAA1C at "
               "0x3AA9FC, BNE 0x3AAA1C / LH at 0x3AAA0C, ADDU s0, SH gp-0x6E88, JAL 0x3BFD68 at 0x3AAA1C, LH/SRA/"
               "ADDIU 33, BNE 0x3AAA58 at 0x3AAA30, ADDU a0, JAL 0x3992C8 at 0x3AAA3C, JAL 0x39C7D8 at 0x3AAA44, "
               "ADDIU 4, B 0x3AAA64 / NOP, JAL 0x3AD240 at 0x3AAA58, ADDIU 3, J 0x3ABB88 / SH mode"},
    {0x3AAA6C, "mode 3: JAL 0x3AD678 at 0x3AAA6C, BEQ 0x3ABB88 / ADDIU 1, SH, ADDIU 5, JAL 0x3753A8 at 0x3AAA84 / "
               "SH mode, ADDU a0, JAL 0x39A168 at 0x3AAA90 / ADDIU a1 600, J / NOP. Mode 4 at 0x3AAAA0: ADDIU 6, "
               "SH fade, ADDU a0, JAL 0x39A118 at 0x3AAAAC / SH mode 6 (stored before the call), ADDIU 600, J / SW "
               "timer; 0x3AAAC0 filler"},
    {0x3AAAC4, "mode 5: JAL at 0x3AAAC4 (slot s4 = 0), 0x3AAACC (slot s0 = 12), three stores, JAL at 0x3AAAE0, "
               "0x3AAAE8, 0x3AAAF0, 0x3AAAF8; five words, JAL 0x3533F8 at 0x3AAB14; eight words, JAL 0x3A9688 at "
               "0x3AAB3C; LHU, JAL 0x3C1C90 at 0x3AAB48 / SH scene number; JAL 0x3B8ED8 at 0x3AAB50 / LW s3 list; "
               "JAL 0x3A9680 at 0x3AAB58 / SW gp-0x63AC (the list word is stored after 0x3C1C90 and 0x3B8ED8); "
               "JAL at 0x3AAB60, 0x3AAB68, 0x3AAB70, 0x3AAB78; five words, NOP at 0x3AAB94"},
    {0x3AAB98, "pose loop head: SH, SH, LH, BLEZ 0x3AABC8 / LH, SH, BGEZ 0x3AABBC / NOP, ADDU, SH, B 0x3AABD0 / NOP, "
               "SH, SH, SH, ADDIU, ADDIU, SLTI, BNE 0x3AAB98 / ADDIU; LUI and four LH/SW pairs, NOP x3 at "
               "0x3AAC0C-0x3AAC14, JAL 0x3AE1E8 at 0x3AAC18; LW s3, ADDU s0, NOP x4 at 0x3AAC28-0x3AAC34"},
    {0x3AAC38, "character loop head: LH, BLTZ 0x3AACE0 / NOP, ANDI/ADDU/MOVN/LH, BGEZ 0x3AAC6C / LH, ADDIU 2, BNE "
               "0x3AAC6C / ANDI 7, ANDI 6, LHU, ADDU, NOP x4 at 0x3AAC74-0x3AAC80, JAL at 0x3AAC84, 0x3AAC90, "
               "0x3AAC98, 0x3AACAC, 0x3AACBC; five words, BNE 0x3AAC38 / ADDIU s3 4 at 0x3AACD8; 0x3AACE0 three "
               "words, NOP x13 at 0x3AACEC-0x3AAD1C"},
    {0x3AAD20, "slot loop head: five words, NOP at 0x3AAD34, JAL 0x35C8D0 at 0x3AAD38, SH, JAL 0x368168 at 0x3AAD44, "
               "ADDIU, SLTI, BNE 0x3AAD20 / ADDIU s3 0x60, NOP x2 at 0x3AAD5C-0x3AAD60, one JAL each at 0x3AAD64 "
               "... 0x3AADD8 (0x368288 results by one SH each); ADDIU -0x8000 and 22 stores, the last in the slot "
               "of JAL 0x38C0F0 at 0x3AAE38; JAL 0x3963C0 at 0x3AAE48, 0x344BE0, 0x3A7198, 0x3A6BD0 at 0x3AAE50-"
               "0x3AAE60; three stores, JAL 0x3ADFA8 at 0x3AAE74 / SH end flag, JAL 0x3992C8 at 0x3AAE7C; seven "
               "words (fade kind 6 + (kind 12 or 13), s0 = 600, s1 = 6), JAL 0x39A118 at 0x3AAEA0, SW timer, J / SH "
               "mode"},
    {0x3AAEB4, "mode 6: LHU, ANDI, BNE 0x3ABB88 / LW timer, ADDIU, BLTZ 0x3AAEE4 / SW, NOP at 0x3AAED0, JAL "
               "0x39A120 at 0x3AAED4, BEQ 0x3ABB88 / NOP, JAL 0x39A0C0 at 0x3AAEE4, LW/ADDIU/SLTIU, BNEL 0x3ABBBC / "
               "SW zero timer, JAL 0x3ABE20 at 0x3AAF00, LH/SRA/ADDIU 33, BEQ 0x3AAF2C / ADDIU 10, ADDIU 0x120C, SW, "
               "ADDIU 7, NOP at 0x3AAF28, J / SH mode"},
    {0x3AAF34, "mode 7: JAL 0x3ADFA8 at 0x3AAF34, hold test (4), ANDI 0x800, BEQ 0x3AAF94 / ADDIU a0 4, JAL at "
               "0x3AAF58, 0x3AAF60, 0x3AAF68, ADDIU 7, SH fade, JAL 0x39A118 at 0x3AAF78, ADDIU 600, SW, ADDIU 8, J "
               "/ SH mode; 0x3AAF94 LW, ADDIU, BGEZ 0x3ABB88 / SW, J 0x3ABBBC / SW zero timer. Mode 8 at 0x3AAFAC "
               "as mode 6 with NOP at 0x3AAFC8, JAL at 0x3AAFCC, 0x3AAFDC, 0x3AAFE4, J 0x3ABBBC / SW zero timer"},
    {0x3AAFF4, "mode 9: ADDIU s2 -1, AND, BEQ 0x3AB028 / SW gp-0x71D0, JAL 0x3ABE30 at 0x3AB004, ADDIU, JAL "
               "0x374CD8 at 0x3AB010, four stores, JAL 0x3ADFB0 at 0x3AB028; script step 0x3AB030: LW, LW, LH, SLT, "
               "BNE 0x3ABA18 / NOP, LH, BEQ 0x3ABA08 / ADDIU 1, NOP at 0x3AB054; 0x3AB058 SLTIU 33, BEQ 0x3AB9E4 / "
               "SLL, LUI, ADDU, LW slot of 0x51B7F0, JR v0 / NOP; 0x3AB078 filler"},
    {0x3AB07C, "character handlers 0x3AB07C and 0x3AB14C: twelve words, BGEZ / LH, ANDI, six words, NOP x2 at "
               "0x3AB0D0-0x3AB0D4 (player 0) and NOP x4 at 0x3AB1B4-0x3AB1C0 and one at 0x3AB1D8 (player 1); each "
               "ends J 0x3AB9DC / NOP"},
    {0x3AB228, "pose handlers 0x3AB228 and 0x3AB274: LH, LH, BEQ / ADDU a0, JAL 0x368218, SW, SW, eight words, J "
               "0x3AB9DC / SH; 0x3AB270 and 0x3AB2BC filler. 0x3AB2C0: JAL 0x3465E0, four words, J / SW; 0x3AB2E0 "
               "filler"},
    {0x3AB2E4, "fade handler: LUI, JAL 0x345780 at 0x3AB2E8 / ADDIU a0, LW, BEQ 0x3AB9DC / LH command, four "
               "compare pairs (6, 19, 20, 5) at 0x3AB2FC-0x3AB328, LH, MTC1, CVT.S.W, SWC1, SH at 0x3AB33C, LH at "
               "0x3AB340, J / SW; 0x3AB34C-0x3AB378 filler. Hold handler 0x3AB37C: LUI, JAL at 0x3AB380, LW, BEQ / "
               "LH, six words, J / SW; 0x3AB3B4 filler; 0x3AB3B8 B 0x3AB9DC / NOP"},
    {0x3AB3C0, "point block: six words, BNE 0x3AB448 / LH a0, ADDU s3, LUI, LDL, LDR, SDL, SDR, three moves, NOP at "
               "0x3AB404, JAL 0x39B1E0 at 0x3AB408, twelve words, B 0x3AB4A0 / ADDU a0; node path 0x3AB448 (22 "
               "words), 0x3AB4A0 ADDU a1, ADDU a3, JAL 0x3A2BC0 at 0x3AB4A8 / ADDU a2, B 0x3AB3B8 / NOP"},
    {0x3AB4B8, "countdown 0x3AB4B8: LUI, JAL at 0x3AB4BC, LW, BEQ 0x3AB3B8 / LH, three words, B 0x3AB3B8 / SW; "
               "0x3AB4E4-0x3AB4E8 filler. 0x3AB4EC: LH, LH, JAL 0x378368 at 0x3AB4F4 / LH, B 0x3AB3B8 / NOP"},
    {0x3AB504, "aim block: eight words, BNE 0x3AB540 / ADDIU a0, JAL 0x3D2270 at 0x3AB52C, ADDIU t3, B 0x3AB558 / "
               "NOP, node path 0x3AB540 (six words), 0x3AB558 forty-three words, NOP x9 at 0x3AB610-0x3AB630, JAL "
               "0x3A2758 at 0x3AB634 / MTC1 zero f12, B 0x3AB3B8 / NOP"},
    {0x3AB644, "view block: seven words, BEQ 0x3AB698 / ADDU a0, ADDIU 98, BEQ 0x3AB6A8, BEQ 0x3AB6F8, BNE "
               "0x3AB720, B 0x3AB6E4 / ADDIU a0; 0x3AB68C-0x3AB694 filler; JAL 0x3ACEE0 at 0x3AB698, J 0x3AB9DC; "
               "s = 98 at 0x3AB6A8 (ten words, B 0x3AB774 / ADDU a2), 0x3AB6D8-0x3AB6E0 filler, JAL 0x3D2270 at "
               "0x3AB6E4, ADDIU t3, B 0x3AB73C / ADDIU a2 1; 0x4001 at 0x3AB6F8 (eight words, B 0x3AB774 / ADDU "
               "a2); node at 0x3AB720 (seven words); 0x3AB73C fourteen words; 0x3AB774 twelve words, NOP x4 at "
               "0x3AB7A4-0x3AB7B0, JAL 0x3A2758 at 0x3AB7B4 / ADDIU a1, J 0x3AB9DC"},
    {0x3AB7C4, "task handlers 0x3AB7C4, 0x3AB810, 0x3AB840, 0x3AB86C: LUI, JAL 0x345780 / ADDIU a0, LW, BEQ "
               "0x3AB9DC / first word, their stores, J 0x3AB9DC / last store; fillers 0x3AB800-0x3AB80C, "
               "0x3AB838-0x3AB83C, 0x3AB868, 0x3AB8A8-0x3AB8AC"},
    {0x3AB8B0, "0x3AB8B0: LH, ANDI, J 0x3AB9E4 / SH. 0x3AB8C0: JAL 0x3465E0, J 0x3AB9DC. 0x3AB8D0: six words, BEQ "
               "0x3AB8F8 / ADDIU 29, BNE 0x3AB9E4 / NOP, three words, J 0x3AB9E4 / SH; 0x3AB90C-0x3AB914 filler. "
               "0x3AB918 and 0x3AB968: LUI a0, J 0x3AB9B8 / ADDIU a0 (the shared registration)"},
    {0x3AB924, "track handler: five words, BEQ 0x3AB958 / NOP, NOP x2 at 0x3AB940-0x3AB944, JAL 0x3A8890 at "
               "0x3AB948, J 0x3AB9DC, JAL 0x3A88A0 at 0x3AB958, J 0x3AB9DC. 0x3AB974: LH s3, ANDI, BEQ 0x3AB98C, "
               "JAL 0x34CB38 at 0x3AB984, ANDI, BEQ 0x3AB9A8, NOP x2 at 0x3AB998-0x3AB99C, JAL at 0x3AB9A0, 0x3AB9A8 "
               "B 0x3AB9DC / NOP"},
    {0x3AB9B0, "0x3AB9B0: LUI, ADDIU a0, JAL 0x345780 at 0x3AB9B8 / NOP, LW, BEQ 0x3AB9DC / LH, SW, NOP x3 at "
               "0x3AB9D0-0x3AB9D8; reload 0x3AB9DC LW a3, LW a2; advance 0x3AB9E4: ADDIU, SW, LH, SLT, BNE 0x3ABA18 "
               "/ NOP, LH, BNE 0x3AB058 / ADDIU 1, SH end flag at 0x3ABA08, NOP x3 at 0x3ABA0C-0x3ABA14, JAL "
               "0x3AA640 at 0x3ABA18"},
    {0x3ABA20, "frame end: LHU, ANDI, BNE 0x3ABA38 / LW, ADDIU, SW, SLTI 7201, BNE 0x3ABA48 / ADDIU, SH, LH, BEQ "
               "0x3ABB88 / NOP, NOP x4 at 0x3ABA54-0x3ABA60, JAL 0x3ADFA8 at 0x3ABA64, LH, ADDIU -7, ADDIU 10, ADDIU "
               "12, 0x3ABA7C MOVZ, SW zero timer, J / SH mode"},
    {0x3ABA8C, "mode 10: JAL 0x3ADFA8 at 0x3ABA8C, LHU, ANDI, BNE / ADDIU s4 12, ANDI, BEQ 0x3ABAC8 / ADDIU, JAL at "
               "0x3ABAB0, 0x3ABAB8, J / SH s4, JAL 0x3ABDC0 at 0x3ABAC8, BEQ / NOP, JAL 0x3ABE30 at 0x3ABAD8, J / SH "
               "s4. Mode 11 at 0x3ABAE8: ADDIU, JAL at 0x3ABAEC / SH hold, 0x3ABAF4, LW, ADDIU, BGEZ / SW, JAL at "
               "0x3ABB0C, 0x3ABB14, ADDIU 12, J / SH"},
    {0x3ABB28, "mode 12: JAL at 0x3ABB28 (slot SH zero hold), 0x3ABB30, 0x3ABB38, 0x3ABB40, three words, BEQ "
               "0x3ABB6C / ADDU a0, JAL 0x39A168 at 0x3ABB5C / ADDIU a1 60, B 0x3ABB74 / NOP, JAL 0x39A140 at "
               "0x3ABB6C, JAL 0x3753D0 at 0x3ABB74, ADDIU t0 1, JAL 0x346600 at 0x3ABB80 / SW t0 result"},
    {0x3ABB88, "exit: LW v0 result, ten LD, JR ra / ADDIU sp; 0x3ABBBC ADDIU 9, B 0x3ABB88 / SH mode (timer 0, "
               "mode 9: modes 6, 7 and 8); 0x3ABBC8 B 0x3ABB88 / SW t0 (a mode outside 0-12)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kStepTwinMarks[] = {
    {0x3AB644, 0x3AB648, kit::TwinKind::load, "only bit 0 is kept (andi 1)"},
    {0x3AAC20, 0x3AAC24, kit::TwinKind::load, "the list pointer is only an address base and stepped by addiu; 0x3AACE0 overwrites it"},
    {0x3AB894, 0x3AB898, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AB504, 0x3AB508, kit::TwinKind::load, "only its low bits are kept (andi 6 and andi 1)"},
    {0x3AAA24, 0x3AAA28, kit::TwinKind::load, "shifted right 3 and only compared for equality with 33: a top-bit half fails either way"},
    {0x3AAA28, 0x3AAA2C, kit::TwinKind::shift, "only compared for equality with 33: a negative value fails either way"},
    {0x3AAF08, 0x3AAF0C, kit::TwinKind::load, "shifted right 3 and only compared for equality with 33: a top-bit half fails either way"},
    {0x3AAF0C, 0x3AAF10, kit::TwinKind::shift, "only compared for equality with 33: a negative value fails either way"},
    {0x3AAA10, 0x3AAA14, kit::TwinKind::load, "the value is only stored back as a halfword"},
    {0x3ABA48, 0x3ABA4C, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3ABA6C, 0x3ABA70, kit::TwinKind::load, "only compared for equality with 7 (less 7, tested for zero)"},
    {0x3AB514, 0x3AB518, kit::TwinKind::shift, "never negative: t1 masked with 6 just before"},
    {0x3AB7EC, 0x3AB7F0, kit::TwinKind::shift, "never negative: v1 an unsigned halfword just before"},
    {0x3AAB80, 0x3AAB84, kit::TwinKind::load, "the value is only masked with 7"},
    {0x3AAEB4, 0x3AAEB8, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AAF3C, 0x3AAF40, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AAFAC, 0x3AAFB0, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AB24C, 0x3AB250, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AB250, 0x3AB254, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AB298, 0x3AB29C, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AB29C, 0x3AB2A0, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AB55C, 0x3AB560, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AB8B0, 0x3AB8B4, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AB8F8, 0x3AB8FC, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AB934, 0x3AB938, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3ABA20, 0x3ABA24, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3ABA94, 0x3ABA98, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AABDC, 0x3AABE0, kit::TwinKind::compare, "the counter t3 counts up by one from 0 to 2"},
    {0x3AACD4, 0x3AACD8, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3AAD50, 0x3AAD54, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3AB3D0, 0x3AB3D4, kit::TwinKind::load, "the value is only compared for equality with 16387"},
    {0x3AB508, 0x3AB50C, kit::TwinKind::load, "the value is only compared for equality with 16386"},
    {0x3AACC8, 0x3AACCC, kit::TwinKind::load, "the value is only added to and stored back as a halfword"},
    {0x3AB0B0, 0x3AB0B4, kit::TwinKind::load, "only the low three bits are used"},
    {0x3AB180, 0x3AB184, kit::TwinKind::load, "only the low three bits are used"},
    {0x3AB3C0, 0x3AB3C4, kit::TwinKind::load, "only bit 0 is used"},
};
}  // namespace tu_003a8000_step_layout
