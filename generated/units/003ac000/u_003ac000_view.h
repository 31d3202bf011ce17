#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3AC000: the view matrix from a float view record and its integer
// front end, the player flag bytes (+0x401 and +0x402 of the records at
// 0x879640, the byte table at 0x43B834), the candidate matcher 0x3AE440,
// the entry kind test, the camera record defaults and the entry bytes at
// 0x4157F8 (0x3ADFF0-0x3AE7C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_VIEW(X) \
  X(0x3ADFF0, 0x3AE170)           \
  X(0x3AE170, 0x3AE1E8)           \
  X(0x3AE1E8, 0x3AE210)           \
  X(0x3AE210, 0x3AE3C0)           \
  X(0x3AE3C0, 0x3AE3E0)           \
  X(0x3AE3E0, 0x3AE400)           \
  X(0x3AE400, 0x3AE420)           \
  X(0x3AE420, 0x3AE440)           \
  X(0x3AE440, 0x3AE608)           \
  X(0x3AE608, 0x3AE670)           \
  X(0x3AE670, 0x3AE698)           \
  X(0x3AE698, 0x3AE6C0)           \
  X(0x3AE6C0, 0x3AE6E0)           \
  X(0x3AE6E0, 0x3AE738)           \
  X(0x3AE738, 0x3AE7C8)

namespace tu_003ac000_view_layout {
// Reconstructed, not read: the entries, frames, steps and register results are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kViewPlacedLayout[] = {
    {0x3ADFF0, "reconstructed: the view matrix and its front end, the player flag bytes, the byte table, the "
               "candidate matcher, the kind test, the mode bytes, the scale table, the camera defaults and the "
               "entry bytes"},
    {0x3ADFF0, "frame 0xA0 (W at 0, V at 0x10, M at 0x20, s0-s2 and ra at 0x60 .. 0x90): 28 with the JAL of "
               "0x3625B0 (V and W by LWC1/NEG.S/SWC1 and LD/SD, one NOP); the first angle 15 (h <= 0x7FFF: "
               "the BNE at 0x3AE074 on bit 15, MTC1 in its slot, B at 0x3AE084 with MUL.S in its slot) or 17 "
               "(h - 0x10000 by LUI 0xFFFF / ADDU), each with a NOP before the JAL of 0x34AC10; the second 14 "
               "or 16 alike (BNE at 0x3AE0C4, B at 0x3AE0D4); 4 with the JAL of 0x34A7A8; 11 with the last row "
               "and the JAL of 0x34AA60; 6 with the JAL of 0x34A7D8 (one NOP); the epilogue 6"},
    {0x3AE170, "frame 0x30 (the float record at 0, ra at 0x20): 27 with the JAL of 0x3ADFF0 (a0 = sp in its "
               "slot); from 0x3AE1DC LD ra, JR ra, ADDIU sp (3)"},
    {0x3AE1E8, "LUI/ADDIU each record, the 1 by ADDIU, SH zero and SH 1, the last in the JR's slot (10)"},
    {0x3AE210, "the constants (0x440940 in t1, the records in t2, 0xB8A0 in t3, 33 in t4, the mode byte in t5, "
               "0x60 in t6, 0x30 in t7), both +0x401 = 0xFF and the mode test BNE at 0x3AE250 with k = 0 in its "
               "slot (18); 7 in t9 and seven NOPs to the first loop head (8); a step of the +0x1D loop 12 (not "
               "33: BNE at 0x3AE290), 20 (33, another mode: BNE at 0x3AE2AC), 21 or 23 (mode 0, the gp-0x7424 "
               "test BNE at 0x3AE2B8), 23 or 25 (mode 3); k = 0 and fourteen NOPs to the second head (15); a "
               "step of the +0x1C loop 12 or 15 (BNE at 0x3AE330); JR ra / NOP 2; the other branch from "
               "0x3AE35C s = 0, 2 in t8 and three NOPs (5), the outer head 4, an inner step 8 or 9 (BNE at "
               "0x3AE38C with k + 1 in its slot), the outer test 4 (k = 0 in its slot), JR ra / NOP 2; 0x3AE3BC "
               "filler"},
    {0x3AE3C0, "LH, ADDIU 33, BNE with v0 = -1 in its slot (4); LB (1); 0x3AE3D4 JR ra / NOP (2); 0x3AE3DC "
               "filler"},
    {0x3AE3E0, "LUI, SB, JR ra, SB (4); 0x3AE3F0-0x3AE3FC filler"},
    {0x3AE400, "SLL a0, ADDU a1, LUI/ADDIU 0x43B7F8, ADDU, JR ra, SB / LBU at +0x3C (7) for 0x3AE400 and "
               "0x3AE420; one filler word each"},
    {0x3AE440, "frame 0xC0 (a3 and t0 at 0 and 0x10, s0-s7, fp and ra at 0x20 .. 0xB0): 17 to the mode test "
               "BNE at 0x3AE47C (n = 1 in its slot); 4 to the +0x1F test BNE at 0x3AE48C (s0 loaded in its "
               "slot), n = 2 (1); 4 to the pass head (a3, the pass, the record base in s6); the pass head 10 to "
               "the empty-list test BEQ at 0x3AE4C8 (k = 0 in its slot), six NOPs to the k head; a step 9 (the "
               "compare BNE at 0x3AE4F4) or 31 (the mark, the quadwords, the arguments, two NOPs, the JAL of "
               "0x3AE400; from 0x3AE528 the reloads and the two halfwords, the test at 0x3AE55C 4); the pass "
               "test 5; a0 = s1, the epilogue and J 0x35A1E8 (13); the early exit from 0x3AE5AC (12); "
               "0x3AE5DC-0x3AE604 filler"},
    {0x3AE608, "frame 0x10 (ra): 5 to the a1 test BNE at 0x3AE614 (v0 = 0 in its slot); 3 to the a0 test BNE at "
               "0x3AE620 (a0 x 16 in its slot); a NOP and the JAL of 0x3BFE58 (3); from 0x3AE634 B to the end "
               "with SLTU in its slot (2); the table bit (5); from 0x3AE650 the epilogue (3); 0x3AE65C-0x3AE66C "
               "filler"},
    {0x3AE670, "LUI, LBU 0x43B807, BEQ / BNE with v0 = 0 in its slot (4), LBU 0x43B800 (1), JR ra / NOP (2) for "
               "0x3AE670 and 0x3AE698; filler to 0x3AE698 and 0x3AE6C0"},
    {0x3AE6C0, "SLL 16 / SRA 15, LUI, ADDU, JR ra, LH (6); 0x3AE6D8-0x3AE6DC filler"},
    {0x3AE6E0, "frame 0x10 (ra): 4 with the JAL of 0x38DBC0; from 0x3AE6F0 the six words and the epilogue "
               "(15); 0x3AE72C-0x3AE734 filler"},
    {0x3AE738, "the entry address and the 0x43B802 test BEQ at 0x3AE750 (8); the mode test BEQ at 0x3AE760 (4, "
               "2i in its slot); the two bytes copied (7); the defaults from 0x3AE784 by MOVN (7); "
               "0x3AE7A0-0x3AE7C4 filler"},
};
// Sites whose signed and unsigned twins agree on every value: a byte only
// compared for equality with a small constant and overwritten on every path.
[[maybe_unused]] inline constexpr kit::TwinMark kTwinMarks[] = {
    {0x3AE484, 0x3AE488, kit::TwinKind::load, "the byte +0x1F is only compared with 3, then overwritten"},
    {0x3AE348, 0x3AE34C, kit::TwinKind::compare, "the counter t0 counts up by one from 0 to 2"},
    {0x3AE3A8, 0x3AE3AC, kit::TwinKind::compare, "the counter a3 counts up by one from 0 to 2"},
    {0x3AE770, 0x3AE774, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3AE758, 0x3AE75C, kit::TwinKind::load, "the value is only compared for equality with 2"},
    {0x3AE27C, 0x3AE280, kit::TwinKind::muldiv, "a byte loaded unsigned times 0x60"},
    {0x3AE284, 0x3AE288, kit::TwinKind::muldiv, "the counter t0 counts up by one from 0 to 2, times 0x30"},
    {0x3AE298, 0x3AE29C, kit::TwinKind::muldiv, "the same unsigned byte times 0xB8A0"},
    {0x3AE2D0, 0x3AE2D4, kit::TwinKind::compare, "the counter t0 counts up by one from 0 to 2"},
    {0x3AE31C, 0x3AE320, kit::TwinKind::muldiv, "a byte loaded unsigned times 0x60"},
    {0x3AE324, 0x3AE328, kit::TwinKind::muldiv, "the counter t0 counts up by one from 0 to 2, times 0x30"},
    {0x3AE338, 0x3AE33C, kit::TwinKind::muldiv, "the same unsigned byte times 0xB8A0"},
    {0x3AE370, 0x3AE374, kit::TwinKind::muldiv, "the counter a3 counts up by one from 0 to 2, times 0x60"},
    {0x3AE378, 0x3AE37C, kit::TwinKind::muldiv, "the counter a3 counts up by one from 0 to 2, times 0xB8A0"},
    {0x3AE380, 0x3AE384, kit::TwinKind::muldiv, "the counter t0 counts up by one from 0 to 2, times 0x30"},
    {0x3AE398, 0x3AE39C, kit::TwinKind::compare, "the counter t0 counts up by one from 0 to 2"},
    {0x3AE4AC, 0x3AE4B0, kit::TwinKind::muldiv, "s0 a byte loaded unsigned at 0x3AE490, then only XORI 1, times 0xB8A0"},
    {0x3AE4B8, 0x3AE4BC, kit::TwinKind::muldiv, "s0 a byte loaded unsigned at 0x3AE490, then only XORI 1, times 30"},
    {0x3AE558, 0x3AE55C, kit::TwinKind::compare, "t0 counts up by one from 0 (kept across the call), s7 a byte loaded unsigned"},
    {0x3AE56C, 0x3AE570, kit::TwinKind::compare, "the pass s5 counts up by one from 0, against s4 = 1 or 2"},
    {0x3AE64C, 0x3AE650, kit::TwinKind::compare, "v0 masked with 0x8000 just before: 0 or 0x8000, never negative nor 1"},
};
}  // namespace tu_003ac000_view_layout
