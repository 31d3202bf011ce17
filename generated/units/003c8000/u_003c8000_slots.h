#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the per-slot board state machine (0x3CA470-0x3CB507): its
// entry and timer, the dispatch by the game's jump table, the set-up block,
// the value block and the common tail. The play block (0x3CA798-0x3CAF0F)
// and the blocks 0x3CB148-0x3CB3A7 have no code here: their entries answer
// as the dispatcher's miss.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_SLOTS(X)                           \
  X(0x3CA470, 0x3CB508) /* per-slot state machine */

namespace tu_003c8000_slots_layout {
// Reconstructed, not read: the entries, the frame, the call sites, the jump
// table and the stores are stated; the words between them are placed, and
// every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSlotsPlacedLayout[] = {
    {0x3CA470, "reconstructed: the per-slot state machine's entry, set-up block, value block and tail"},
    {0x3CA470, "entry: frame 0xD0 (SQ s0-s7, fp, ra at 0x30-0xC0) (11); SW P, SW 0, s4, MULT 28, s5, s0 = 0, "
               "LW timer, BLEZ / ADDIU -1, SW (11); LW state, SLTIU 7, BEQ to 0x3CB3A8 / SLL, LUI, ADDU, LW "
               "0x5204D0 + 4s, JR at 0x3CA4E8 / NOP (9); 0x3CA4F0 filler"},
    {0x3CA4F4, "set-up: LW P, LW P+8, BEQ / NOP, JAL 0x3C9888 at 0x3CA504 / NOP (6); 0x3CA50C SW timer 0, a0, "
               "s2 = gp + 2i, s3 = gp + 4i, NOP, JAL 0x3C9E98 at 0x3CA528 / a1 (9); 0x3CA530 the three ways "
               "(LHU gp-29808, BEQ; the list size and timer 90, B 0x3CA60C; LHU gp-29760, BNE; the size and "
               "gp-27272 = 1, B 0x3CA60C; the clear's set-up, B 0x3CA5E8) and filler to 0x3CA5E4; 0x3CA5E8 "
               "(entry 216) SW, SW, SH -1, j + 1, SLTI 8, BNE back / s6 + 12 (7), two NOPs; 0x3CA60C LW P, "
               "a1, NOP, JAL 0x3C98E8 at 0x3CA618 / a2 (5); 0x3CA620 JAL 0x3BA450 / a0 (2); 0x3CA628 r, BEQ 2 "
               "to 0x3CA664 / SW sp+0, BLTZ / SLTIU 2, BEQ / v1 = 2, B 0x3CB4D0 / SW state, v1 = 3, BNE / NOP, "
               "B 0x3CA6E8 / NOP (15); 0x3CA664 JAL 0x3C98A8 at 0x3CA668 / a1 (2); 0x3CA670 k, 55, "
               "LB 0x43B800, BNE, a0-a2, NOP, JAL 0x3ADBE8 at 0x3CA6A4 / NOP (14); 0x3CA6AC a0, a1, LW sp+0, "
               "JAL 0x3AEC58 at 0x3CA6B8 / a3 (5); 0x3CA6C0 LBU mode, XOR r, MOVZ 4 / 1, SW state, SW "
               "gp-25144 60 in the slot of B 0x3CB4D0 (10); 0x3CA6E8 MULT 96i, fp, a0, LW E0, four NOPs, JAL 0x3ADBE8 at "
               "0x3CA710 / a2 (12); 0x3CA718 a0, LW, LW, JAL 0x3AECA8 / a3 = 1 (5); 0x3CA72C JAL 0x3AE9D8 / a0 "
               "(2); 0x3CA734 the mode 5 or 6 test, BNE to 0x3CA788 / NOP, a0, LW E1, four NOPs, JAL 0x3ADBE8 "
               "at 0x3CA764 / a2 (14); 0x3CA76C i + 2, LW, LW, JAL 0x3AECA8 / a3 = 1 (5); 0x3CA780 JAL "
               "0x3AE9D8 / i + 2 (2); 0x3CA788 state 6, B 0x3CB4D0 / v0 = 0 (4)"},
    {0x3CAF10, "value: s6 = 0, JAL 0x3B01B0 at 0x3CAF14 / a0 (3); 0x3CAF1C n, n + 1, s1 = 0, BLEZ / s2 = 0, two "
               "NOPs (7); 0x3CAF38 (entry 257) a0, JAL 0x3AFFB8 / a1 (3); 0x3CAF44 s0 = 4r, the two masks ORed, "
               "s1 + 1, SLT, BNE back / NOP (11); 0x3CAF70 the pair drops by ANDI/XORI/BNE/XORI and bit 0x400 "
               "to 0x4 (20); 0x3CAFC0 LW 0x415728 + s0, ANDI 0x100, BNE to 0x3CB010 / NOP (6); 0x3CAFD8 MULT "
               "6i, s3, LW P+28, LHU, ADDIU -20, MOVZ, ANDI/MOVN 0x8000, SH, B 0x3CB028 / NOP (14); 0x3CB010 "
               "a0, a1, JAL 0x3C9518 at 0x3CB018 / a2, B 0x3CB3A8 / NOP (6); 0x3CB028 d by SLTU/SUBU, the "
               "negation for slot 0, the vertical tens (18); 0x3CB070 LHU, ADDU, the clamps with fp (12), the "
               "sound test (4), B 0x3CB0E8 / NOP; 0x3CB0B8-0x3CB0E4 filler; 0x3CB0E8 a0 = 3, a1 = 0, JAL "
               "0x374CD8 at 0x3CB0F0 / NOP; 0x3CB0F8 SH v, ANDI 0x8FC, BEQ to 0x3CB3A8 / NOP, s0 = 6, a0 = 5, "
               "a1, two NOPs, JAL 0x374CD8 at 0x3CB11C / NOP (11); 0x3CB124 the bit of gp-25152 (5), JAL "
               "0x3BF7F8 at 0x3CB138 / SW state 6; 0x3CB140 B 0x3CB3A8 / NOP"},
    {0x3CB3A8, "tail: fp = 2i, JAL 0x3C98C8 at 0x3CB3AC / a0 (3); 0x3CB3B4 r, c, BGTZ / NOP, BNE / NOP, BNE r "
               "/ NOP, two NOPs, LW P, LW P+28, a0, a2, JAL 0x3AEF88 at 0x3CB3F0 / a1 (19); 0x3CB3F8 B "
               "0x3CB418 / NOP; 0x3CB400 the record 0x879640 + 0xB8A0i by ORI/MULT, SB +0x127 (6); 0x3CB418 "
               "the mode 5 or 6 test, BNE to 0x3CB4C8 / NOP (6); LW P, P + 4i, LW +20, BEQ to 0x3CB460 / LW "
               "P+28, i + 2, a2, JAL 0x3AEF88 at 0x3CB450 / a1 (10); 0x3CB458 B 0x3CB4C8 / NOP; 0x3CB460 the "
               "record of i + 2, SB +0x127, the timer, count and 0x43B800 tests, the six arguments with "
               "MOVZ 62 / 480, NOP, JAL 0x3C6C60 at 0x3CB4C0 / NOP (26); 0x3CB4C8 JAL 0x3C9E70 / a0 (2); "
               "0x3CB4D0 LW sp+0x14, LQ ra, fp, s7-s0, JR ra / ADDIU sp (14); 0x3CB504 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSlotsTwinMarks[] = {
    {0x3CB02C, 0x3CB030, kit::TwinKind::compare, "never negative: v0 masked with 0x8000 just before"},
    {0x3CB034, 0x3CB038, kit::TwinKind::compare, "never negative: v1 masked with 0x2000 just before"},
    {0x3CB058, 0x3CB05C, kit::TwinKind::compare, "never negative: v1 masked with 0x4000 just before"},
    {0x3CA554, 0x3CA558, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3CB490, 0x3CB494, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3CA5F8, 0x3CA5FC, kit::TwinKind::compare, "the counter s7 counts up by one from 0 to 8"},
    {0x3CAFF0, 0x3CAFF4, kit::TwinKind::load, "only the low 16 bits of the drain minus 20 are tested and stored"},
    {0x3CB050, 0x3CB054, kit::TwinKind::compare, "never negative: v0 masked with 0x1000 just before"},
    {0x3CA63C, 0x3CA640, kit::TwinKind::compare, "r is not 2 here: the BEQ just before took r = 2 away"},
    {0x3CAF64, 0x3CAF68, kit::TwinKind::compare, "the rounds fp are positive past the blez at 0x3CAF28 and s1 counts up by one from 1 to them"},
    {0x3CB08C, 0x3CB090, kit::TwinKind::compare, "s1 is at least 1: the slti at 0x3CB078 raised it to 1 below that"},
};
}  // namespace tu_003c8000_slots_layout
