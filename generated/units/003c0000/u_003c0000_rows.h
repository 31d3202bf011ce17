#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the availability rows of 23 words at 0x1FAC7C0 and their
// random draws: the reload from the default rows, the list of drawable
// entries, the count, the partner rule, the cool-down step, one draw, an
// empty routine, the six lineup draws of row 0 and the draw of row 1 with its
// reset and refill (0x3C0F48-0x3C134F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_ROWS(X) \
  X(0x3C0F48, 0x3C0FF0)           \
  X(0x3C0FF0, 0x3C1030)           \
  X(0x3C1030, 0x3C1078)           \
  X(0x3C1078, 0x3C1160)           \
  X(0x3C1160, 0x3C11B0)           \
  X(0x3C11B0, 0x3C1238)           \
  X(0x3C1238, 0x3C1240)           \
  X(0x3C1240, 0x3C12D0)           \
  X(0x3C12D0, 0x3C1350)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRowsPlacedLayout[] = {
    {0x3C0F48, "reload: t1, 0x5C in v0, the MULT into a3, t4, t0 (LUI, ADDIU), t3 (LUI, ADDIU), a2 and t2 = 23 "
               "(10) into the head; the head 0x3C0F70: a0 = 4j and the BEQ at 0x3C0F74 on k = 23 to 0x3C0F94 with "
               "the offset in v0 in its slot (3); the row word w through t4 - 0x3840 into v0, v1 = w < 2 and the "
               "BEQ at 0x3C0F88 to 0x3C0FA4 with nothing in its slot (5); the offset again, since w took v0, at "
               "0x3C0F90 (1); the copy from 0x3C0F94: default address in v1, its LW, the row address in v0, the "
               "SW (4); the step from 0x3C0FA4: j + 1, SLTI into v0, the backward BNE at 0x3C0FAC with v0 = 23 "
               "in its slot (4). So a pass costs 3 + 4 + 4 = 11 for k = 23, 3 + 5 + 4 = 12 for a cooling word, "
               "3 + 5 + 5 + 4 = 17 for a copy. After the loop: the BEQ at 0x3C0FB4 on k = 23 to 0x3C0FE4 with "
               "the SLTIU in its slot (2); the BEQ at 0x3C0FBC on v0 = 0 to 0x3C0FE4 with v1 = 0x5C in its slot "
               "(2); the MULT into v1, a0 (LUI, ADDIU), the address in v0 (SLL, two DADDU) and the JR at "
               "0x3C0FDC with the SW in its slot (8); the JR at 0x3C0FE4 with nothing in its slot (2); 0x3C0FEC "
               "unused. So the ends cost 2 + 2 = 4, 2 + 2 + 2 = 6 and 2 + 2 + 8 = 12"},
    {0x3C0FF0, "list: v1 = 0 and the BLEZ at 0x3C0FF4 to the return with a3 = 0 in its slot (3); t0 = 1 (1); the "
               "head 0x3C1000: the LW and the BNE at 0x3C1004 on 1 to 0x3C101C with i + 1 in its slot (3); "
               "i - 1 into v0, the SW, a3 + 1, a1 + 4 (4); the SLT into v0 and the backward BNE at 0x3C1020 with "
               "a0 + 4 in its slot (3); the JR at 0x3C1028 with v0 = a3 in its slot (2). So 3 + 2 = 5 for n <= "
               "0, 6 and 10 a pass"},
    {0x3C1030, "count: v1 = 0x5C, the MULT into a0, v0 (LUI, ADDIU), t0, a2, the BLEZ at 0x3C1048 to the return "
               "with a3 in its slot (8); the head 0x3C1050: a0 = a2 + 1, t0 + 1, the LW into v0, a3 + 4, the XORI "
               "into v0, the SLT into v1 and the backward BNE at 0x3C1068 with MOVZ a2, a0, v0 in its slot (8); "
               "the JR at 0x3C1070 with v0 = a2 in its slot (2)"},
    {0x3C1078, "partner: v0 = 0x5C, t6, the MULT into t4, t5 (LUI, ADDIU), t7 (LUI, ADDIU), t2, v1, t0 (10); the "
               "pair head 0x3C10A0: t3, t1, a2, a3 (4); the side head 0x3C10B0: the pair word's address in v0 "
               "(SLL, two DADDU), its LW into v1 and the BNE at 0x3C10C0 on e to 0x3C10F0 with j + 1 in its slot "
               "(6); the partner's address (SLL, two DADDU) and LW into a0, the row address in v1 (SLL, two "
               "DADDU), the row word's LW into v0, XORI 1 and MOVZ t2, a0, v0 (10); the SLTI into v0 and the "
               "backward BNE at 0x3C10F4 with a3 - 1 in its slot (3). So 9 and 19 a side pass; then v1 = t3, the "
               "SLTI into v0 and the backward BNEL at 0x3C1104 with t0 = 8 t3 in its slot, run only when it goes "
               "back, so t0 stays 0x28 after the last pair (4). The end: the BGEZ "
               "at 0x3C110C on t2 to 0x3C111C with nothing in its slot (2); the JR at 0x3C1114 with nothing in "
               "its slot (2); a word of no work at 0x3C111C (1), so that a partner found costs the stated one "
               "more; the BNE at 0x3C1120 on r to 0x3C113C with the LUI of v0 in its slot (2); row 0: ADDIU v0, "
               "SLL, DADDU and the JR at 0x3C1134 with the SW of 0 in its slot (5); other rows: 0x5C into a0, "
               "the MULT into a0, ADDIU v0, a1 = 3, SLL, two DADDU and the JR at 0x3C1158 with the SW of a1 in "
               "its slot (9), the routine's last word. So the ends cost 2 + 2 = 4, 2 + 1 + 2 + 5 = 10 and 2 + 1 "
               "+ 2 + 9 = 14"},
    {0x3C1160, "cool-down: 0x5C in v1, the MULT into a0, v1 (LUI, ADDIU), t0, v0 (6); the head 0x3C1178: v0 + a0, "
               "t0 + 1, a2, the LW into v0, a1 = w - 1, the SLTI into v0 and the BNE at 0x3C1190 over the store "
               "to 0x3C119C with the SLTI into a3 in its slot (8); the SW (1); the backward BNE at 0x3C119C with "
               "v0 = 4 t0 in its slot (2); the JR at 0x3C11A4 with nothing in its slot (2); 0x3C11AC unused"},
    {0x3C11B0, "draw: the frame, the saves (SQ s0, s1, s2, SD ra), 0x5C in v0, the MULT into s2, s0, s1 (LUI, "
               "ADDIU), a0, a1 and the JAL at 0x3C11E0 with a2 = 23 in its slot (14); the JAL at 0x3C11E8 with "
               "a0 = n in its slot (2); v0 = 4q, a0, v1, the LW of e into s0 (4); from the entry 0x3C1200: a1, "
               "the address in v0 (SLL, two DADDU) and the JAL at 0x3C1210 with the SW of 0 in its slot (6); "
               "v0 = e, the restores and the JR at 0x3C122C with the frame's release in its slot (7); 0x3C1234 "
               "unused"},
    {0x3C1238, "empty: the JR at 0x3C1238 with nothing in its slot (2)"},
    {0x3C1240, "lineup draws: the frame, the saves (SQ s0, s1, s2, SD ra), a0, a1 and the JAL at 0x3C125C with "
               "s1 = 0 in its slot (9); the LUI of v0, s2 and a word of no work at 0x3C126C (3); the head "
               "0x3C1270: the JAL with a0 = 0 in its slot (2); s0 and the JAL at 0x3C127C with a0 = 0 in its "
               "slot (3); the byte's address in v0 (SLL, two DADDU), i + 1, the SLTI into v1 and the backward "
               "BNE at 0x3C1298 with the SB in its slot (7); v1 = 6, v0 (LUI, ADDIU), a0 = 14, the restores, "
               "the two SB and the JR at 0x3C12C8 with the frame's release in its slot (12)"},
    {0x3C12D0, "row 1 draw: the frame, v0 = 1, the SQ of s0 and the BNE at 0x3C12DC on mode 1 to 0x3C12F8 with "
               "the SD of ra in its slot (5); a1 = 23 and the JAL at 0x3C12E8 with a0 = 1 in its slot (3); the "
               "B at 0x3C12F0 to the shared return 0x3C1340 with v0 = 0 in its slot (2); the JAL at 0x3C12F8 "
               "with a0 = 1 in its slot (2); s0 and the JAL at 0x3C1304 with a0 = 1 in its slot (3); the JAL at "
               "0x3C130C with a0 = 1 in its slot (2); a0 = 1 and the JAL at 0x3C1318 with a1 = 23 in its slot "
               "(3); the BNE at 0x3C1320 on the count to 0x3C1340 with v0 = s0 in its slot (2); a0 = 1 and the "
               "JAL at 0x3C132C with a1 = s0 in its slot (3); the JAL at 0x3C1334 with a0 = 1 in its slot (2); "
               "v0 = s0 (1); the shared return from 0x3C1340: the restores and the JR at 0x3C1348 with the "
               "frame's release in its slot (4). So the mode-1 path costs 8 + 2 + 4, the return with a count "
               "2 + 4, the refill 2 + 3 and 2, its return 1 + 4"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kRowsTwinMarks[] = {
    {0x3C0FA8, 0x3C0FAC, kit::TwinKind::compare, "the counter a2 counts up by one from 0 to 23"},
    {0x3C10F0, 0x3C10F4, kit::TwinKind::compare, "the counter a2 counts up by one from 0 to 2"},
    {0x3C1194, 0x3C1198, kit::TwinKind::compare, "the counter t0 counts up by one from 0 to 23"},
    {0x3C1100, 0x3C1104, kit::TwinKind::compare, "t3 counts up by one from 1 to 6"},
    {0x3C1294, 0x3C1298, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 6"},
    {0x3C101C, 0x3C1020, kit::TwinKind::compare, "v1 counts up by one from 1 to a2, which the blez before leaves above 0"},
    {0x3C1064, 0x3C1068, kit::TwinKind::compare, "t0 counts up by one from 1 to a1, which the blez before leaves above 0"},
};
