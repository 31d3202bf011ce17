#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the scrolling lists (0x3B1EC8-0x3B266F): the class of an
// entry by the game's jump table, the blinking markers and scroll arrows,
// and the two list screens of six rows over a longer list.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_LISTS(X) \
  X(0x3B1EC8, 0x3B1F10)            \
  X(0x3B1F10, 0x3B1F78)            \
  X(0x3B1F78, 0x3B2090)            \
  X(0x3B2090, 0x3B2358)            \
  X(0x3B2358, 0x3B2670)

namespace tu_003b0000_lists_layout {
// Reconstructed, not read: the entries, the calls with their arguments, the
// blink quotient and the register results are stated; the words between
// them are placed, and every other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kListsPlacedLayout[] = {
    {0x3B1EC8, "reconstructed: the entry class, the markers and arrows, the two list screens"},
    {0x3B1EC8, "SLTIU 33, BEQ with the LUI in its slot (3); the table word (4) and JR / NOP (2); each class "
               "JR ra / v0 (2) at 0x3B1EEC, 0x3B1EF4, 0x3B1EFC and 0x3B1F04; 0x3B1F0C filler"},
    {0x3B1F10, "frame 0x10: the counter and 24 (4), the quotient by DIVU behind its guard (3), MFLO, ANDI, BEQ (4); the first marker (5) with "
               "its JAL, the second's arguments and J 0x3BB890 as the tail (7); 0x3B1F6C the epilogue (3)"},
    {0x3B1F78, "frame 0x60 (s0, s1, ra at 0x30 .. 0x50): the position table copied by LDL/LDR/SDL/SDR (24 with "
               "8 set-up words), the quotient behind its guard, the up arrow (8) with its JAL, the down arrow "
               "(9) with its JAL and the epilogue (4)"},
    {0x3B2090, "frame 0x110 (s0-s7, fp, ra at 0x70 .. 0x100): the clamp on n, the move from bits 14 and 12, "
               "the clamps with their stores; 0x3B2144-0x3B2150 four NOPs before the JAL of 0x3B18E0 (a0 = 2); "
               "the arrow mask; the box with 0x3B2194-0x3B219C three NOPs before its JAL; the markers and arrows; "
               "the row loop's test with a NOP at 0x3B21E4; the loop head 0x3B21E8 is the JAL of 0x3B15F8 with "
               "a NOP at 0x3B21FC before the class; the row box with NOPs at 0x3B22A4-0x3B22A8 before the guarded "
               "division, at 0x3B22D0 before its JAL and at 0x3B22DC before the name; a NOP at 0x3B2300 before "
               "the count; the loop test at 0x3B231C; 0x3B2324 the epilogue"},
    {0x3B2358, "frame 0x140, laid out as screen A: 0x3B2418-0x3B242C six NOPs before the JAL of 0x3B18E0; "
               "0x3B2470-0x3B2480 five NOPs before the box's JAL; a NOP at 0x3B24BC before the loop head "
               "0x3B24C0 and at 0x3B24D4 before the class; 0x3B25BC-0x3B25CC five NOPs before the row box's JAL; "
               "the two names and counts (999 above 999); the loop test at 0x3B2634; 0x3B263C the epilogue"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kListsTwinMarks[] = {
    {0x3B1F20, 0x3B1F24, kit::TwinKind::any, "the divisor is the constant 24 set just before"},
    {0x3B1FFC, 0x3B2000, kit::TwinKind::any, "the divisor t0 is the constant 24 set at the entry"},
    {0x3B22AC, 0x3B22B0, kit::TwinKind::any, "the divisor t6 is the constant 10 set just before"},
    {0x3B215C, 0x3B2160, kit::TwinKind::load, "gp-0x6346 was just stored from v0, which the BGEZ at 0x3B2110 showed non-negative as a halfword; 0x3B18E0 writes only a request byte"},
    {0x3B2438, 0x3B243C, kit::TwinKind::load, "gp-0x6346 was just stored from v0, which the BGEZ at 0x3B23E4 showed non-negative as a halfword; 0x3B18E0 writes only a request byte"},
    {0x3B2314, 0x3B2318, kit::TwinKind::compare, "s4 counts up by one from 1; sp+96 holds 0..6, the count when below 7 (SLTIU) else 6"},
    {0x3B2520, 0x3B2524, kit::TwinKind::compare, "v1 is 0..999: an unsigned halfword, 999 from 1000 up (MOVZ)"},
    {0x3B262C, 0x3B2630, kit::TwinKind::compare, "s4 counts up by one from 1; s7 is 0..6, the count when below 7 (SLTIU) else 6, loaded before the loop"},
    {0x3B2000, 0x3B2004, kit::TwinKind::muldiv, "never negative: v1 an unsigned halfword (LHU just before) and t0 the constant 24 set at the entry"},
    {0x3B22B0, 0x3B22B4, kit::TwinKind::muldiv, "never negative: v1 an unsigned halfword (LHU +372) and t6 the constant 10 set just before"},
    {0x3B1F24, 0x3B1F28, kit::TwinKind::muldiv, "never negative: v0 an unsigned halfword and v1 the constant 24 just before"},
    {0x3B20D4, 0x3B20D8, kit::TwinKind::compare, "never negative: s2 an unsigned halfword just before"},
    {0x3B20EC, 0x3B20F0, kit::TwinKind::shift, "never negative: v0 masked with 0x4000 just before"},
    {0x3B20F4, 0x3B20F8, kit::TwinKind::shift, "never negative: v1 masked with 0x1000 just before"},
    {0x3B23A8, 0x3B23AC, kit::TwinKind::compare, "never negative: s2 an unsigned halfword just before"},
    {0x3B23C0, 0x3B23C4, kit::TwinKind::shift, "never negative: v0 masked with 0x4000 just before"},
    {0x3B23C8, 0x3B23CC, kit::TwinKind::shift, "never negative: v1 masked with 0x1000 just before"},
    {0x3B2514, 0x3B2518, kit::TwinKind::compare, "never negative: v1 an unsigned halfword just before"},
};
}  // namespace tu_003b0000_lists_layout
